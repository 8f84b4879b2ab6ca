/*
 * Reads the log rows, writes them to a file and reports the outcome on the given widget; a failed
 * read ends the flow before the export.
 */
#include "widgets/activityLogFlow.h"

#include "services/activityLogExport.h"
#include "widgets/toster.h"

#include <QPointer>
#include <QWidget>

void exportActivityLogsFrom(QWidget *context, const DateRange &range, const QString &counterName,
                            const QString &userName)
{
    // Turns null if the widget is destroyed during the read or the export, so it is tested again
    // before each toast.
    QPointer<QWidget> screen(context);
    QList<ActivityLogsReport> rows;
    try {
        rows = activity_log_export::getActivityLogsData(range.start, range.end);
    } catch (const std::exception &e) {
        if (screen)
            showToastOrSnackBar(screen, QStringLiteral("Something went wrong ") + QString::fromUtf8(e.what()), false);
        return;
    }
    if (!screen) // the screen was replaced meanwhile
        return;
    const std::optional<QString> path =
            activity_log_export::exportAuditLogs(rows, range.start, range.end, counterName, userName);
    // A file that could not be written is not announced.
    if (path && screen)
        showToastOrSnackBar(screen, QStringLiteral("Download complete!"), true, true, path);
}
