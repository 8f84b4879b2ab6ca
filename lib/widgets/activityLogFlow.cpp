#include "widgets/activityLogFlow.h"

#include "services/activityLogExport.h"
#include "widgets/toster.h"

#include <QCoroTask>
#include <QPointer>
#include <QWidget>

void exportActivityLogsFrom(QWidget *context, const DateRange &range, const QString &counterName,
                            const QString &userName)
{
    // Read and written a slice at a time while the window goes on; a screen replaced meanwhile
    // ends the export without a file.
    QPointer<QWidget> screen(context);
    QCoro::connect(
        activity_log_export::exportAuditLogsInSlices(range.start, range.end, counterName, userName,
                                                     [screen] { return !screen.isNull(); }),
        context, [context](const activity_log_export::Outcome &outcome) {
            if (outcome.readFailure)
                showToastOrSnackBar(
                    context, QStringLiteral("Something went wrong ") + *outcome.readFailure, false);
            // A file that could not be written is not announced.
            else if (outcome.path)
                showToastOrSnackBar(context, QStringLiteral("Download complete!"), true, true,
                                    outcome.path);
        });
}
