#include "services/databaseBackupService.h"

#include "platform/clock.h"
#include "platform/durableFile.h"
#include "platform/filePermissions.h"
#include "platform/paths.h"
#include "services/databaseServices.h"
#include "services/diskSpace.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QScopeGuard>

namespace {
const QString kPartialSuffix = QStringLiteral(".partial");

// The journal files SQLite may have left beside the snapshot: leaving the write-ahead log mode
// removes the log, but a failed removal goes unreported.
void removeSnapshotJournals(const QString &path)
{
    for (const QString &suffix :
         { QStringLiteral("-journal"), QStringLiteral("-wal"), QStringLiteral("-shm") })
        QFile::remove(path + suffix);
}

// The file and the journal SQLite may have left beside it.
void removeSnapshotFiles(const QString &path)
{
    QFile::remove(path);
    removeSnapshotJournals(path);
}
} // namespace

QString DatabaseBackupService::backupFileName(const QDateTime &local)
{
    return QStringLiteral("mirel_zor backup_")
        + local.toString(QStringLiteral("yyyy-MM-dd_HH-mm-ss")) + QStringLiteral(".db");
}

QCoro::Task<QString> DatabaseBackupService::backupDatabaseFile()
{
    // The leftovers of a cut snapshot are cleared below; a snapshot still being written is not one.
    if (m_writing)
        co_return QString();
    m_writing = true;
    const auto done = qScopeGuard([this] { m_writing = false; });

    QString partialPath;
    try {
        const QDir databases(Paths::databasesDir());
        if (!databases.exists()
            || !QFileInfo(databases.filePath(DatabaseService::fileName())).isFile())
            co_return QString();
        // A backup that would leave too little room for the day's sales is skipped: said, logged,
        // and tried again at the next tick.
        if (disk_space::warnIfLow(QStringLiteral("Backup")))
            co_return QString();

        const QString backupDir = Paths::backupDir();
        // Backups are copies of the store: private to the operator's account like it, and never
        // written through a link into a folder elsewhere.
        if (!file_permissions::makePrivateDir(backupDir))
            co_return QString();
        QDir backups(backupDir);
        // Leftovers of a snapshot cut short (the program ended while writing it).
        for (const QString &stale :
             backups.entryList({ QStringLiteral("*") + kPartialSuffix + QStringLiteral("*") },
                               QDir::Files | QDir::Hidden))
            backups.remove(stale);

        const QString finalPath = backups.filePath(backupFileName(Clock::current().nowLocal()));
        partialPath = finalPath + kPartialSuffix;
        if (!file_permissions::createPrivateFile(partialPath))
            co_return QString();

        // A consistent snapshot taken by the engine, never a copy of a file that is being written.
        QCoro::Task<void> snapshot = DatabaseService::instance().snapshotInto(partialPath);
        co_await std::move(snapshot);

        // Named a backup only once it is on the disk, and the name is kept there too.
        if (!durable_file::moveIntoPlace(partialPath, finalPath)) {
            removeSnapshotFiles(partialPath);
            co_return QString();
        }
        removeSnapshotJournals(partialPath);
        co_return finalPath;
    } catch (const std::exception &) {
    }
    // A snapshot cut short (a full disk) must not keep holding the space it took.
    if (!partialPath.isEmpty())
        removeSnapshotFiles(partialPath);
    co_return QString();
}

void DatabaseBackupService::deleteOldBackupFiles()
{
    try {
        const QDir backups(Paths::backupDir());
        if (!backups.exists())
            return;
        const QDateTime now = Clock::current().nowLocal();
        const QFileInfoList entries
            = backups.entryInfoList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
        for (const QFileInfo &entry : entries) {
            if (!entry.fileName().endsWith(QLatin1String(".db"), Qt::CaseSensitive))
                continue;
            const QDateTime modified = entry.lastModified();
            if (!modified.isValid())
                return;
            // Whole days, remainder cut off; a modification time in the future gives a negative
            // age.
            const qint64 ageDays = modified.secsTo(now) / (24 * 60 * 60);
            if (ageDays > retentionDays && !QFile::remove(entry.absoluteFilePath()))
                return;
        }
    } catch (const std::exception &) {
    }
}
