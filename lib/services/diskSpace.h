#pragma once

// The data folder's disk, watched: the store, its backups and a day of sales share it, and a full
// disk stops every sale. At start and before each backup the free space is compared with what the
// next backup (a copy of the store) and a day of sales need; below it the operator is told, the
// activity log gets a row, and the backup is skipped (the sale has the disk first).

#include <QObject>
#include <QString>
#include <optional>

namespace disk_space {

// Room for a day of sales on a busy counter: some 3,000 orders a day with their tickets, log rows,
// indexes and the write-ahead log come to under 10 MB; twice that, to be safe.
inline constexpr qint64 dayOfSalesBytes = 20LL * 1024 * 1024;

struct Check
{
    qint64 available = -1; // bytes free for the program on the data folder's disk; -1: not known
    qint64 needed = 0; // the next backup and a day of sales
    bool low() const { return available >= 0 && available < needed; }
};

// Free bytes on the disk of a folder. Production asks the system; tests install their own.
class FreeSpace
{
public:
    virtual ~FreeSpace() = default;
    virtual std::optional<qint64> available(const QString &folder) const = 0;

    static const FreeSpace &current();
    // Not owned; nullptr goes back to the system's.
    static void install(const FreeSpace *source);
};

// The data folder's disk now, against the store's size.
Check check();

// The words the operator reads when the disk is low.
QString lowMessage(const Check &check);

// Told when a check finds the disk low: the window shows the message.
class Watch : public QObject
{
    Q_OBJECT
public:
    static Watch &instance();
signals:
    void low(const QString &message);
};

// Checks the disk; when it is low, writes one activity-log row (`when`: "Startup", "Backup") and
// tells the window. Returns whether the disk is low. Never fails.
bool warnIfLow(const QString &when);

} // namespace disk_space
