#pragma once

#include <QCoroTask>
#include <QDateTime>
#include <QString>

// Snapshots of the database file in the backup folder, and their pruning after 30 days.
// Neither job ever fails towards its caller: a failure ends it quietly and the next tick retries.
class DatabaseBackupService
{
public:
    static constexpr int retentionDays = 30;

    // Writes "mirel_zor backup_yyyy-MM-dd_HH-mm-ss.db" in slices that return to the event loop;
    // returns its path, or "" when it gave up (also when a backup of this service is still
    // being written).
    QCoro::Task<QString> backupDatabaseFile();
    void deleteOldBackupFiles();

    static QString backupFileName(const QDateTime &local);

private:
    bool m_writing = false;
};
