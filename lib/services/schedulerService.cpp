#include "services/schedulerService.h"

#include "services/databaseBackupService.h"
#include "services/databaseServices.h"
#include "services/periodicTimer.h"

#include <QDebug>

SchedulerService::SchedulerService(DatabaseService &databaseService, DatabaseBackupService &backupService,
                                   QObject *parent)
    : QObject(parent), m_databaseService(databaseService), m_backupService(backupService)
{
}

template<typename Job>
PeriodicTimer *SchedulerService::startTimer(std::chrono::milliseconds period, const char *name, Job job)
{
    auto *timer = new PeriodicTimer(period, this);
    timer->setObjectName(QString::fromLatin1(name));
    connect(timer, &PeriodicTimer::timeout, this, job);
    timer->start();
    return timer;
}

void SchedulerService::startBackupScheduler(std::chrono::milliseconds period)
{
    startTimer(period, "backup", [this] { m_backupService.backupDatabaseFile(); });
}

void SchedulerService::cleanBackupScheduler(std::chrono::milliseconds period)
{
    startTimer(period, "backupPruning", [this] { m_backupService.deleteOldBackupFiles(); });
}

void SchedulerService::cleanDatabseScheduler(std::chrono::milliseconds period)
{
    startTimer(period, "oldDataDeletion", [this] {
        // A failing run leaves the timer running; the next day tries again.
        try {
            m_databaseService.deleteOldData();
        } catch (const std::exception &e) {
            qWarning().noquote() << "old-data deletion failed:" << e.what();
        }
    });
}
