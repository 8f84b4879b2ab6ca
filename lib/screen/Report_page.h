#pragma once

#include "models/report_model.h"
#include "screen/reportScreenFrame.h"

class TextController;

// "/report": the counter, user and syncing reports over a chosen range, each tab with a status
// of its own; each saved as XLSX, CSV or PDF.
class ReportPage : public ReportScreenFrame
{
    Q_OBJECT
public:
    enum Tab { CounterReports = 0, UserReports = 1, SyncingReports = 2 };

    explicit ReportPage(const SessionValues &session, QWidget *parent = nullptr);

    // Registers the builder of "/report" with the navigator.
    static void registerRoute();

    QString counterStatus() const;
    QString userStatus() const;
    QString syncStatus() const;
    const QList<CounterReport> &counterReport() const { return m_counterReport; }
    const QList<UserReport> &userReport() const { return m_userReport; }
    const QList<SyncReport> &syncReport() const { return m_syncReport; }

    void getCounterReportData();
    void getUserReportData();
    void getSyncReportData();

    void handleDownload(const QString &format) override;
    void exportCounterSummary(const QString &format);
    void exportUserSummary(const QString &format);
    void exportSyncSummary(const QString &format);

protected:
    QWidget *wideTab(int tab) override;
    QWidget *compactTab(int tab) override;
    void loadAll() override;

private:
    // The status controller of a tab and the loader that its switch calls.
    TextController *statusOf(int tab) const;
    std::function<void(const QString &)> statusChanged(int tab);

    TextController *m_counterStatus;
    TextController *m_userStatus;
    TextController *m_syncStatus;
    QList<CounterReport> m_counterReport;
    QList<UserReport> m_userReport;
    QList<SyncReport> m_syncReport;
    report_views::LoadSequence m_counterLoads;
    report_views::LoadSequence m_userLoads;
    report_views::LoadSequence m_syncLoads;
};
