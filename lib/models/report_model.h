#pragma once

#include "models/dayReportColumns.h"
#include "models/rowValues.h"

#include <QByteArray>
#include <QExplicitlySharedDataPointer>
#include <QHash>
#include <QList>
#include <QSharedData>
#include <QSharedDataPointer>
#include <QString>
#include <QStringList>
#include <initializer_list>
#include <iterator>
#include <vector>

// The rows the history and reports screens show. Required fields fail the whole read when
// NULL or of another type (RowFormatError); the others default to 0, 0.0 or "".

// One ticket of the day report, as a value handed out by DayReportRows (which holds a whole
// report compactly) or built by hand. Its columns are those of day_report::columns; the
// report's first ones are named here as well. What the tickets of one order show alike (its
// time, nationality, payment and status) is held once and shared between copies.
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

    // A ticket's row by name: DayReport({ .ticketNo = ..., .createdAt = ..., ... }); a column
    // not named here is empty.
    struct Fields
    {
        QString ticketNo;
        QString createdAt;
        QString nationality;
        QString paymentMethod;
        QString ticketType;
        QString status;
        double ticketTotal = 0;
    };
    explicit DayReport(Fields fields);

    const QString &createdAt() const { return m_order->createdAt; }
    const QString &nationality() const { return m_order->nationality; }
    const QString &paymentMethod() const { return m_order->paymentMethod; }
    const QString &status() const { return m_order->status; }
    // The value of result column `source` (a place in day_report::sources): its text, or its
    // number for a column held as one.
    QString text(int source) const;
    double number(int source) const;

private:
    friend class DayReportRows;
    QExplicitlySharedDataPointer<const Order> m_order;
    // The columns not named above, by their places.
    std::array<QString, day_report::sourceCount> m_texts;
    std::array<double, day_report::sourceCount> m_numbers {};
};

// The tickets of a day report, held compactly: a month holds some 225,000 of them. Each is held
// as day_report::columns says: its own texts (its number) and its order's (its time) sit in one
// block of UTF-8; what the tickets of one order show alike is held once per order, and each
// distinct word (nationality, payment, status, ticket type) once in all. A ticket is handed out
// as a DayReport when asked for; a table reads its cells straight from here. Copies share the
// rows.
class DayReportRows
{
public:
    DayReportRows();
    DayReportRows(std::initializer_list<DayReport> rows);

    qsizetype size() const { return qsizetype(d->tickets.size()); }
    bool isEmpty() const { return d->tickets.empty(); }
    DayReport at(qsizetype i) const;
    DayReport operator[](qsizetype i) const { return at(i); }

    // Ticket `i`'s value of result column `source` (a place in day_report::sources): its text,
    // or its number for a column held as one.
    QString text(qsizetype i, int source) const;
    double number(qsizetype i, int source) const;

    // The places of the report's first columns, read by name.
    static constexpr int kNumber = day_report::sourceNamed("tm_ticket_no");
    static constexpr int kCreatedAt = day_report::sourceNamed("om_created_at");
    static constexpr int kNationality = day_report::sourceNamed("om_nationality");
    static constexpr int kPaymentMethod = day_report::sourceNamed("om_payment_method");
    static constexpr int kType = day_report::sourceNamed("tm_type");
    static constexpr int kStatus = day_report::sourceNamed("om_status");
    static constexpr int kTotal = day_report::sourceNamed("tm_total_fee");

    QString ticketNo(qsizetype i) const { return text(i, kNumber); }
    const QString &ticketType(qsizetype i) const { return wordOf(i, kType); }
    double ticketTotal(qsizetype i) const { return number(i, kTotal); }
    QString createdAt(qsizetype i) const { return text(i, kCreatedAt); }
    const QString &nationality(qsizetype i) const { return wordOf(i, kNationality); }
    const QString &paymentMethod(qsizetype i) const { return wordOf(i, kPaymentMethod); }
    const QString &status(qsizetype i) const { return wordOf(i, kStatus); }
    // Tickets of equal order index show the same order part (the tickets of one order, read
    // one after another).
    qsizetype orderIndex(qsizetype i) const { return ticket(i).order; }

    // Room for the tickets of about `orders` orders, so a month's report is read without its
    // buffers growing by copies. A hint: more rows still fit, by growing.
    void reserve(qsizetype orders);

    void append(const DayReport &row);
    // The result columns a ticket's row is read from, in the order they are read (those of
    // day_report::columns, each once).
    static constexpr const auto &columns = day_report::sources;
    // Appends one result row holding those columns; a NULL or a value of another type is
    // refused (RowFormatError), naming the column.
    void appendRow(const RowValues &row);
    // One ticket's row as the store holds it (UTF-8 texts, all present), by the places of its
    // columns: a number for a column held as one, a text for the others. What appendRow reads,
    // for a reader that has the bytes at hand.
    struct RowBytes
    {
        std::array<QByteArrayView, day_report::sourceCount> text {};
        std::array<double, day_report::sourceCount> number {};
    };
    void append(const RowBytes &row);

    class const_iterator
    {
    public:
        using iterator_category = std::forward_iterator_tag;
        using value_type = DayReport;
        using difference_type = qsizetype;
        using pointer = void;
        using reference = DayReport;
        const_iterator(const DayReportRows *rows, qsizetype i)
            : m_rows(rows)
            , m_i(i)
        {
        }
        DayReport operator*() const { return m_rows->at(m_i); }
        const_iterator &operator++()
        {
            ++m_i;
            return *this;
        }
        bool operator==(const const_iterator &other) const { return m_i == other.m_i; }

    private:
        const DayReportRows *m_rows;
        qsizetype m_i;
    };
    const_iterator begin() const { return { this, 0 }; }
    const_iterator end() const { return { this, size() }; }

private:
    using Held = day_report::Held;
    struct Span // a text's offset in `text` and its size
    {
        quint32 at;
        quint32 size;
    };
    struct Ticket
    {
        std::array<double, day_report::heldCount(Held::TicketReal)> numbers;
        std::array<Span, day_report::heldCount(Held::TicketText)> texts;
        std::array<quint32, day_report::heldCount(Held::TicketWord)> words; // indexes in `words`
        quint32 order; // index in `orders`
    };
    struct Order
    {
        std::array<Span, day_report::heldCount(Held::OrderText)> texts;
        std::array<quint32, day_report::heldCount(Held::OrderWord)> words;
    };
    struct Data : QSharedData
    {
        QByteArray text;
        std::vector<Ticket> tickets;
        std::vector<Order> orders;
        QStringList words;
        QList<QByteArray> wordBytes;
        QHash<QByteArray, quint32> wordIndex;
        qsizetype reservedOrders = 0; // the text block is sized at the first row, from its sizes
    };

    const Ticket &ticket(qsizetype i) const { return d->tickets[size_t(i)]; }
    const Order &order(qsizetype i) const { return d->orders[ticket(i).order]; }
    // Ticket `i`'s word of result column `source`, one held as a word.
    const QString &wordOf(qsizetype i, int source) const;
    QString textAt(Span span) const;
    quint32 word(QByteArrayView bytes, quint32 likely);
    quint32 keep(QByteArrayView bytes);

    QSharedDataPointer<Data> d;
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
    static UserReport fromValues(const RowValues &row) { return { fromRow(row, "om_userid") }; }
};

struct CounterReport : OrderTotalsReport
{
    static CounterReport fromValues(const RowValues &row)
    {
        return { fromRow(row, "om_counter_name") };
    }
};

struct SyncReport
{
    QString counterName;
    qint64 total = 0;
    qint64 synced = 0;
    qint64 unsynced = 0;
    double percentage = 0;

    static SyncReport fromValues(const RowValues &row);
};

struct AuditLogs
{
    QString who;
    QString loginAt;
    QString logoutAt;
    QString mode;

    static AuditLogs fromValues(const RowValues &row);
};

// Made of implicitly shared texts and numbers: lists of them grow by moving their bytes.
Q_DECLARE_TYPEINFO(DayReport, Q_RELOCATABLE_TYPE);
Q_DECLARE_TYPEINFO(CashSummaryReport, Q_RELOCATABLE_TYPE);
Q_DECLARE_TYPEINFO(UserReport, Q_RELOCATABLE_TYPE);
Q_DECLARE_TYPEINFO(CounterReport, Q_RELOCATABLE_TYPE);
Q_DECLARE_TYPEINFO(SyncReport, Q_RELOCATABLE_TYPE);
Q_DECLARE_TYPEINFO(AuditLogs, Q_RELOCATABLE_TYPE);
