#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <chrono>
#include <optional>

class DatabaseService;
class DatabaseBackupService;
class SchedulerService;

namespace startup {

// The exit status of each way start-up can stop (the administrator's guide lists them).
enum ExitCode : int {
    DatabaseCannotBeOpened = 1, // not a counter database, damaged, of another schema version
    SettingsInvalid = 2, // counter.ini missing, unreadable, or a value missing or malformed
    AlreadyRunning = 3, // another counter holds the data folder
    DataFolderNotWritable = 4, // the data folder cannot be created, written or locked, or it, an
                               // entry in it or the backup folder is not the user's own and private
    DatabaseReadOnly = 5, // the database file cannot be written
    NoDisplay = 6, // the window system cannot be reached (no display, or none that answers)
};

struct Failure
{
    ExitCode code;
    QString text;
};

// A store the counter could not write, or one that others could reach, stops start-up now, rather
// than at the first sale. Checked before the lock is taken and the database opened: the data
// folder (created private when missing) and every entry in it must be the running user's own, no
// symbolic link, and without a permission of the group or others once the counter has taken them
// away; then the folder must be writable and, when it exists, the database file too.
std::optional<Failure> checkStoreWritable(const QString &dataDir, const QString &databaseFile);
// The backup folder, when it exists, likewise (its entries are made private by protectFiles): a
// backup is a copy of the store.
std::optional<Failure> checkBackupFolder(const QString &backupDir);
// Once it is open: SQLite opens a file it may not write read-only, without a word.
std::optional<Failure> checkOpenedStoreWritable(DatabaseService &db, const QString &databaseFile);

// Once the store is open: the data folder, the backup folder and the export folder (those that
// exist) made private again, for files an older version or a copy left readable by others. And a
// warning on stderr and in the activity log for each of: the settings file can be read by the group
// or by others; the settings file or the CA file (`caFile`, "" for none) can be changed by someone
// else. Never stops start-up. Returns the warnings given.
QStringList protectFiles(const QString &settingsFile, const QString &caFile = QString());

inline constexpr std::chrono::minutes backupPeriod { 90 };
inline constexpr std::chrono::hours backupPruningPeriod { 30 * 24 };
inline constexpr std::chrono::hours oldDataPeriod { 24 };

// With the database open: the backup timer, one pruning of old backups, then the pruning and
// old-data timers. No backup and no deletion run now; their first ticks come one period later.
SchedulerService *startHousekeeping(DatabaseService &databaseService,
                                    DatabaseBackupService &backupService, QObject *parent);

} // namespace startup
