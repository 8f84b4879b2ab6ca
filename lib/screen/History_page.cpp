/*
 * Shows the cash summary, day report and sign-ins as three tabs and exports the selected one. Each
 * list is loaded through the frame with a load sequence of its own, and the wide and compact
 * layouts are built from the same members. The day report comes in stages: its first page is
 * loaded, listLoaded then starts the count, and the count moves on one day per event loop turn. A
 * change of status reloads the cash summary alone.
 */
#include "screen/History_page.h"

#include "Mobile_screen/history_mobile_screen.h"
#include "platform/clock.h"
#include "screen/routes.h"
#include "services/databaseServices.h"
#include "utils/textFormats.h"
#include "widgets/customToggleButton.h"
#include "widgets/navigator.h"
#include "widgets/reportPieces.h"
#include "widgets/textController.h"
#include "widgets/toster.h"

#include <QTimer>
#include <QVBoxLayout>

// build() comes last, once the status controller and the listLoaded connection exist. Called from
// this constructor's body, its virtual calls reach this class's overrides, which they would not do
// from the base constructor.
HistoryPage::HistoryPage(const SessionValues &session, QWidget *parent)
    : ReportScreenFrame(session, QStringLiteral("History"),
                        { QStringLiteral("Cash Summary"), QStringLiteral("Day Report"),
                          QStringLiteral("Audit Report") },
                        parent)
    , m_status(new TextController(report_views::defaultStatus(), this))
{
    setObjectName(QStringLiteral("HistoryPage"));
    // The name must match the one getDayReportData() passes to the loader. A failed load starts no
    // count.
    connect(this, &ReportScreenFrame::listLoaded, this, [this](const QString &list, bool ok) {
        if (ok && list == QLatin1String("dayReport"))
            countDayReport();
    });
    build();
}

void HistoryPage::registerRoute()
{
    Navigator::registerScreen(routes::history, [](const SessionValues &s, bool) -> QWidget * {
        return new HistoryPage(s);
    });
}

QString HistoryPage::status() const
{
    return m_status->text();
}

// The text is set before the reload because the loader reads the status from the controller. The
// other two lists do not depend on it.
void HistoryPage::setStatus(const QString &status)
{
    m_status->setText(status);
    getCashSummaryReportData();
}

QString HistoryPage::capitalizeFirstLetter(const QString &text)
{
    return report_views::capitalizeFirstLetter(text);
}

void HistoryPage::loadAll()
{
    getAuditLogsList();
    getCashSummaryReportData();
    getDayReportData();
}

void HistoryPage::getCashSummaryReportData()
{
    // Copied into the job, so the query keeps the range, status and user it was asked for, even if
    // the operator changes the choice meanwhile.
    const QString start = dayText(m_start), end = dayText(m_end), status = m_status->text(),
                  user = m_session.userName;
    load(&m_cashSummary, &m_cashLoads, QStringLiteral("cashSummary"), [start, end, status, user] {
        return DatabaseService::instance().getCashSummaryReport(start, end, status, user);
    });
}

void HistoryPage::getDayReportData()
{
    const QString start = dayText(m_start), end = dayText(m_end);
    // A month holds 225,000 tickets: the screen reads and shows the first page, then counts them
    // a day per turn; the table reads the others a page at a time as it shows them.
    QPointer<HistoryPage> self(this);
    // Only the first page is fetched in this step; countDayReport() does the counting once the
    // list is reported as loaded.
    loadInPieces(&m_dayReport, &m_dayLoads, QStringLiteral("dayReport"),
                 [start, end, self](DayReportPages &pages) {
                     pages = DayReportPages::firstPage(start, end);
                     // A page that fails while the table paints is said once the paint is over.
                     pages.onFailure([self](const QString &error) {
                         // The page is checked twice, since it may be gone when the failure is
                         // reported or by the time the timer fires.
                         if (self)
                             QTimer::singleShot(0, self, [self, error] {
                                 if (self)
                                     self->showLoadFailure(std::runtime_error(error.toStdString()));
                             });
                     });
                     return false;
                 });
}

void HistoryPage::countDayReport()
{
    // Ends at once for a report that is already counted.
    if (m_dayReport.isCounted())
        return;
    // A day on each turn of its own (a month's count is some 20 ms), the table shown meanwhile;
    // it takes the whole range once every day is counted.
    const int ticket = m_dayLoads.latest();
    // The ticket is taken before the turn is queued and compared inside it. If the operator picks
    // another range in between, the numbers differ and this chain stops without touching the new
    // report.
    onOwnTurn([this, ticket] {
        // A newer range has its own count coming.
        if (!m_dayLoads.isCurrent(ticket))
            return;
        try {
            // True asks for another turn, so the function queues itself again instead of looping,
            // and the window can handle input between days. False ends the chain and falls through
            // to the redraw.
            if (m_dayReport.countNextDay()) {
                countDayReport();
                return;
            }
        } catch (const std::exception &e) {
            showLoadFailure(e);
            return;
        }
        // A redraw is needed only while the day report is on screen; another tab does not show the
        // count.
        if (selectedTab() == DayReportTab)
            render();
    });
}

void HistoryPage::getAuditLogsList()
{
    // Today's sign-ins, whatever range is chosen.
    load(&m_signIns, &m_signInLoads, QStringLiteral("signIns"),
         [] { return DatabaseService::instance().getAuditLogs(nowDayText()); });
}

// Returns no table for an empty list, which lets wideTab() show a message and refreshWideTab() ask
// for a rebuild. The clock is read once, so the whole table is built against the same moment.
std::optional<report_views::Table> HistoryPage::wideTable(int tab) const
{
    const QDateTime now = Clock::current().nowLocal();
    switch (tab) {
    case CashSummary:
        if (m_cashSummary.isEmpty())
            return std::nullopt;
        return report_views::cashSummaryTable(m_cashSummary);
    case DayReportTab:
        if (m_dayReport.isEmpty())
            return std::nullopt;
        return report_views::dayReportTable(m_dayReport, now);
    default:
        if (m_signIns.isEmpty())
            return std::nullopt;
        return report_views::auditTable(m_signIns, now);
    }
}

// Only the cash summary gets the status switch, as the other two lists are not filtered by status.
// Its callback holds a guarded pointer, so a late call after the page is gone does nothing.
QWidget *HistoryPage::wideTab(int tab)
{
    auto *page = new QWidget;
    auto *column = new QVBoxLayout(page);
    column->setContentsMargins(0, 8, 0, 8);
    if (tab == CashSummary) {
        QPointer<HistoryPage> self(this);
        column->addWidget(reportStatusSwitch(
            m_status,
            [self](const QString &value) {
                if (self)
                    self->setStatus(value);
            },
            page));
    }
    const std::optional<report_views::Table> table = wideTable(tab);
    if (table)
        column->addWidget(new ReportTable(*table, page));
    else
        column->addWidget(noRecordMessage(page), 1);
    // With a table, the spare height goes below it. Without one, the message already has stretch 1
    // and takes the height itself.
    column->addStretch(table ? 1 : 0);
    return page;
}

bool HistoryPage::refreshWideTab(int tab, QWidget *content)
{
    // A reload that still has rows keeps the table (and its place) and gives it the new rows.
    auto *shown = content->findChild<ReportTable *>();
    // False tells the caller that the content was not updated. That happens when the tab shows the
    // empty message and so has no table to reuse, or when the new list is empty and the table has
    // to give way to the message.
    const std::optional<report_views::Table> table = shown ? wideTable(tab) : std::nullopt;
    if (!table)
        return false;
    shown->setTable(*table);
    return true;
}

// Builds the narrow layout from the same lists and the same status controller as the wide one, so
// the chosen status holds in both.
QWidget *HistoryPage::compactTab(int tab)
{
    const QDateTime now = Clock::current().nowLocal();
    switch (tab) {
    case CashSummary: {
        QPointer<HistoryPage> self(this);
        return new CashSummaryTab(
            m_cashSummary,
            [self](const QString &value) {
                if (self)
                    self->setStatus(value);
            },
            m_status);
    }
    case DayReportTab:
        // The leading :: is needed: inside this class the plain name means the enumerator with
        // value 1, not the widget class.
        return new ::DayReportTab(m_dayReport, now);
    default:
        return new AuditReportTab(m_signIns, now);
    }
}

// The selected tab decides what is saved; the format is passed on unchanged to the export.
void HistoryPage::handleDownload(const QString &format)
{
    switch (selectedTab()) {
    case CashSummary:
        exportCashSummary(format);
        break;
    case DayReportTab:
        exportDaySummary(format);
        break;
    case AuditReport:
        exportAuditLogs(format);
        break;
    default:
        showToastOrSnackBar(this, QStringLiteral("Invalid Tab Selected"), false, true);
    }
}

void HistoryPage::exportCashSummary(const QString &format)
{
    // Exports the rows already in memory, without a new query, along with the status and range
    // chosen at this moment.
    runExport(report_views::cashSummaryExport(m_cashSummary, m_status->text(), m_start, m_end,
                                              Clock::current().nowLocal()),
              format);
}

void HistoryPage::exportDaySummary(const QString &format)
{
    // The file holds every ticket of the range: counted first when the screen has not yet.
    std::optional<report_views::ExportContent> content;
    // Counting may read the database and throw. The content is optional so that it can be filled
    // inside the try block and used after it; a failure returns before it is dereferenced.
    try {
        content = report_views::daySummaryExport(m_dayReport, m_start, m_end,
                                                 Clock::current().nowLocal());
    } catch (const std::exception &e) {
        showLoadFailure(e);
        return;
    }
    runExport(std::move(*content), format);
}

void HistoryPage::exportAuditLogs(const QString &format)
{
    // Takes no range, unlike the other exports, because this list covers today only.
    runExport(report_views::auditLogsExport(m_signIns, Clock::current().nowLocal()), format);
}
