/*
 * Reads activity log rows for a range of days and writes them out as a CSV report, turning a
 * failed write into an empty result.
 */
#include "services/activityLogExport.h"

#include "services/clock.h"
#include "services/databaseServices.h"
#include "utils/export_csv.h"
#include "utils/textFormats.h"

#include <QDebug>

namespace activity_log_export {

QList<ActivityLogsReport> getActivityLogsData(const QDate &start, const QDate &end)
{
    // The store is given the end day first, the reverse of this function's own parameter order.
    return DatabaseService::instance().getActivityLogs(dayText(end), dayText(start));
}

std::optional<QString> exportAuditLogs(const QList<ActivityLogsReport> &rows, const QDate &start, const QDate &end,
                                       const QString &counterName, const QString &userName)
{
    const QStringList headers = { QStringLiteral("Id"),         QStringLiteral("System"),    QStringLiteral("Module"),
                                  QStringLiteral("Type"),       QStringLiteral("Created At"), QStringLiteral("Operation"),
                                  QStringLiteral("Message") };
    ExportCsvUtil::Rows data;
    data.reserve(rows.size());
    // The values are matched to `headers` by position, so a column added or moved here has to
    // change there too.
    for (const ActivityLogsReport &r : rows)
        data.append(QVariantList{ r.id, r.system, r.module, r.type, r.when, r.operation, r.message });
    // The time is written with dashes because the title goes into the file name, where Windows
    // does not allow colons.
    const QString title = QStringLiteral("Activity Logs Report ")
            + Clock::current().nowLocal().toString(QStringLiteral("yyyy-MM-dd_HH-mm-ss"));
    const QString dateLine = QStringLiteral("Date: ") + dayText(start) + QStringLiteral(" - ") + dayText(end);
    try {
        return ExportCsvUtil().exportToCsv(counterName, userName, dateLine, title, headers, data);
    } catch (const std::exception &e) {
        qWarning().noquote() << e.what();
        return std::nullopt;
    }
}

} // namespace activity_log_export
