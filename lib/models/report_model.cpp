/*
 * Holds the day report's rows in a compact form and reads the rows of the summary, sync and audit
 * reports. A day report row is first gathered as UTF-8 views and numbers, then append splits it
 * into an order part, shared by neighbouring tickets that show the same, and a ticket part. Texts
 * lie in one byte buffer and are found by offset and size, and repeated words are held once and
 * found by index. Reading goes the other way: from ticket to order, then to the buffer or the word
 * list, with each result column's slot taken from the column list.
 */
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

// SUM over no rows is NULL in SQL, so a NULL counts as 0 here; a text is still refused.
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
    // The order's fields are kept apart from the ticket's own and are filled in before m_order
    // takes the object.
    auto *order = new Order;
    order->createdAt = std::move(fields.createdAt);
    order->nationality = std::move(fields.nationality);
    order->paymentMethod = std::move(fields.paymentMethod);
    order->status = std::move(fields.status);
    m_order = order;
}

QString DayReport::text(int source) const
{
    using R = DayReportRows;
    switch (source) {
    case R::kNumber:
        return ticketNo;
    case R::kCreatedAt:
        return createdAt();
    case R::kNationality:
        return nationality();
    case R::kPaymentMethod:
        return paymentMethod();
    case R::kType:
        return ticketType;
    case R::kStatus:
        return status();
    // A result column without a name of its own is found by its place in the column list; a place
    // outside the list gives a null text.
    default:
        return source >= 0 && source < day_report::sourceCount ? m_texts[size_t(source)]
                                                               : QString();
    }
}

double DayReport::number(int source) const
{
    if (source == DayReportRows::kTotal)
        return ticketTotal;
    return source >= 0 && source < day_report::sourceCount ? m_numbers[size_t(source)] : 0.0;
}

DayReportRows::DayReportRows()
    : d(new Data)
{
}

// Goes through append, so neighbouring rows of one order share their order part here as well.
DayReportRows::DayReportRows(std::initializer_list<DayReport> rows)
    : DayReportRows()
{
    for (const DayReport &row : rows)
        append(row);
}

namespace {

// Whether result column `source` is one DayReport names.
constexpr bool isNamed(int source)
{
    using R = DayReportRows;
    // This set must agree with the cases of DayReport::text and number and with the fields at()
    // fills. A column named here but not handled there would be read from an array slot that at()
    // has skipped.
    for (const int named : { R::kNumber, R::kCreatedAt, R::kNationality, R::kPaymentMethod,
                             R::kType, R::kStatus, R::kTotal })
        if (source == named)
            return true;
    return false;
}

} // namespace

// Builds a row that stands on its own, decoding its texts afresh, so reading single columns
// through text and number costs less than taking whole rows.
DayReport DayReportRows::at(qsizetype i) const
{
    DayReport r({ .ticketNo = ticketNo(i),
                  .createdAt = createdAt(i),
                  .nationality = nationality(i),
                  .paymentMethod = paymentMethod(i),
                  .ticketType = ticketType(i),
                  .status = status(i),
                  .ticketTotal = ticketTotal(i) });
    // The columns not named are held by their places.
    for (int s = 0; s < day_report::sourceCount; ++s) {
        if (isNamed(s))
            continue;
        if (day_report::sourceHeld[size_t(s)] == Held::TicketReal)
            r.m_numbers[size_t(s)] = number(i, s);
        else
            r.m_texts[size_t(s)] = text(i, s);
    }
    return r;
}

// `at` and `size` count UTF-8 bytes, not characters. The span is an offset because the buffer may
// move as it grows, which would leave a stored pointer dangling.
QString DayReportRows::textAt(Span span) const
{
    return QString::fromUtf8(d->text.constData() + span.at, span.size);
}

// `source` must be a column held as a word; the slot counts only columns held the same way.
// om_status is result column 5 but the third order word, so its slot is 2. The reference points
// into the word list, so don't keep it across an append.
const QString &DayReportRows::wordOf(qsizetype i, int source) const
{
    const auto slot = size_t(day_report::sourceSlot[size_t(source)]);
    if (day_report::sourceHeld[size_t(source)] == Held::OrderWord)
        return d->words[order(i).words[slot]];
    return d->words[ticket(i).words[slot]];
}

QString DayReportRows::text(qsizetype i, int source) const
{
    if (source < 0 || source >= day_report::sourceCount)
        return QString();
    const auto slot = size_t(day_report::sourceSlot[size_t(source)]);
    switch (day_report::sourceHeld[size_t(source)]) {
    case Held::TicketText:
        return textAt(ticket(i).texts[slot]);
    case Held::OrderText:
        return textAt(order(i).texts[slot]);
    case Held::TicketWord:
    case Held::OrderWord:
        return wordOf(i, source);
    // A number has no text form here; callers get it through number.
    case Held::TicketReal:
        break;
    }
    return QString();
}

double DayReportRows::number(qsizetype i, int source) const
{
    if (source < 0 || source >= day_report::sourceCount
        || day_report::sourceHeld[size_t(source)] != Held::TicketReal)
        return 0.0;
    return ticket(i).numbers[size_t(day_report::sourceSlot[size_t(source)])];
}

void DayReportRows::append(const DayReport &row)
{
    // Owns the encoded bytes that `bytes` only views, so it has to live until append returns.
    QByteArray utf8[day_report::sourceCount];
    RowBytes bytes;
    for (int s = 0; s < day_report::sourceCount; ++s) {
        if (day_report::sourceHeld[size_t(s)] == Held::TicketReal) {
            bytes.number[size_t(s)] = row.number(s);
        } else {
            utf8[s] = row.text(s).toUtf8();
            bytes.text[size_t(s)] = utf8[s];
        }
    }
    append(bytes);
}

void DayReportRows::appendRow(const RowValues &row)
{
    // The store's own bytes where the row gives them; otherwise the checked text (which refuses a
    // NULL or a value of another type, naming its column). Read in the column order, so a bad
    // row names the first bad column.
    QByteArray spare[day_report::sourceCount];
    // Nothing is stored until every column has been read, so a row refused for a bad column leaves
    // the report unchanged. The views borrow from `row` and `spare`, and both outlive the append
    // below.
    RowBytes bytes;
    for (int s = 0; s < day_report::sourceCount; ++s) {
        const char *column = columns[size_t(s)];
        if (day_report::sourceHeld[size_t(s)] == Held::TicketReal) {
            bytes.number[size_t(s)] = row_fields::real(row, column);
        } else if (const std::optional<QByteArrayView> utf8 = row.utf8IfText(column)) {
            bytes.text[size_t(s)] = *utf8;
        } else {
            spare[s] = row_fields::text(row, column).toUtf8();
            bytes.text[size_t(s)] = spare[s];
        }
    }
    append(bytes);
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
    // The length of the texts is unknown until a row arrives, so the buffer's reservation is left
    // to the first append.
    data.reservedOrders = orders;
}

quint32 DayReportRows::keep(QByteArrayView bytes)
{
    // Offsets are 32 bits: a day report of 4 GiB of text is refused rather than misread.
    if (d->text.size() + bytes.size() > qsizetype(std::numeric_limits<quint32>::max()))
        throw RowFormatError("the day report is too large to hold");
    // Taken before the bytes go in: with 10 bytes held, keeping 5 more returns 10 and leaves the
    // buffer at 15.
    const auto at = quint32(d->text.size());
    d->text.append(bytes);
    return at;
}

// Finds or adds a word and returns its index. It tries the caller's guess first, usually the word
// of the row before, which settles a run of equal values with one comparison.
quint32 DayReportRows::word(QByteArrayView bytes, quint32 likely)
{
    Data &data = *d;
    // The bound also rejects the `none` a first row passes, since that is the largest quint32.
    if (likely < quint32(data.wordBytes.size()) && data.wordBytes[likely] == bytes)
        return likely;
    // A handful of words is looked through; a store with many more is looked up by hash.
    constexpr qsizetype few = 16;
    // A word not found here still goes on to the hash lookup, which misses as well, and is then
    // added.
    if (data.wordBytes.size() <= few) {
        for (qsizetype i = 0; i < data.wordBytes.size(); ++i)
            if (data.wordBytes[i] == bytes)
                return quint32(i);
    }
    // A copy of its own, because the view's memory belongs to the caller and the key is kept.
    const QByteArray key = bytes.toByteArray();
    const auto found = data.wordIndex.constFind(key);
    if (found != data.wordIndex.constEnd())
        return *found;
    // words, wordBytes and wordIndex must grow together, since one index serves all three: with
    // three words held, the next gets index 3.
    const auto index = quint32(data.words.size());
    data.words.append(QString::fromUtf8(bytes));
    data.wordBytes.append(key);
    data.wordIndex.insert(key, index);
    return index;
}

// Adds one ticket in three passes over the result columns: compare with the last order, store the
// order's texts if it differs, then store the ticket. Comparing first means a repeated order adds
// no bytes to the buffer.
void DayReportRows::append(const RowBytes &row)
{
    Data &data = *d;
    // The tickets of an order come one after another: each shares the order part of the one
    // before when it shows the same.
    const Order *last = data.orders.empty() ? nullptr : &data.orders.back();
    // Both pointers go stale once their list grows: `last` is read only before orders.push_back,
    // and `lastTicket` only before tickets.push_back.
    const Ticket *lastTicket = data.tickets.empty() ? nullptr : &data.tickets.back();
    constexpr quint32 none = std::numeric_limits<quint32>::max();
    Order order {};
    bool sameOrder = last != nullptr;
    qsizetype orderBytes = 0, ticketBytes = 0;
    day_report::forEachSource([&](auto source) {
        constexpr int s = decltype(source)::value;
        constexpr Held held = day_report::sourceHeld[size_t(s)];
        constexpr auto slot = size_t(day_report::sourceSlot[size_t(s)]);
        const QByteArrayView bytes = row.text[size_t(s)];
        if constexpr (held == Held::OrderWord) {
            // The index is needed even when an earlier column already differed, as a new order
            // stores all its words.
            order.words[slot] = word(bytes, last ? last->words[slot] : none);
            // Comparing indexes is enough because equal words share one index. sameOrder starts
            // false without a last order, so `last` is not followed when null.
            sameOrder = sameOrder && last->words[slot] == order.words[slot];
        } else if constexpr (held == Held::OrderText) {
            orderBytes += bytes.size();
            // Two different orders in a row that agree in every order column also share one part,
            // which holds nothing that could tell them apart.
            sameOrder = sameOrder
                && QByteArrayView(data.text.constData() + last->texts[slot].at,
                                  last->texts[slot].size)
                    == bytes;
        } else if constexpr (held == Held::TicketText) {
            ticketBytes += bytes.size();
        }
    });
    // Runs for the first row only. With 500 orders reserved, 19 bytes of order text and 12 of
    // ticket text, it makes room for 500 * (19 + 4 * 12) = 33500 bytes.
    if (data.reservedOrders > 0 && data.tickets.empty()) {
        // The texts of the rows to come are about as long as the first row's.
        data.text.reserve(data.text.size()
                          + data.reservedOrders * (orderBytes + kTicketsPerOrder * ticketBytes));
        data.reservedOrders = 0;
    }
    if (!sameOrder) {
        day_report::forEachSource([&](auto source) {
            constexpr int s = decltype(source)::value;
            if constexpr (day_report::sourceHeld[size_t(s)] == Held::OrderText) {
                const QByteArrayView bytes = row.text[size_t(s)];
                // The size is stored beside the offset because the buffer has no separators
                // between texts.
                order.texts[size_t(day_report::sourceSlot[size_t(s)])]
                    = { keep(bytes), quint32(bytes.size()) };
            }
        });
        data.orders.push_back(order);
    }
    Ticket ticket {};
    day_report::forEachSource([&](auto source) {
        constexpr int s = decltype(source)::value;
        constexpr Held held = day_report::sourceHeld[size_t(s)];
        constexpr auto slot = size_t(day_report::sourceSlot[size_t(s)]);
        const QByteArrayView bytes = row.text[size_t(s)];
        if constexpr (held == Held::TicketWord)
            ticket.words[slot] = word(bytes, lastTicket ? lastTicket->words[slot] : none);
        else if constexpr (held == Held::TicketText)
            ticket.texts[slot] = { keep(bytes), quint32(bytes.size()) };
        else if constexpr (held == Held::TicketReal)
            ticket.numbers[slot] = row.number[size_t(s)];
    });
    // The last order is the right one either way: just pushed, or shared with the ticket before.
    // The list can't be empty here, since a first row always pushes its order.
    ticket.order = quint32(data.orders.size() - 1);
    data.tickets.push_back(ticket);
}

CashSummaryReport CashSummaryReport::fromValues(const RowValues &row)
{
    // The keys are the SQL expressions themselves, as the result columns are named, so they must
    // match the statement's spelling exactly.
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
    // The caller chooses which column names the group. It is read strictly, so a NULL name refuses
    // the row, while NULL sums become 0.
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
    // Taken from the row as it is, not worked out from the counts above.
    r.percentage = realOr0(row, "percentage");
    return r;
}

AuditLogs AuditLogs::fromValues(const RowValues &row)
{
    return { textOrEmpty(row, "adl_who"), textOrEmpty(row, "adl_login_at"),
             textOrEmpty(row, "adl_logout_at"), textOrEmpty(row, "adl_mode") };
}
