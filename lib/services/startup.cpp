/*
 * Makes sure the store can be written, tightens access to the files and starts the recurring jobs.
 * The calls are tied to the opening of the database: checkStoreWritable goes before it, the others
 * after it. Each check gives a Failure carrying the exit code and the text to show, or nothing
 * when start-up may go on.
 */
#include "services/startup.h"

#include "services/activityLog.h"
#include "services/databaseBackupService.h"
#include "services/databaseServices.h"
#include "services/filePermissions.h"
#include "services/paths.h"
#include "services/schedulerService.h"

#include <QDir>
#include <QFileInfo>

#include <cstdio>

namespace startup {

namespace {

Failure readOnlyStore(const QString &databaseFile)
{
    return Failure { DatabaseReadOnly,
                     QStringLiteral("The database file %1 cannot be written; the counter cannot keep its sales in it.")
                             .arg(databaseFile) };
}

} // namespace

std::optional<Failure> checkStoreWritable(const QString &dataDir, const QString &databaseFile)
{
    file_permissions::makePrivateDir(dataDir);
    // The folder is examined after the attempt to create it, so a failed creation shows up here as
    // a missing folder.
    const QFileInfo folder(dataDir);
    // On a folder the execute right is the right to enter it; without it the files inside cannot
    // be reached.
    if (!folder.isDir() || !folder.isWritable() || !folder.isExecutable())
        return Failure { DataFolderNotWritable,
                         QStringLiteral("The data folder %1 cannot be written; the counter cannot keep its sales "
                                        "there.")
                                 .arg(dataDir) };
    const QFileInfo file(databaseFile);
    // A missing file passes, while a folder or other non-file at that path is refused.
    if (file.exists() && (!file.isFile() || !file.isWritable()))
        return readOnlyStore(databaseFile);
    return std::nullopt;
}

std::optional<Failure> checkOpenedStoreWritable(DatabaseService &db, const QString &databaseFile)
{
    if (db.isReadOnly())
        return readOnlyStore(databaseFile);
    return std::nullopt;
}

std::optional<QString> protectFiles(const QString &settingsFile)
{
    for (const QString &dir : { Paths::databasesDir(), Paths::backupDir(), Paths::exportDir() })
        if (QFileInfo(dir).isDir())
            file_permissions::restrictFolder(dir);
    if (!file_permissions::readableByOthers(settingsFile))
        return std::nullopt;
    const QString warning = QStringLiteral("The settings file %1 can be read by other users of this computer; it "
                                           "holds the service keys. Make it readable by its owner only "
                                           "(chmod 600).")
                                    .arg(settingsFile);
    std::fprintf(stderr, "ticket-counter: %s\n", qPrintable(warning));
    // said on stderr already; the counter starts all the same
    activity_log::record({ .message = warning, .module = QStringLiteral("Startup"),
                           .operation = QStringLiteral("Check settings file"), .type = QStringLiteral("Warning") });
    return warning;
}

SchedulerService *startHousekeeping(DatabaseService &databaseService, DatabaseBackupService &backupService,
                                    QObject *parent)
{
    auto *scheduler = new SchedulerService(databaseService, backupService, parent);
    scheduler->startBackupScheduler(backupPeriod);
    // Pruning is called directly because the timer's first tick comes only after 30 days, which a
    // counter restarted more often would never reach.
    backupService.deleteOldBackupFiles();
    scheduler->cleanBackupScheduler(backupPruningPeriod);
    scheduler->cleanDatabseScheduler(oldDataPeriod);
    return scheduler;
}

} // namespace startup
