#pragma once

#include <QObject>

#include <chrono>

class DatabaseService;
class DatabaseBackupService;
class SchedulerService;

namespace startup {

inline constexpr std::chrono::minutes backupPeriod{ 90 };
inline constexpr std::chrono::hours backupPruningPeriod{ 30 * 24 };
inline constexpr std::chrono::hours oldDataPeriod{ 24 };

// With the database open: the backup timer, one pruning of old backups, then the pruning and
// old-data timers. No backup and no deletion run now; their first ticks come one period later.
SchedulerService *startHousekeeping(DatabaseService &databaseService, DatabaseBackupService &backupService,
                                    QObject *parent);

} // namespace startup
