#pragma once

#include "models/booking_model.h"
#include "services/orderAmounts.h"

#include <QDateTime>
#include <QString>

// What one ticket shows, on the confirmation screen and on its printed page alike: the booking,
// the ticket's fees (AC for adult tickets only, the special charge never), its QR text and when
// it was sold.
struct TicketPage
{
    QString monumentName;
    QString visitorType;
    QString ticketType;
    QString ticketNo;
    QString qrText;
    TicketFees fees;
    QDateTime soldAt; // invalid when the stored time does not read
    QString soldAtText; // the stored time as it stands
    QDateTime printedAt; // set for a page that goes to the printer

    double total() const { return fees.total(); }
    // "dd/MM/yyyy HH:mm" of the sale, or the stored text when it does not read as a time.
    QString visitDateText() const;

    static TicketPage of(const NtnlAmt &fee, qint64 monumentCode, const QString &monumentName,
                         const TicketsList &ticket, const QString &visitorType,
                         const QDateTime &printedAt = {});
};
