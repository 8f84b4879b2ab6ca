#pragma once

#include "models/booking_model.h"

#include <QList>
#include <QString>

// The one rule for what a sale costs. The booking summary, the order and its ticket rows, the
// confirmation cards, the printed tickets and (through the stored order total) the sign-out
// reconciliation all read their amounts from here, so the amount on screen is the amount charged.

// What one ticket costs the visitor: its base price and the charges of its kind (the additional
// charge for adults only). The special charge is not collected, so it is not part of the total.
struct TicketFees
{
    qint64 base = 0;
    double msm = 0;
    double ac = 0;
    double lda = 0;

    double total() const { return double(base) + msm + ac + lda; }

    static TicketFees of(const NtnlAmt &fee, bool adult);
};

// The order and tickets a "Proceed" writes.
struct OrderAmounts : OrderTotals
{
    // The ticket rows' stored totals: an adult's includes the special charge.
    double adultTicketTotal = 0;
    double childTicketTotal = 0;

    // One charge of the order that is not 0, as the booking summary lists it.
    struct Charge
    {
        QString name; // "MSM Fee", "AC Fee", "LDA Fee"
        int visitors = 0; // how many tickets carry it
        double each = 0;
        double total = 0;
    };
    // The collected charges that are not 0, in the tickets' order (MSM, AC, LDA). Empty when
    // the order total is the base amount alone.
    QList<Charge> charges;

    // "120" while the order is base prices alone, else the order total as a real ("135.0").
    QString totalText() const;

    static OrderAmounts of(const NtnlAmt &fee, int adults, int children);
};
