/*
 * Decides whether the counter can keep its store, warns about files that other users can reach,
 * and starts the periodic upkeep. Each check returns a Failure to act on, or nothing when it
 * passes, while protectFiles only collects warnings and lets the start go on. checkStoreWritable
 * and checkBackupFolder work on paths alone; checkOpenedStoreWritable needs the database already
 * open, and startHousekeeping needs the database and backup services.
 */
#include "services/startup.h"

#include "platform/filePermissions.h"
#include "platform/paths.h"
#include "services/activityLog.h"
#include "services/databaseBackupService.h"
#include "services/databaseServices.h"
#include "services/schedulerService.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cstdio>

namespace startup {

namespace {

    // Shared by the checks before and after opening, so both report the same code and wording.
    Failure readOnlyStore(const QString &databaseFile)
    {
        return Failure {
            DatabaseReadOnly,
            QStringLiteral(
                "The database file %1 cannot be written; the counter cannot keep its sales in it.")
                .arg(databaseFile)
        };
    }

} // namespace

std::optional<Failure> checkStoreWritable(const QString &dataDir, const QString &databaseFile)
{
    if (const auto refusal = file_permissions::makeOwnPrivateFolder(dataDir, /*withEntries=*/true))
        return Failure {
            DataFolderNotWritable,
            QStringLiteral(
                "The data folder %1 cannot be kept private: %2 %3; the counter keeps its "
                "sales and the operators' access tokens only where no other user can reach "
                "them.")
                .arg(dataDir, refusal->path, refusal->reason)
        };
    const QFileInfo folder(dataDir);
    // On a folder, the execute right is the right to enter it; without it the files inside cannot
    // be opened. Writing the database file alone is not enough either, since SQLite creates its
    // journal beside it.
    if (!folder.isWritable() || !folder.isExecutable())
        return Failure {
            DataFolderNotWritable,
            QStringLiteral(
                "The data folder %1 cannot be written; the counter cannot keep its sales "
                "there.")
                .arg(dataDir)
        };
    const QFileInfo file(databaseFile);
    // A file that does not exist yet passes, the folder having just been found writable. Something
    // else under that name, such as a folder, is refused.
    if (file.exists() && (!file.isFile() || !file.isWritable()))
        return readOnlyStore(databaseFile);
    return std::nullopt;
}

std::optional<Failure> checkBackupFolder(const QString &backupDir)
{
    const QFileInfo folder(backupDir);
    // exists() follows a link and is false when the target is missing, so the link itself has to
    // be asked for separately.
    if (!folder.exists() && !folder.isSymLink())
        return std::nullopt; // the first backup makes it (a dangling link is refused below)
    if (const auto refusal = file_permissions::makeOwnPrivateFolder(backupDir))
        return Failure {
            DataFolderNotWritable,
            QStringLiteral("The backup folder %1 cannot be kept private: %2 %3; the counter writes "
                           "copies of its store only where no other user can reach them.")
                .arg(backupDir, refusal->path, refusal->reason)
        };
    return std::nullopt;
}

std::optional<Failure> checkOpenedStoreWritable(DatabaseService &db, const QString &databaseFile)
{
    // Asks the opened database itself, and so also catches a store that came up read-only although
    // the file rights looked fine beforehand.
    if (db.isReadOnly())
        return readOnlyStore(databaseFile);
    return std::nullopt;
}

QStringList protectFiles(const QString &settingsFile, const QString &caFile)
{
    // Only folders already there are restricted; a missing one is skipped, not created.
    for (const QString &dir : { Paths::databasesDir(), Paths::backupDir(), Paths::exportDir() })
        if (QFileInfo(dir).isDir())
            file_permissions::restrictFolder(dir);

    QStringList warnings;
    // Sends each warning to stderr and the activity log, and adds it to the list returned to the
    // caller.
    const auto warn = [&warnings](const QString &warning, const QString &operation) {
        std::fprintf(stderr, "ticket-counter: %s\n", qPrintable(warning));
        // said on stderr already; the counter starts all the same
        activity_log::record({ .message = warning,
                               .module = QStringLiteral("Startup"),
                               .operation = operation,
                               .type = QStringLiteral("Warning") });
        warnings << warning;
    };
    const QString checkSettings = QStringLiteral("Check settings file");
    // Reading and writing are tested separately, so a settings file open to others for both gives
    // two warnings.
    if (file_permissions::readableByOthers(settingsFile))
        warn(QStringLiteral(
                 "The settings file %1 can be read by other users of this computer; it holds the "
                 "service keys. Make it readable by its owner only (%2).")
                 .arg(settingsFile, file_permissions::ownerOnlyCommand(settingsFile, false)),
             checkSettings);
    // Whoever can change these can point the counter at a service of their own, and collect the
    // passwords typed at sign-in.
    if (file_permissions::writableByOthers(settingsFile))
        warn(QStringLiteral(
                 "The settings file %1 can be changed by other users of this computer; whoever "
                 "changes it can send the operators' passwords to another service. Make it "
                 "writable by its owner only (%2).")
                 .arg(settingsFile, file_permissions::ownerOnlyCommand(settingsFile, false)),
             checkSettings);
    // An empty path skips the test. Only writing matters here: CA certificates are public, so
    // others may read them.
    if (!caFile.isEmpty() && file_permissions::writableByOthers(caFile))
        warn(QStringLiteral(
                 "The CA file %1 (service/ca_file) can be changed by other users of this computer; "
                 "whoever changes it can make the counter trust another service. Make it writable "
                 "by its owner only (%2).")
                 .arg(caFile, file_permissions::ownerOnlyCommand(caFile, true)),
             QStringLiteral("Check CA file"));
    return warnings;
}

SchedulerService *startHousekeeping(DatabaseService &databaseService,
                                    DatabaseBackupService &backupService, QObject *parent)
{
    auto *scheduler = new SchedulerService(databaseService, backupService, parent);
    scheduler->startBackupScheduler(backupPeriod);
    // Prunes once right away, so a counter that is restarted before a pruning period has passed
    // still gets its old backups removed.
    backupService.deleteOldBackupFiles();
    scheduler->cleanBackupScheduler(backupPruningPeriod);
    scheduler->cleanDatabseScheduler(oldDataPeriod);
    return scheduler;
}

} // namespace startup
