#pragma once

#include "models/activity_log_model.h"

#include <QDate>
#include <QList>
#include <QString>

#include <optional>

// The activity log of a range of days saved as CSV in the export folder.
namespace activity_log_export {

// Reads the rows of the days from `start` to `end`, both included; a failure is logged by the
// store and raised.
QList<ActivityLogsReport> getActivityLogsData(const QDate &start, const QDate &end);

// Writes "Activity Logs Report <time>.csv" and returns its path, or nothing when the file could
// not be written. Counter and user name are "" when nobody is signed in.
std::optional<QString> exportAuditLogs(const QList<ActivityLogsReport> &rows, const QDate &start, const QDate &end,
                                       const QString &counterName, const QString &userName);

} // namespace activity_log_export
