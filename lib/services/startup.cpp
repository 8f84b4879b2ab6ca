#include "services/startup.h"

#include "services/databaseBackupService.h"
#include "services/schedulerService.h"

namespace startup {

SchedulerService *startHousekeeping(DatabaseService &databaseService, DatabaseBackupService &backupService,
                                    QObject *parent)
{
    auto *scheduler = new SchedulerService(databaseService, backupService, parent);
    scheduler->startBackupScheduler(backupPeriod);
    backupService.deleteOldBackupFiles();
    scheduler->cleanBackupScheduler(backupPruningPeriod);
    scheduler->cleanDatabseScheduler(oldDataPeriod);
    return scheduler;
}

} // namespace startup
