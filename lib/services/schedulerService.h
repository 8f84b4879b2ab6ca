#pragma once

#include <QObject>

#include <chrono>

class DatabaseService;
class DatabaseBackupService;
class PeriodicTimer;

// The housekeeping timers. They run for the life of the process and are never stopped.
class SchedulerService : public QObject
{
    Q_OBJECT
public:
    SchedulerService(DatabaseService &databaseService, DatabaseBackupService &backupService,
                     QObject *parent = nullptr);

    void startBackupScheduler(std::chrono::milliseconds period);
    void cleanBackupScheduler(std::chrono::milliseconds period);
    void cleanDatabseScheduler(std::chrono::milliseconds period);

private:
    template<typename Job>
    PeriodicTimer *startTimer(std::chrono::milliseconds period, const char *name, Job job);

    DatabaseService &m_databaseService;
    DatabaseBackupService &m_backupService;
};
