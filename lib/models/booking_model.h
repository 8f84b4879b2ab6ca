#pragma once

#include "models/rowValues.h"

#include <QString>
#include <QVariantMap>

#include <stdexcept>

// A stored row did not have the columns or types the sales screens rely on.
class RowFormatError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

namespace row_fields {
QString text(const QVariantMap &row, const char *column);
qint64 integer(const QVariantMap &row, const char *column);
double real(const QVariantMap &row, const char *column);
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

    static Monuments fromJson(const QVariantMap &row);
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

    static NtnlAmt fromJson(const QVariantMap &row);
};

// One ticket of an order (ticket_mstr) as the confirmation screen shows it.
struct TicketsList
{
    QString ticketNo;
    QString ticketType; // "ADULT" or "CHILD"
    QString createdAt;

    static QString typeFor(bool adult) { return adult ? QStringLiteral("ADULT") : QStringLiteral("CHILD"); }
    bool isAdult() const { return ticketType == typeFor(true); }

    static TicketsList fromJson(const QVariantMap &row);
};
