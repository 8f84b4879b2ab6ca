#pragma once

#include "models/report_model.h"
#include "services/dayReportPages.h"

#include <QDateTime>
#include <QList>
#include <QWidget>
#include <functional>

class TextController;

// The history screen's compact tabs.

// The status switch, then three transposed tables ("Counter Name", "Type", "Amount") with one
// column per nationality, or the no-record message.
class CashSummaryTab : public QWidget
{
    Q_OBJECT
public:
    CashSummaryTab(const QList<CashSummaryReport> &list,
                   std::function<void(const QString &status)> loader, TextController *status,
                   QWidget *parent = nullptr);
};

// One card per ticket, built as they scroll into view.
class DayReportTab : public QWidget
{
    Q_OBJECT
public:
    DayReportTab(const DayReportPages &list, const QDateTime &now, QWidget *parent = nullptr);
};

// One card per sign-in, built as they scroll into view.
class AuditReportTab : public QWidget
{
    Q_OBJECT
public:
    AuditReportTab(const QList<AuditLogs> &list, const QDateTime &now, QWidget *parent = nullptr);
};
