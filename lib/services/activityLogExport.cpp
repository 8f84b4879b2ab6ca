/*
 * Turns activity log rows into a CSV file, either from a list already in memory or page by page
 * from the store. Both ways share the headers, cell order, date line and title. In the sliced
 * export the job asks LogPages for one row at a time, LogPages reads another page of ids when its
 * own is used up, and the event loop gets a turn between steps.
 */
#include "services/activityLogExport.h"

#include "platform/clock.h"
#include "services/databaseServices.h"
#include "utils/export_csv.h"
#include "utils/textFormats.h"

#include <QDebug>
#include <memory>

namespace activity_log_export {

namespace {

    const QStringList &headers()
    {
        static const QStringList names
            = { QStringLiteral("Id"),     QStringLiteral("System"),     QStringLiteral("Module"),
                QStringLiteral("Type"),   QStringLiteral("Created At"), QStringLiteral("Operation"),
                QStringLiteral("Message") };
        return names;
    }

    // Cells and headers() are paired by position alone, so a column added, removed or moved here
    // must change there too.
    void fillCells(const ActivityLogsReport &r, QVariantList &cells)
    {
        cells = QVariantList { r.id, r.system, r.module, r.type, r.when, r.operation, r.message };
    }

    QString fileTitle()
    {
        // The time uses dashes because Windows allows no colon in a file name. It goes down to the
        // second, so two exports begun within one second get the same title.
        return QStringLiteral("Activity Logs Report ")
            + Clock::current().nowLocal().toString(QStringLiteral("yyyy-MM-dd_HH-mm-ss"));
    }

    QString dateLine(const QDate &start, const QDate &end)
    {
        return QStringLiteral("Date: ") + dayText(start) + QStringLiteral(" - ") + dayText(end);
    }

    // The log of the range read one page of row ids at a time, in the order getActivityLogs gives,
    // as the CSV writer asks for rows. The ids are those present when the export began: rows
    // written meanwhile are not part of it. A failed read is kept for the caller, which tells it
    // apart from a file that could not be written.
    class LogPages
    {
    public:
        LogPages(const QDate &start, const QDate &end)
            : m_start(dayText(start))
            , m_end(dayText(end))
        {
            const std::optional<std::pair<qint64, qint64>> ids
                = DatabaseService::instance().activityLogIds();
            // Without ids the defaults 1 and 0 stay, so the first call of next() already finds the
            // end and the export has no rows.
            if (ids) {
                m_nextId = ids->first;
                m_lastId = ids->second;
            }
        }

        bool next(QVariantList &cells)
        {
            // A loop and not a single test, because a page of ids may hold no row of the chosen
            // days; reading goes on until a row turns up or the ids run out.
            while (m_at >= m_page.size()) {
                if (m_nextId > m_lastId)
                    return false;
                // Both ends belong to the page, hence the minus 1. If a page were 100 ids, ids 1
                // to 250 would be read as 1-100, 101-200 and 201-250.
                const qint64 to
                    = std::min(m_lastId, m_nextId + DatabaseService::activityLogPageIds - 1);
                try {
                    m_page
                        = DatabaseService::instance().getActivityLogs(m_end, m_start, m_nextId, to);
                } catch (const std::exception &e) {
                    // Noted before the exception goes on through the job, since the exporter's
                    // catch block could not tell from the exception alone that a read had failed.
                    m_failure = QString::fromUtf8(e.what());
                    throw;
                }
                m_at = 0;
                m_nextId = to + 1;
            }
            fillCells(m_page[m_at++], cells);
            return true;
        }

        const std::optional<QString> &failure() const { return m_failure; }

    private:
        QString m_start;
        QString m_end;
        qint64 m_nextId = 1;
        qint64 m_lastId = 0;
        QList<ActivityLogsReport> m_page;
        qsizetype m_at = 0;
        std::optional<QString> m_failure;
    };

} // namespace

QList<ActivityLogsReport> getActivityLogsData(const QDate &start, const QDate &end)
{
    // The store takes the end day before the start day.
    return DatabaseService::instance().getActivityLogs(dayText(end), dayText(start));
}

std::optional<QString> exportAuditLogs(const QList<ActivityLogsReport> &rows, const QDate &start,
                                       const QDate &end, const QString &counterName,
                                       const QString &userName)
{
    // The lambda refers to `rows` and copies nothing, so `data` must not outlive this call.
    const ExportRows data(rows.size(),
                          [&rows](qsizetype i, QVariantList &cells) { fillCells(rows[i], cells); });
    try {
        return ExportCsvUtil().exportToCsv(counterName, userName, dateLine(start, end), fileTitle(),
                                           headers(), data);
    } catch (const std::exception &e) {
        qWarning().noquote() << e.what();
        return std::nullopt;
    }
}

// The parameters are taken by value because the coroutine goes on using them after the caller's
// statement has ended.
QCoro::Task<Outcome> exportAuditLogsInSlices(QDate start, QDate end, QString counterName,
                                             QString userName, std::function<bool()> stillWanted,
                                             std::chrono::milliseconds budget)
{
    // Shared between the job's row source and this function, which still has to ask for failure()
    // after the job has thrown.
    std::shared_ptr<LogPages> pages;
    try {
        pages = std::make_shared<LogPages>(start, end);
    } catch (const std::exception &e) {
        co_return Outcome { std::nullopt, QString::fromUtf8(e.what()) };
    }
    std::unique_ptr<ExportJob> job;
    try {
        job = std::make_unique<ExportJob>(
            ExportJob::Format::Csv,
            ExportDocument { counterName, userName, dateLine(start, end), fileTitle(), headers(),
                             ExportRows::streamed(
                                 [pages](QVariantList &cells) { return pages->next(cells); }) });
        while (!job->step(budget)) {
            co_await slices::nextTurn();
            // Asked after the turn of the event loop, where the answer may have changed. It is not
            // asked after the last step, so a file already complete is kept.
            if (stillWanted && !stillWanted())
                co_return Outcome {}; // the job's hidden file goes with it
        }
        co_return Outcome { job->finish(), std::nullopt };
    } catch (const std::exception &e) {
        // Read and write failures both arrive here through step(), so the kept failure decides
        // which it was. A read failure goes to the caller; anything else is only printed as a
        // warning, and both fields stay empty.
        if (pages->failure())
            co_return Outcome { std::nullopt, pages->failure() };
        qWarning().noquote() << e.what();
        co_return Outcome {};
    }
}

} // namespace activity_log_export
