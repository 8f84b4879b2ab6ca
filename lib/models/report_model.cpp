#include "models/report_model.h"

#include "models/booking_model.h"

namespace {

bool isNumber(const QVariant &v)
{
    return v.typeId() == QMetaType::LongLong || v.typeId() == QMetaType::Int || v.typeId() == QMetaType::Double;
}

QVariant valueOrNull(const RowValues &row, const char *column)
{
    return row.find(column).value_or(QVariant());
}

qint64 integerOr0(const RowValues &row, const char *column)
{
    const QVariant v = valueOrNull(row, column);
    if (v.isNull())
        return 0;
    if (!isNumber(v))
        throw RowFormatError(std::string("column ") + column + " is not an integer");
    return v.toLongLong();
}

double realOr0(const RowValues &row, const char *column)
{
    const QVariant v = valueOrNull(row, column);
    if (v.isNull())
        return 0.0;
    if (!isNumber(v))
        throw RowFormatError(std::string("column ") + column + " is not a number");
    return v.toDouble();
}

QString textOrEmpty(const RowValues &row, const char *column)
{
    const QVariant v = valueOrNull(row, column);
    return v.isNull() ? QStringLiteral("") : v.toString();
}

} // namespace

using row_fields::real;
using row_fields::text;

DayReport DayReport::fromValues(const RowValues &row)
{
    return { text(row, "tm_ticket_no"), text(row, "om_created_at"), text(row, "om_nationality"),
             text(row, "om_payment_method"), text(row, "tm_type"), text(row, "om_status"), real(row, "tm_total_fee") };
}

CashSummaryReport CashSummaryReport::fromValues(const RowValues &row)
{
    CashSummaryReport r;
    r.adults = integerOr0(row, "SUM(om_adult_count)");
    r.children = integerOr0(row, "SUM(om_child_count)");
    r.baseAmount = realOr0(row, "SUM(om_zor_amt)");
    r.msmTotal = realOr0(row, "SUM(om_msm_fee)");
    r.acTotal = realOr0(row, "SUM(om_ac_fee)");
    r.ldaTotal = realOr0(row, "SUM(om_lda_fee)");
    r.orderTotal = realOr0(row, "SUM(om_amount)");
    r.nationality = textOrEmpty(row, "om_nationality");
    return r;
}

OrderTotalsReport OrderTotalsReport::fromRow(const RowValues &row, const char *nameColumn)
{
    OrderTotalsReport r;
    r.name = text(row, nameColumn);
    r.adults = integerOr0(row, "SUM(om_adult_count)");
    r.children = integerOr0(row, "SUM(om_child_count)");
    r.baseAmount = realOr0(row, "SUM(om_zor_amt)");
    r.ldaTotal = realOr0(row, "SUM(om_lda_fee)");
    r.acTotal = realOr0(row, "SUM(om_ac_fee)");
    r.msmTotal = realOr0(row, "SUM(om_msm_fee)");
    r.splTotal = realOr0(row, "SUM(om_spl_fee)");
    r.orderTotal = realOr0(row, "SUM(om_amount)");
    r.orderCount = integerOr0(row, "totalTicketsCount");
    return r;
}

SyncReport SyncReport::fromValues(const RowValues &row)
{
    SyncReport r;
    r.counterName = text(row, "counterName");
    r.total = integerOr0(row, "totalTicketsCount");
    r.synced = integerOr0(row, "syncTickets");
    r.unsynced = integerOr0(row, "unsyncTickets");
    r.percentage = realOr0(row, "percentage");
    return r;
}

AuditLogs AuditLogs::fromValues(const RowValues &row)
{
    return { textOrEmpty(row, "adl_who"), textOrEmpty(row, "adl_login_at"), textOrEmpty(row, "adl_logout_at"),
             textOrEmpty(row, "adl_mode") };
}
