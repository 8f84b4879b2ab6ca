/*
 * Turns stored rows into the monument, fee and ticket values, refusing a row as soon as one column
 * is absent, NULL or of another type. Each fromValues reads its columns through text, integer and
 * real, and these rely on required for the strict check and for an error that names the column. A
 * RowFormatError leaves fromValues before a value is returned, so callers get a complete value or
 * none.
 */
#include "models/booking_model.h"

namespace row_fields {

namespace {
    QVariant required(const RowValues &row, const char *column, QMetaType::Type type,
                      const char *kind)
    {
        const std::optional<QVariant> v = row.find(column);
        // The type ids must be equal and nothing is converted: a LongLong 25 read as a real is
        // refused, though QVariant could turn it into 25.0.
        if (!v || v->isNull() || v->typeId() != type)
            throw RowFormatError(std::string("column ") + column + " is not " + kind);
        return *v;
    }
} // namespace

QString text(const RowValues &row, const char *column)
{
    // The direct read skips the QVariant; when it yields nothing, required makes the decision and
    // throws with the column's name.
    if (const QString *t = row.textIfText(column))
        return *t;
    return required(row, column, QMetaType::QString, "a text").toString();
}

qint64 integer(const RowValues &row, const char *column)
{
    return required(row, column, QMetaType::LongLong, "an integer").toLongLong();
}

double real(const RowValues &row, const char *column)
{
    if (const std::optional<double> r = row.realIfReal(column))
        return *r;
    return required(row, column, QMetaType::Double, "a real").toDouble();
}

} // namespace row_fields

using namespace row_fields;

Monuments Monuments::fromValues(const RowValues &row)
{
    // A braced list is evaluated left to right, so the error names the first bad column in this
    // order.
    return { text(row, "md_mnmt_code"), text(row, "md_mnmt_name"), text(row, "md_mnmt_type") };
}

NtnlAmt NtnlAmt::fromValues(const RowValues &row)
{
    NtnlAmt n;
    n.nationality = text(row, "fm_nationality");
    n.nationalityCode = integer(row, "fm_nationality_code");
    n.adultAmount = integer(row, "fm_adult_amount");
    n.childAmount = integer(row, "fm_child_amount");
    n.museumCharge = real(row, "fm_museum_chrgs");
    n.ldaCharge = real(row, "fm_lda_chrgs");
    n.additionalCharge = real(row, "fm_ac_chrgs");
    n.splCharge = real(row, "fm_spl_chrgs");
    return n;
}

TicketsList TicketsList::fromValues(const RowValues &row)
{
    // The amounts are not kept, but a row whose amounts are not reals is not a ticket we wrote.
    text(row, "tm_om_order_no");
    for (const char *column :
         { "tm_zor_fee", "tm_ac_fee", "tm_lda_fee", "tm_msm_fee", "tm_spl_fee", "tm_total_fee" })
        real(row, column);
    return { text(row, "tm_ticket_no"), text(row, "tm_type"), text(row, "tm_created_at") };
}
