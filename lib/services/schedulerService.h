#pragma once

#include <QCoroTask>
#include <QObject>
#include <chrono>

class DatabaseService;
class DatabaseBackupService;
class PeriodicTimer;

// The housekeeping timers. They run for the life of the process and are never stopped. A tick
// starts its job and does not wait for it: the backup and the old-data deletion run in slices
// on the event loop, and each says when it has ended.
class SchedulerService : public QObject
{
    Q_OBJECT
public:
    SchedulerService(DatabaseService &databaseService, DatabaseBackupService &backupService,
                     QObject *parent = nullptr);

    void startBackupScheduler(std::chrono::milliseconds period);
    void cleanBackupScheduler(std::chrono::milliseconds period);
    void cleanDatabseScheduler(std::chrono::milliseconds period);

signals:
    // A job started by the timer of this name ("backup", "backupPruning", "oldDataDeletion") ended.
    void jobFinished(const QString &timerName);

private:
    void backupJob();
    void oldDataDeletionJob();

    template <typename Job>
    PeriodicTimer *startTimer(std::chrono::milliseconds period, const char *name, Job job);

    DatabaseService &m_databaseService;
    DatabaseBackupService &m_backupService;
};
