#pragma once

#include "models/report_model.h"
#include "screen/reportScreenFrame.h"
#include "services/dayReportPages.h"

class TextController;

// "/history": the cash summary of the operator's own orders for one status, the day report of
// every ticket and today's sign-ins, over a chosen range; each saved as XLSX, CSV or PDF.
class HistoryPage : public ReportScreenFrame
{
    Q_OBJECT
public:
    enum Tab { CashSummary = 0, DayReportTab = 1, AuditReport = 2 };

    explicit HistoryPage(const SessionValues &session, QWidget *parent = nullptr);

    // Registers the builder of "/history" with the navigator.
    static void registerRoute();

    QString status() const;
    const QList<CashSummaryReport> &cashSummary() const { return m_cashSummary; }
    const DayReportPages &dayReport() const { return m_dayReport; }
    const QList<AuditLogs> &signIns() const { return m_signIns; }

    void getCashSummaryReportData();
    void getDayReportData();
    void getAuditLogsList();

    void handleDownload(const QString &format) override;
    void exportCashSummary(const QString &format);
    void exportDaySummary(const QString &format);
    void exportAuditLogs(const QString &format);

    static QString capitalizeFirstLetter(const QString &text);

protected:
    bool chooserShownOn(int tab) const override { return tab != AuditReport; }
    QWidget *wideTab(int tab) override;
    bool refreshWideTab(int tab, QWidget *content) override;
    QWidget *compactTab(int tab) override;
    void loadAll() override;

private:
    // The wide layout's table of a tab, or none when its list is empty.
    std::optional<report_views::Table> wideTable(int tab) const;
    void setStatus(const QString &status);
    // After the day report's first page is shown: its tickets counted, on a turn of their own.
    void countDayReport();

    TextController *m_status;
    QList<CashSummaryReport> m_cashSummary;
    DayReportPages m_dayReport;
    QList<AuditLogs> m_signIns;
    report_views::LoadSequence m_cashLoads;
    report_views::LoadSequence m_dayLoads;
    report_views::LoadSequence m_signInLoads;
};
