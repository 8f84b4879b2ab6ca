#pragma once

#include "models/activity_log_model.h"
#include "services/slices.h"

#include <QCoroTask>
#include <QDate>
#include <QList>
#include <QString>
#include <chrono>
#include <functional>
#include <optional>

// The activity log of a range of days saved as CSV in the export folder.
namespace activity_log_export {

// Reads the rows of the days from `start` to `end`, both included; a failure is logged by the
// store and raised.
QList<ActivityLogsReport> getActivityLogsData(const QDate &start, const QDate &end);

// Writes "Activity Logs Report <time>.csv" and returns its path, or nothing when the file could
// not be written. Counter and user name are "" when nobody is signed in.
std::optional<QString> exportAuditLogs(const QList<ActivityLogsReport> &rows, const QDate &start,
                                       const QDate &end, const QString &counterName,
                                       const QString &userName);

// How an export read a slice at a time ended: the written file's path, or the failure of the
// read (logged by the store), or neither when the file could not be written or was abandoned.
struct Outcome
{
    std::optional<QString> path;
    std::optional<QString> readFailure;
};

// The same file, read and written a slice at a time: the log is read a page of row ids at a
// time while the file is written, and the event loop runs between slices, so a busy month
// (some 400,000 rows) never holds the window. The file takes its name only once complete.
// `stillWanted`, when given, is asked between slices; once it says no, the export is abandoned
// and leaves no file. The screens give none: a file the operator asked for is written whatever
// becomes of the screen that asked. Never raises.
QCoro::Task<Outcome> exportAuditLogsInSlices(QDate start, QDate end, QString counterName,
                                             QString userName,
                                             std::function<bool()> stillWanted = {},
                                             std::chrono::milliseconds budget = slices::budget);

} // namespace activity_log_export
