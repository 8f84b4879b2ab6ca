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

DayReport::DayReport(QString ticketNo, QString createdAt, QString nationality, QString paymentMethod,
                     QString ticketType, QString status, double ticketTotal)
    : ticketNo(std::move(ticketNo)), ticketType(std::move(ticketType)), ticketTotal(ticketTotal)
{
    auto *order = new Order;
    order->createdAt = std::move(createdAt);
    order->nationality = std::move(nationality);
    order->paymentMethod = std::move(paymentMethod);
    order->status = std::move(status);
    m_order = order;
}

DayReport::DayReport(QString ticketNo, QString ticketType, double ticketTotal,
                     QExplicitlySharedDataPointer<const Order> order)
    : ticketNo(std::move(ticketNo)), ticketType(std::move(ticketType)), ticketTotal(ticketTotal),
      m_order(std::move(order))
{
}

namespace {

// The column's text without a copy where the row holds one; otherwise read (or refused) into `spare`.
const QString &textRef(const RowValues &row, const char *column, QString &spare)
{
    if (const QString *t = row.textIfText(column))
        return *t;
    spare = text(row, column);
    return spare;
}

} // namespace

DayReport DayReport::fromValues(const RowValues &row, const DayReport *previous)
{
    // Read in the column order, so a bad row names the same column as before.
    QString ticketNo = text(row, "tm_ticket_no");
    QString spare[4];
    const QString &createdAt = textRef(row, "om_created_at", spare[0]);
    const QString &nationality = textRef(row, "om_nationality", spare[1]);
    const QString &paymentMethod = textRef(row, "om_payment_method", spare[2]);
    QString ticketType = text(row, "tm_type");
    const QString &status = textRef(row, "om_status", spare[3]);
    const double total = real(row, "tm_total_fee");
    if (previous) {
        const Order &o = *previous->m_order;
        // The row's texts are most often the very ones the previous record holds.
        const auto same = [](const QString &a, const QString &b) {
            return (a.constData() == b.constData() && a.size() == b.size()) || a == b;
        };
        if (same(o.createdAt, createdAt) && same(o.nationality, nationality) && same(o.paymentMethod, paymentMethod)
            && same(o.status, status))
            return { std::move(ticketNo), std::move(ticketType), total, previous->m_order };
    }
    return { std::move(ticketNo), createdAt, nationality, paymentMethod, std::move(ticketType), status, total };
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
