#include "models/report_model.h"

#include "models/booking_model.h"

#include <limits>

using row_fields::textOrEmpty;
using row_fields::valueOrNull;

namespace {

bool isNumber(const QVariant &v)
{
    return v.typeId() == QMetaType::LongLong || v.typeId() == QMetaType::Int
        || v.typeId() == QMetaType::Double;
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

} // namespace

using row_fields::real;
using row_fields::text;

DayReport::DayReport(Fields fields)
    : ticketNo(std::move(fields.ticketNo))
    , ticketType(std::move(fields.ticketType))
    , ticketTotal(fields.ticketTotal)
{
    auto *order = new Order;
    order->createdAt = std::move(fields.createdAt);
    order->nationality = std::move(fields.nationality);
    order->paymentMethod = std::move(fields.paymentMethod);
    order->status = std::move(fields.status);
    m_order = order;
}

DayReport::DayReport(QString ticketNo, QString ticketType, double ticketTotal,
                     QExplicitlySharedDataPointer<const Order> order)
    : ticketNo(std::move(ticketNo))
    , ticketType(std::move(ticketType))
    , ticketTotal(ticketTotal)
    , m_order(std::move(order))
{
}

namespace {

// The column's text without a copy where the row holds one; otherwise read (or refused) into
// `spare`.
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
    QString ticketNo = row_fields::text(row, "tm_ticket_no");
    QString spare[4];
    const QString &createdAt = textRef(row, "om_created_at", spare[0]);
    const QString &nationality = textRef(row, "om_nationality", spare[1]);
    const QString &paymentMethod = textRef(row, "om_payment_method", spare[2]);
    QString ticketType = row_fields::text(row, "tm_type");
    const QString &status = textRef(row, "om_status", spare[3]);
    const double total = real(row, "tm_total_fee");
    if (previous) {
        const Order &o = *previous->m_order;
        // The row's texts are most often the very ones the previous record holds.
        const auto same = [](const QString &a, const QString &b) {
            return (a.constData() == b.constData() && a.size() == b.size()) || a == b;
        };
        if (same(o.createdAt, createdAt) && same(o.nationality, nationality)
            && same(o.paymentMethod, paymentMethod) && same(o.status, status))
            return { std::move(ticketNo), std::move(ticketType), total, previous->m_order };
    }
    return DayReport({ .ticketNo = std::move(ticketNo),
                       .createdAt = createdAt,
                       .nationality = nationality,
                       .paymentMethod = paymentMethod,
                       .ticketType = std::move(ticketType),
                       .status = status,
                       .ticketTotal = total });
}

DayReportRows::DayReportRows()
    : d(new Data)
{
}

DayReportRows::DayReportRows(std::initializer_list<DayReport> rows)
    : DayReportRows()
{
    for (const DayReport &row : rows)
        append(row);
}

DayReport DayReportRows::at(qsizetype i) const
{
    const Order &o = order(i);
    return DayReport({ .ticketNo = ticketNo(i),
                       .createdAt = createdAt(i),
                       .nationality = d->words[o.nationality],
                       .paymentMethod = d->words[o.paymentMethod],
                       .ticketType = ticketType(i),
                       .status = d->words[o.status],
                       .ticketTotal = ticketTotal(i) });
}

QString DayReportRows::ticketNo(qsizetype i) const
{
    const Ticket &t = ticket(i);
    return QString::fromUtf8(d->text.constData() + t.number, t.numberSize);
}

QString DayReportRows::createdAt(qsizetype i) const
{
    const Order &o = order(i);
    return QString::fromUtf8(d->text.constData() + o.createdAt, o.createdAtSize);
}

namespace {

// The places of the result columns in day_report::sources, as the rows hold them.
enum Source : int {
    kNumber = day_report::sourceNamed("tm_ticket_no"),
    kCreatedAt = day_report::sourceNamed("om_created_at"),
    kNationality = day_report::sourceNamed("om_nationality"),
    kPaymentMethod = day_report::sourceNamed("om_payment_method"),
    kType = day_report::sourceNamed("tm_type"),
    kStatus = day_report::sourceNamed("om_status"),
    kTotal = day_report::sourceNamed("tm_total_fee"),
};

} // namespace

QString DayReport::text(int source) const
{
    switch (source) {
    case kNumber:
        return ticketNo;
    case kCreatedAt:
        return createdAt();
    case kNationality:
        return nationality();
    case kPaymentMethod:
        return paymentMethod();
    case kType:
        return ticketType;
    case kStatus:
        return status();
    case kTotal:
        return QString::number(ticketTotal);
    }
    return QString();
}

double DayReport::number(int source) const
{
    return source == kTotal ? ticketTotal : 0.0;
}

QString DayReportRows::text(qsizetype i, int source) const
{
    switch (source) {
    case kNumber:
        return ticketNo(i);
    case kCreatedAt:
        return createdAt(i);
    case kNationality:
        return nationality(i);
    case kPaymentMethod:
        return paymentMethod(i);
    case kType:
        return ticketType(i);
    case kStatus:
        return status(i);
    case kTotal:
        return QString::number(ticketTotal(i));
    }
    return QString();
}

double DayReportRows::number(qsizetype i, int source) const
{
    return source == kTotal ? ticketTotal(i) : 0.0;
}

void DayReportRows::append(const DayReport &row)
{
    append(RowBytes { .number = row.ticketNo.toUtf8(),
                      .createdAt = row.createdAt().toUtf8(),
                      .nationality = row.nationality().toUtf8(),
                      .paymentMethod = row.paymentMethod().toUtf8(),
                      .type = row.ticketType.toUtf8(),
                      .status = row.status().toUtf8(),
                      .total = row.ticketTotal });
}

void DayReportRows::appendRow(const RowValues &row)
{
    // The store's own bytes where the row gives them; otherwise the checked text (which refuses a
    // NULL or a value of another type, naming its column). Read in the column order, so a bad
    // row names the same column as a record would.
    QByteArray spare[6];
    int used = 0;
    const auto bytes = [&](const char *column) -> QByteArrayView {
        if (const std::optional<QByteArrayView> utf8 = row.utf8IfText(column))
            return *utf8;
        QByteArray &kept = spare[used++];
        kept = row_fields::text(row, column).toUtf8();
        return kept;
    };
    // Designated initialisers run in order: the columns are read in the order above.
    append(RowBytes { .number = bytes(columns[kNumber]),
                      .createdAt = bytes(columns[kCreatedAt]),
                      .nationality = bytes(columns[kNationality]),
                      .paymentMethod = bytes(columns[kPaymentMethod]),
                      .type = bytes(columns[kType]),
                      .status = bytes(columns[kStatus]),
                      .total = row_fields::real(row, columns[kTotal]) });
}

namespace {

// An order holds two or three tickets on a busy day; a larger one lets the list grow once. Room
// reserved and never written costs address space only: its pages are never touched.
constexpr qsizetype kTicketsPerOrder = 4;

} // namespace

void DayReportRows::reserve(qsizetype orders)
{
    if (orders <= 0)
        return;
    Data &data = *d;
    data.orders.reserve(size_t(orders));
    data.tickets.reserve(size_t(orders * kTicketsPerOrder));
    data.reservedOrders = orders;
}

quint32 DayReportRows::keep(QByteArrayView bytes)
{
    // Offsets are 32 bits: a day report of 4 GiB of text is refused rather than misread.
    if (d->text.size() + bytes.size() > qsizetype(std::numeric_limits<quint32>::max()))
        throw RowFormatError("the day report is too large to hold");
    const auto at = quint32(d->text.size());
    d->text.append(bytes);
    return at;
}

quint32 DayReportRows::word(QByteArrayView bytes, quint32 likely)
{
    Data &data = *d;
    if (likely < quint32(data.wordBytes.size()) && data.wordBytes[likely] == bytes)
        return likely;
    // A handful of words is looked through; a store with many more is looked up by hash.
    constexpr qsizetype few = 16;
    if (data.wordBytes.size() <= few) {
        for (qsizetype i = 0; i < data.wordBytes.size(); ++i)
            if (data.wordBytes[i] == bytes)
                return quint32(i);
    }
    const QByteArray key = bytes.toByteArray();
    const auto found = data.wordIndex.constFind(key);
    if (found != data.wordIndex.constEnd())
        return *found;
    const auto index = quint32(data.words.size());
    data.words.append(QString::fromUtf8(bytes));
    data.wordBytes.append(key);
    data.wordIndex.insert(key, index);
    return index;
}

void DayReportRows::append(const RowBytes &row)
{
    const auto &[number, createdAt, nationality, paymentMethod, type, status, total] = row;
    Data &data = *d;
    // The tickets of an order come one after another: each shares the order part of the one
    // before when it shows the same.
    const Order *last = data.orders.empty() ? nullptr : &data.orders.back();
    constexpr quint32 none = std::numeric_limits<quint32>::max();
    const quint32 nat = word(nationality, last ? last->nationality : none);
    const quint32 pay = word(paymentMethod, last ? last->paymentMethod : none);
    const quint32 stat = word(status, last ? last->status : none);
    const bool sameOrder = last && last->nationality == nat && last->paymentMethod == pay
        && last->status == stat
        && QByteArrayView(data.text.constData() + last->createdAt, last->createdAtSize)
            == createdAt;
    if (data.reservedOrders > 0 && data.tickets.empty()) {
        // The texts of the rows to come are about as long as the first row's.
        data.text.reserve(data.text.size()
                          + data.reservedOrders
                              * (createdAt.size() + kTicketsPerOrder * number.size()));
        data.reservedOrders = 0;
    }
    if (!sameOrder) {
        const quint32 at = keep(createdAt);
        data.orders.push_back({ at, quint32(createdAt.size()), nat, pay, stat });
    }
    const quint32 typeWord = word(type, data.tickets.empty() ? none : data.tickets.back().type);
    const quint32 numberAt = keep(number);
    data.tickets.push_back(
        { numberAt, quint32(number.size()), typeWord, quint32(data.orders.size() - 1), total });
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
    return { textOrEmpty(row, "adl_who"), textOrEmpty(row, "adl_login_at"),
             textOrEmpty(row, "adl_logout_at"), textOrEmpty(row, "adl_mode") };
}
