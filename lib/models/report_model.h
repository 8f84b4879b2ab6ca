#pragma once

#include <QList>
#include <QString>
#include <QVariantMap>

#include "models/rowValues.h"

// The rows the history and reports screens show. Required fields fail the whole read when
// NULL or of another type (RowFormatError); the others default to 0, 0.0 or "".

struct DayReport
{
    QString ticketNo;
    QString createdAt;
    QString nationality;
    QString paymentMethod;
    QString ticketType;
    QString status;
    double ticketTotal = 0;

    static DayReport fromJson(const QVariantMap &row) { return fromValues(MapRow(row)); }
    static DayReport fromValues(const RowValues &row);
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
