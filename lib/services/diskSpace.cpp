#include "services/diskSpace.h"

#include "platform/paths.h"
#include "services/activityLog.h"
#include "services/databaseServices.h"

#include <QDir>
#include <QFileInfo>
#include <QStorageInfo>

namespace disk_space {
namespace {

    class SystemFreeSpace final : public FreeSpace
    {
    public:
        std::optional<qint64> available(const QString &folder) const override
        {
            const QStorageInfo storage(folder);
            if (!storage.isValid() || !storage.isReady())
                return std::nullopt;
            return storage.bytesAvailable();
        }
    };

    const FreeSpace *g_installed = nullptr;

    QString megabytes(qint64 bytes)
    {
        return QString::number((bytes + 1024 * 1024 - 1) / (1024 * 1024));
    }

} // namespace

const FreeSpace &FreeSpace::current()
{
    static const SystemFreeSpace system;
    return g_installed ? *g_installed : system;
}

void FreeSpace::install(const FreeSpace *source)
{
    g_installed = source;
}

Check check()
{
    const QString folder = Paths::databasesDir();
    const QString store = QDir(folder).filePath(DatabaseService::fileName());
    // A backup is a copy of the store as the log would leave it once merged: the file and its
    // log together at most.
    const qint64 storeBytes
        = QFileInfo(store).size() + QFileInfo(store + QStringLiteral("-wal")).size();
    Check result;
    result.needed = storeBytes + dayOfSalesBytes;
    // The folder may not exist yet (a first start): its nearest existing parent is on the disk.
    QString existing = folder;
    while (!QFileInfo(existing).isDir() && QFileInfo(existing).absolutePath() != existing)
        existing = QFileInfo(existing).absolutePath();
    result.available = FreeSpace::current().available(existing).value_or(-1);
    return result;
}

QString lowMessage(const Check &check)
{
    return QStringLiteral(
               "The disk is almost full: %1 MB free, and the counter needs %2 MB for its "
               "backup and a day of sales. Backups are paused. Free some space before "
               "sales stop.")
        .arg(megabytes(std::max<qint64>(0, check.available)), megabytes(check.needed));
}

Watch &Watch::instance()
{
    static Watch watch;
    return watch;
}

bool warnIfLow(const QString &when)
{
    Check found;
    try {
        found = check();
    } catch (const std::exception &) {
        return false; // not known: the next check tries again
    }
    if (!found.low())
        return false;
    const QString message = lowMessage(found);
    activity_log::record({ .error = message,
                           .module = QStringLiteral("Disk Space"),
                           .operation = when,
                           .type = QStringLiteral("Low Disk Space") });
    emit Watch::instance().low(message);
    return true;
}

} // namespace disk_space
