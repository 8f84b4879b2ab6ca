#pragma once

#include "models/report_model.h"

#include <QList>
#include <QWidget>
#include <functional>

class TextController;

// The reports screen's compact tabs: the status switch, 10 pixels, then one card per record
// (built as they scroll into view) or the no-record message.

class CounterReportTab : public QWidget
{
    Q_OBJECT
public:
    CounterReportTab(const QList<CounterReport> &list,
                     std::function<void(const QString &status)> loader, TextController *status,
                     QWidget *parent = nullptr);
};

class UserReportTab : public QWidget
{
    Q_OBJECT
public:
    UserReportTab(const QList<UserReport> &list, std::function<void(const QString &status)> loader,
                  TextController *status, QWidget *parent = nullptr);
};

class SyncingReportTab : public QWidget
{
    Q_OBJECT
public:
    SyncingReportTab(const QList<SyncReport> &list,
                     std::function<void(const QString &status)> loader, TextController *status,
                     QWidget *parent = nullptr);
};
