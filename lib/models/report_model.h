#pragma once

#include <QExplicitlySharedDataPointer>
#include <QList>
#include <QSharedData>
#include <QString>
#include <QVariantMap>

#include "models/rowValues.h"

// The rows the history and reports screens show. Required fields fail the whole read when
// NULL or of another type (RowFormatError); the others default to 0, 0.0 or "".

// One ticket of the day report. What the tickets of one order show alike (its time,
// nationality, payment and status) is held once and shared: a month holds some 225,000
// tickets, and a record of two texts, a number and a pointer is less than half the size of
// one with four more texts, which is most of what building the list costs.
struct DayReport
{
    struct Order : QSharedData
    {
        QString createdAt;
        QString nationality;
        QString paymentMethod;
        QString status;
    };

    QString ticketNo;
    QString ticketType;
    double ticketTotal = 0;

    DayReport(QString ticketNo, QString createdAt, QString nationality, QString paymentMethod, QString ticketType,
              QString status, double ticketTotal);

    const QString &createdAt() const { return m_order->createdAt; }
    const QString &nationality() const { return m_order->nationality; }
    const QString &paymentMethod() const { return m_order->paymentMethod; }
    const QString &status() const { return m_order->status; }

    static DayReport fromJson(const QVariantMap &row) { return fromValues(MapRow(row)); }
    // `previous` is the record read just before: when the row shows the same order part, the
    // new record shares it.
    static DayReport fromValues(const RowValues &row, const DayReport *previous = nullptr);

private:
    DayReport(QString ticketNo, QString ticketType, double ticketTotal, QExplicitlySharedDataPointer<const Order> order);
    QExplicitlySharedDataPointer<const Order> m_order;
};

struct CashSummaryReport
{
    qint64 adults = 0;
    qint64 children = 0;
    double baseAmount = 0;
    double msmTotal = 0;
    double acTotal = 0;
    double ldaTotal = 0;
    double orderTotal = 0;
    QString nationality;
    qint64 monumentTickets = 0;
    qint64 museumTickets = 0;
    qint64 comboTickets = 0;

    static CashSummaryReport fromJson(const QVariantMap &row) { return fromValues(MapRow(row)); }
    static CashSummaryReport fromValues(const RowValues &row);
};

// The totals of a group of orders; `name` is the user (UserReport) or the counter (CounterReport).
struct OrderTotalsReport
{
    QString name;
    qint64 adults = 0;
    qint64 children = 0;
    double baseAmount = 0;
    double ldaTotal = 0;
    double acTotal = 0;
    double msmTotal = 0;
    double splTotal = 0;
    double orderTotal = 0;
    qint64 orderCount = 0; // shown as "Ticket Count", but it counts orders

protected:
    static OrderTotalsReport fromRow(const RowValues &row, const char *nameColumn);
};

struct UserReport : OrderTotalsReport
{
    static UserReport fromJson(const QVariantMap &row) { return fromValues(MapRow(row)); }
    static UserReport fromValues(const RowValues &row) { return { fromRow(row, "om_userid") }; }
};

struct CounterReport : OrderTotalsReport
{
    static CounterReport fromJson(const QVariantMap &row) { return fromValues(MapRow(row)); }
    static CounterReport fromValues(const RowValues &row) { return { fromRow(row, "om_counter_name") }; }
};

struct SyncReport
{
    QString counterName;
    qint64 total = 0;
    qint64 synced = 0;
    qint64 unsynced = 0;
    double percentage = 0;

    static SyncReport fromJson(const QVariantMap &row) { return fromValues(MapRow(row)); }
    static SyncReport fromValues(const RowValues &row);
};

struct AuditLogs
{
    QString who;
    QString loginAt;
    QString logoutAt;
    QString mode;

    static AuditLogs fromJson(const QVariantMap &row) { return fromValues(MapRow(row)); }
    static AuditLogs fromValues(const RowValues &row);
};

// Made of implicitly shared texts and numbers: lists of them grow by moving their bytes.
Q_DECLARE_TYPEINFO(DayReport, Q_RELOCATABLE_TYPE);
Q_DECLARE_TYPEINFO(CashSummaryReport, Q_RELOCATABLE_TYPE);
Q_DECLARE_TYPEINFO(UserReport, Q_RELOCATABLE_TYPE);
Q_DECLARE_TYPEINFO(CounterReport, Q_RELOCATABLE_TYPE);
Q_DECLARE_TYPEINFO(SyncReport, Q_RELOCATABLE_TYPE);
Q_DECLARE_TYPEINFO(AuditLogs, Q_RELOCATABLE_TYPE);
