/*
 * Shows counter, user and syncing reports as three tabs that share one date range but keep a
 * status each. Every tab has its own controller, list and load sequence, so a status change
 * reloads just that tab's list, while loadAll() requests all three. Both layouts and the exports
 * read the loaded lists. Tab numbers tie the parts together: statusOf(), statusChanged(), the tab
 * builders and handleDownload() all choose by them.
 */
#include "screen/Report_page.h"

#include "Mobile_screen/Report_screen.h"
#include "platform/clock.h"
#include "screen/routes.h"
#include "services/databaseServices.h"
#include "utils/textFormats.h"
#include "widgets/customToggleButton.h"
#include "widgets/navigator.h"
#include "widgets/reportPieces.h"
#include "widgets/textController.h"
#include "widgets/toster.h"

#include <QVBoxLayout>

// The controllers are created before build() runs, because the tab builders and the loaders read
// them. They belong to the page and not to a tab's widgets, so a chosen status outlives a rebuilt
// tab.
ReportPage::ReportPage(const SessionValues &session, QWidget *parent)
    : ReportScreenFrame(session, QStringLiteral("Reports"),
                        { QStringLiteral("Counter Reports"), QStringLiteral("User Reports"),
                          QStringLiteral("Syncing Reports") },
                        parent)
    , m_counterStatus(new TextController(report_views::defaultStatus(), this))
    , m_userStatus(new TextController(report_views::defaultStatus(), this))
    , m_syncStatus(new TextController(report_views::defaultStatus(), this))
{
    setObjectName(QStringLiteral("ReportPage"));
    build();
}

void ReportPage::registerRoute()
{
    // The navigator calls this builder with the session; the second argument makes no difference
    // to this page.
    Navigator::registerScreen(routes::report, [](const SessionValues &s, bool) -> QWidget * {
        return new ReportPage(s);
    });
}

QString ReportPage::counterStatus() const
{
    return m_counterStatus->text();
}
QString ReportPage::userStatus() const
{
    return m_userStatus->text();
}
QString ReportPage::syncStatus() const
{
    return m_syncStatus->text();
}

// Starts one request per list, each with its own sequence, so a later reload of one does not
// outdate the other two.
void ReportPage::loadAll()
{
    getCounterReportData();
    getUserReportData();
    getSyncReportData();
}

void ReportPage::getCounterReportData()
{
    // The job captures copies of the dates and the status and reads no member of the page, so
    // later changes on screen cannot alter a query already requested.
    const QString start = dayText(m_start), end = dayText(m_end), status = m_counterStatus->text();
    load(&m_counterReport, &m_counterLoads, QStringLiteral("counterReport"), [start, end, status] {
        return DatabaseService::instance().getCounterReport(start, end, status);
    });
}

void ReportPage::getUserReportData()
{
    // This report also passes the signed-in user's name to the query; the counter and syncing
    // reports do not.
    const QString start = dayText(m_start), end = dayText(m_end), status = m_userStatus->text(),
                  user = m_session.userName;
    load(&m_userReport, &m_userLoads, QStringLiteral("userReport"), [start, end, status, user] {
        return DatabaseService::instance().getUserReport(start, end, status, user);
    });
}

void ReportPage::getSyncReportData()
{
    const QString start = dayText(m_start), end = dayText(m_end), status = m_syncStatus->text();
    load(&m_syncReport, &m_syncLoads, QStringLiteral("syncReport"), [start, end, status] {
        return DatabaseService::instance().getSyncReport(start, end, status);
    });
}

// Any tab other than the first two gets the syncing status, in step with the default branches of
// wideTab() and compactTab().
TextController *ReportPage::statusOf(int tab) const
{
    return tab == CounterReports ? m_counterStatus
        : tab == UserReports     ? m_userStatus
                                 : m_syncStatus;
}

// Builds the callback for one tab's status switch. For tab 1 it stores the value in m_userStatus
// and then calls getUserReportData(); the other lists stay as they are.
std::function<void(const QString &)> ReportPage::statusChanged(int tab)
{
    // The closure may be kept by a widget or a pending event, so it holds a guarded pointer and
    // does nothing once the page is gone.
    QPointer<ReportPage> self(this);
    return [self, tab](const QString &value) {
        if (!self)
            return;
        // Must come before the reload, because the loader takes the status from this controller.
        self->statusOf(tab)->setText(value);
        if (tab == CounterReports)
            self->getCounterReportData();
        else if (tab == UserReports)
            self->getUserReportData();
        else
            self->getSyncReportData();
    };
}

// The status switch is added even when the list is empty, so the operator can still choose another
// status from an empty tab.
QWidget *ReportPage::wideTab(int tab)
{
    auto *page = new QWidget;
    auto *column = new QVBoxLayout(page);
    column->setContentsMargins(0, 8, 0, 8);
    column->addWidget(reportStatusSwitch(statusOf(tab), statusChanged(tab), page));
    // Set in each branch together with the table; for an empty list the table is built but not
    // shown.
    bool empty = false;
    report_views::Table table;
    switch (tab) {
    case CounterReports:
        empty = m_counterReport.isEmpty();
        table = report_views::counterTable(m_counterReport);
        break;
    case UserReports:
        empty = m_userReport.isEmpty();
        table = report_views::userTable(m_userReport);
        break;
    default:
        empty = m_syncReport.isEmpty();
        table = report_views::syncTable(m_syncReport);
        break;
    }
    if (empty)
        column->addWidget(noRecordMessage(page), 1);
    else
        column->addWidget(new ReportTable(table, page, 0)); // across the full width
    // The spare height goes below a table, while the empty message takes it itself through its own
    // stretch of 1.
    column->addStretch(empty ? 0 : 1);
    return page;
}

// Passes each narrow tab the same list, callback and controller that the wide layout uses, so both
// show the same rows and status.
QWidget *ReportPage::compactTab(int tab)
{
    switch (tab) {
    case CounterReports:
        return new CounterReportTab(m_counterReport, statusChanged(tab), m_counterStatus);
    case UserReports:
        return new UserReportTab(m_userReport, statusChanged(tab), m_userStatus);
    default:
        return new SyncingReportTab(m_syncReport, statusChanged(tab), m_syncStatus);
    }
}

// Saves the selected tab only; a tab number outside the three shows a message and exports nothing.
void ReportPage::handleDownload(const QString &format)
{
    switch (selectedTab()) {
    case CounterReports:
        exportCounterSummary(format);
        break;
    case UserReports:
        exportUserSummary(format);
        break;
    case SyncingReports:
        exportSyncSummary(format);
        break;
    default:
        showToastOrSnackBar(this, QStringLiteral("Invalid Tab selected"), false, true);
    }
}

// Builds the file from the rows already loaded, without a new query. Status and range are read at
// the time of the export and passed along with the current local time.
void ReportPage::exportCounterSummary(const QString &format)
{
    runExport(report_views::counterSummaryExport(m_counterReport, counterStatus(), m_start, m_end,
                                                 Clock::current().nowLocal()),
              format);
}

// Uses the user tab's own status, which may differ from that of the other two tabs.
void ReportPage::exportUserSummary(const QString &format)
{
    runExport(report_views::userSummaryExport(m_userReport, userStatus(), m_start, m_end,
                                              Clock::current().nowLocal()),
              format);
}

// Works on the syncing list in the same way, with the status of its own tab.
void ReportPage::exportSyncSummary(const QString &format)
{
    runExport(report_views::syncSummaryExport(m_syncReport, syncStatus(), m_start, m_end,
                                              Clock::current().nowLocal()),
              format);
}
