#include "widgets/activityLogFlow.h"

#include "services/activityLogExport.h"
#include "widgets/toster.h"

#include <QCoroTask>
#include <QWidget>

void exportActivityLogsFrom(QWidget *context, const DateRange &range, const QString &counterName,
                            const QString &userName, std::chrono::milliseconds budget)
{
    // Read and written a slice at a time while the window goes on. The file is the operator's
    // whatever happens to the screen meanwhile (signed in, gone to another screen): the export
    // runs to its end, and only what is said needs the screen that started it.
    QCoro::connect(
        activity_log_export::exportAuditLogsInSlices(range.start, range.end, counterName, userName,
                                                     {}, budget),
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
