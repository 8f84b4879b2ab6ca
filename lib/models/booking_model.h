#pragma once

#include "models/rowValues.h"

#include <QString>
#include <stdexcept>

// A stored row did not have the columns or types the sales screens rely on.
class RowFormatError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

namespace row_fields {
QString text(const RowValues &row, const char *column);
qint64 integer(const RowValues &row, const char *column);
double real(const RowValues &row, const char *column);
} // namespace row_fields

// One monument assigned to the signed-in operator (monuments_dtls).
struct Monuments
{
    QString monumentCode; // digits
    QString monumentName;
    QString monumentType;

    static Monuments fromValues(const RowValues &row);
};

// The fees of one monument for one visitor category (fees_mstr).
struct NtnlAmt
{
    QString nationality;
    qint64 nationalityCode = 0;
    qint64 adultAmount = 0;
    qint64 childAmount = 0;
    double museumCharge = 0;
    double ldaCharge = 0;
    double additionalCharge = 0;
    double splCharge = 0;

    static NtnlAmt fromValues(const RowValues &row);
};

// One ticket of an order (ticket_mstr) as the confirmation screen shows it.
struct TicketsList
{
    QString ticketNo;
    QString ticketType; // "ADULT" or "CHILD"
    QString createdAt;

    static QString typeFor(bool adult)
    {
        return adult ? QStringLiteral("ADULT") : QStringLiteral("CHILD");
    }
    bool isAdult() const { return ticketType == typeFor(true); }

    static TicketsList fromValues(const RowValues &row);
};

// What an order comes to: the base fees, each charge over all its tickets, and the order's total.
struct OrderTotals
{
    qint64 baseAmount = 0;
    double msmTotal = 0;
    double acTotal = 0;
    double ldaTotal = 0;
    double splTotal = 0;
    double orderTotal = 0;
};

// An order as "Proceed" writes it; the monument's code and type are read from the store by name.
struct NewOrder
{
    QString orderNo {};
    QString userName {};
    QString counterName {};
    QString monumentName {};
    QString visitorType {}; // the nationality's name
    qint64 nationalityCode = 0;
    QString paymentMethod {};
    qint64 adults = 0;
    qint64 children = 0;
    OrderTotals totals {};
};

// One ticket of an order as "Proceed" writes it.
struct NewTicket
{
    QString orderNo {};
    QString ticketNo {};
    QString ticketType {}; // "ADULT" or "CHILD"
    qint64 basePrice = 0;
    double acFee = 0;
    double ldaFee = 0;
    double msmFee = 0;
    double splFee = 0;
    double total = 0;
};
