/*
 * Runs the housekeeping jobs on periodic timers. Each public starter sets up a named timer through
 * startTimer, and a tick then runs the backup, the pruning or the old-data deletion. The path ends
 * by emitting jobFinished with the timer's name. Both services are held by reference, so they must
 * outlive this object.
 */
#include "services/schedulerService.h"

#include "services/databaseBackupService.h"
#include "services/databaseServices.h"
#include "services/periodicTimer.h"

#include <QDebug>

SchedulerService::SchedulerService(DatabaseService &databaseService,
                                   DatabaseBackupService &backupService, QObject *parent)
    : QObject(parent)
    , m_databaseService(databaseService)
    , m_backupService(backupService)
{
}

template <typename Job>
PeriodicTimer *SchedulerService::startTimer(std::chrono::milliseconds period, const char *name,
                                            Job job)
{
    auto *timer = new PeriodicTimer(period, this);
    timer->setObjectName(QString::fromLatin1(name));
    // With this as the context object, the connection ends when the service is destroyed, so the
    // job cannot run on a dead object.
    connect(timer, &PeriodicTimer::timeout, this, job);
    timer->start();
    return timer;
}

void SchedulerService::startBackupScheduler(std::chrono::milliseconds period)
{
    startTimer(period, "backup", [this] { backupJob(); });
}

void SchedulerService::cleanBackupScheduler(std::chrono::milliseconds period)
{
    // Pruning is done within the tick, so its signal follows directly instead of through
    // QCoro::connect.
    startTimer(period, "backupPruning", [this] {
        m_backupService.deleteOldBackupFiles();
        emit jobFinished(QStringLiteral("backupPruning"));
    });
}

void SchedulerService::cleanDatabseScheduler(std::chrono::milliseconds period)
{
    startTimer(period, "oldDataDeletion", [this] { oldDataDeletionJob(); });
}

void SchedulerService::backupJob()
{
    // Never fails; "" when it gave up.
    QCoro::connect(m_backupService.backupDatabaseFile(), this,
                   [this] { emit jobFinished(QStringLiteral("backup")); });
}

namespace {

// A failing run leaves the timer running; the next day tries again.
QCoro::Task<void> deleteOldDataOrWarn(DatabaseService &db)
{
    try {
        // Named because GCC 12 destroys temporaries of a co_await expression twice.
        QCoro::Task<void> deleting = db.deleteOldData();
        co_await std::move(deleting);
    } catch (const std::exception &e) {
        qWarning().noquote() << "old-data deletion failed:" << e.what();
    }
}

} // namespace

void SchedulerService::oldDataDeletionJob()
{
    // The wrapper turns an exception into a warning and ends normally, so jobFinished is emitted
    // after a failed deletion too.
    QCoro::connect(deleteOldDataOrWarn(m_databaseService), this,
                   [this] { emit jobFinished(QStringLiteral("oldDataDeletion")); });
}
