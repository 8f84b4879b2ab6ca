/*
 * Turns a row struct into one INSERT and writes it through DatabaseService. Each row function
 * starts an Insert for its table, adds column and value pairs in turn, then calls write(), which
 * builds the SQL from what was collected. Fields held as optionals are dropped when unset, while
 * plain fields are written with whatever they hold. The unsent-order helpers build on these row
 * functions, an order row first and then its tickets.
 */
#include "testing/storeRows.h"

#include "services/databaseServices.h"

#include <QStringList>
#include <QVariantList>

namespace store_rows {

namespace {

    // One INSERT of the columns added; the columns it does not name stay NULL.
    class Insert
    {
    public:
        explicit Insert(const char *table)
            : m_table(QString::fromLatin1(table))
        {
        }

        template <typename T> void add(const char *column, const T &value)
        {
            // Name and value are appended together, so both lists stay equally long and the n-th
            // placeholder is bound to the n-th column.
            m_columns << QString::fromLatin1(column);
            m_values << QVariant::fromValue(value);
        }
        // Chosen over the plain overload for optionals because it is the more specialised
        // template. A set value is unwrapped and passed to the plain one; an unset one leaves both
        // lists as they were.
        template <typename T> void add(const char *column, const std::optional<T> &value)
        {
            if (value)
                add(column, *value);
        }

        void write() const
        {
            // One question mark per column: three columns give "?, ?, ?".
            const QString placeholders
                = QStringList(m_columns.size(), QStringLiteral("?")).join(", ");
            // A row with nothing set has no column list to write, so it takes the DEFAULT VALUES
            // form. Table and column names are put into the SQL text itself and only values are
            // bound, so names have to be literals from this code.
            const QString sql = m_columns.isEmpty()
                ? QStringLiteral("INSERT INTO %1 DEFAULT VALUES").arg(m_table)
                : QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                      .arg(m_table, m_columns.join(", "), placeholders);
            DatabaseService::instance().write(sql, m_values);
        }

    private:
        QString m_table;
        QStringList m_columns;
        QVariantList m_values;
    };

} // namespace

void addMonument(const Monument &row)
{
    Insert insert("monuments_dtls");
    insert.add("md_mnmt_name", row.name);
    insert.add("md_mnmt_code", row.code);
    insert.add("md_mnmt_type", row.type);
    insert.add("md_ua_user_name", row.userName);
    insert.write();
}

void addFee(const Fee &row)
{
    Insert insert("fees_mstr");
    insert.add("fm_nationality", row.nationality);
    insert.add("fm_nationality_code", row.nationalityCode);
    insert.add("fm_child_amount", row.childAmount);
    insert.add("fm_adult_amount", row.adultAmount);
    insert.add("fm_lda_chrgs", row.ldaCharge);
    insert.add("fm_museum_chrgs", row.museumCharge);
    insert.add("fm_ac_chrgs", row.acCharge);
    insert.add("fm_spl_chrgs", row.splCharge);
    insert.add("fm_mnmt_code", row.monumentCode);
    insert.write();
}

void addOrder(const Order &row)
{
    Insert insert("order_mstr");
    insert.add("om_order_no", row.orderNo);
    insert.add("om_userid", row.userId);
    insert.add("om_counter_name", row.counterName);
    insert.add("om_mnmt_code", row.monumentCode);
    insert.add("om_mnmt_type", row.monumentType);
    insert.add("om_booked_date", row.bookedDate);
    insert.add("om_nationality", row.nationality);
    insert.add("om_nationality_code", row.nationalityCode);
    insert.add("om_email", row.email);
    insert.add("om_adult_count", row.adultCount);
    insert.add("om_child_count", row.childCount);
    insert.add("om_zor_amt", row.zorAmount);
    insert.add("om_msm_fee", row.msmFee);
    insert.add("om_ac_fee", row.acFee);
    insert.add("om_lda_fee", row.ldaFee);
    insert.add("om_spl_fee", row.splFee);
    insert.add("om_amount", row.amount);
    insert.add("om_payment_method", row.paymentMethod);
    insert.add("om_status", row.status);
    insert.add("om_cancellation_reason", row.cancellationReason);
    insert.add("om_sync_status", row.syncStatus);
    insert.add("om_created_by", row.createdBy);
    insert.add("om_created_at", row.createdAt);
    insert.add("om_updated_by", row.updatedBy);
    insert.add("om_updated_at", row.updatedAt);
    insert.write();
}

void addTicket(const Ticket &row)
{
    Insert insert("ticket_mstr");
    insert.add("tm_ticket_no", row.ticketNo);
    insert.add("tm_type", row.type);
    insert.add("tm_zor_fee", row.zorFee);
    insert.add("tm_msm_fee", row.msmFee);
    insert.add("tm_spl_fee", row.splFee);
    insert.add("tm_lda_fee", row.ldaFee);
    insert.add("tm_ac_fee", row.acFee);
    insert.add("tm_total_fee", row.totalFee);
    insert.add("tm_booking_date", row.bookingDate);
    insert.add("tm_created_at", row.createdAt);
    insert.add("tm_created_by", row.createdBy);
    insert.add("tm_om_order_no", row.orderNo);
    insert.write();
}

void addUnsentOrder(const QString &no, int adults, int children, double amount,
                    const QString &status, const QString &day)
{
    // The order goes in before its tickets, which refer to it through `no`. Fields not named here,
    // such as the single fees, stay unset and so NULL.
    addOrder({ .orderNo = no,
               .userId = QStringLiteral("operator01"),
               .counterName = QStringLiteral("CNT01"),
               .monumentCode = QStringLiteral("1204"),
               .bookedDate = day,
               .nationality = QStringLiteral("Indian"),
               .nationalityCode = 101,
               .adultCount = adults,
               .childCount = children,
               .amount = amount,
               .paymentMethod = QStringLiteral("Cash"),
               .status = status,
               .syncStatus = QStringLiteral(""),
               .createdBy = QStringLiteral("System"),
               .createdAt = day + QStringLiteral(" 10:00:00.000") });
    // Numbering restarts for each kind: 2 adults and 1 child of order X give XA1, XA2 and XC1. A
    // count of zero adds no ticket.
    for (int i = 1; i <= adults; ++i)
        addTicket({ .ticketNo = no + QStringLiteral("A") + QString::number(i),
                    .type = QStringLiteral("ADULT"),
                    .orderNo = no });
    for (int i = 1; i <= children; ++i)
        addTicket({ .ticketNo = no + QStringLiteral("C") + QString::number(i),
                    .type = QStringLiteral("CHILD"),
                    .orderNo = no });
}

void addUnsentOrders(QChar prefix, int count, int adults, int children, double amount)
{
    // One transaction spans the loop, and nothing is committed until the last order and its
    // tickets have been written.
    DatabaseService::Transaction transaction(DatabaseService::instance());
    // The number is padded to 31 digits so that one prefix character makes 32: prefix K and 7 give
    // K, thirty zeros and 7.
    for (int i = 1; i <= count; ++i)
        addUnsentOrder(prefix + QStringLiteral("%1").arg(i, 31, 10, QLatin1Char('0')), adults,
                       children, amount);
    transaction.commit();
}

} // namespace store_rows
