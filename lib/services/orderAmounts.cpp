/*
 * Turns a monument's fees and the visitor counts into the amounts of a sale. TicketFees::of picks
 * the fees of one ticket by adult or child, while OrderAmounts::of multiplies them out for the
 * order and fills the charge list that totalText later consults.
 */
#include "services/orderAmounts.h"

#include "utils/textFormats.h"

TicketFees TicketFees::of(const NtnlAmt &fee, bool adult)
{
    return { adult ? fee.adultAmount : fee.childAmount, fee.museumCharge,
             adult ? fee.additionalCharge : 0.0, fee.ldaCharge };
}

QString OrderAmounts::totalText() const
{
    // An empty charge list means the total equals the base amount, so the whole number can stand
    // without decimals.
    return charges.isEmpty() ? QString::number(baseAmount) : realText(orderTotal);
}

OrderAmounts OrderAmounts::of(const NtnlAmt &fee, int adults, int children)
{
    OrderAmounts a;
    a.baseAmount = adults * fee.adultAmount + children * fee.childAmount;
    a.msmTotal = adults * fee.museumCharge + children * fee.museumCharge;
    a.acTotal = adults * fee.additionalCharge;
    a.ldaTotal = adults * fee.ldaCharge + children * fee.ldaCharge;
    // The special charge is carried by adult tickets only, so the order's share is the adults'.
    // It is recorded, but neither the order total nor the visitor pays it.
    a.splTotal = adults * fee.splCharge;
    // For 2 adults at 40 and 1 child at 20, with museum 5, additional 10 and no LDA: 100 + 15 + 20
    // + 0 = 135.
    a.orderTotal = double(a.baseAmount) + a.msmTotal + a.acTotal + a.ldaTotal;
    a.adultTicketTotal = double(fee.adultAmount) + fee.museumCharge + fee.ldaCharge
        + fee.additionalCharge + fee.splCharge;
    a.childTicketTotal = double(fee.childAmount) + fee.museumCharge + fee.ldaCharge;
    const struct
    {
        const char *name;
        int visitors;
        double each;
        double total;
    } charges[] = { { "MSM Fee", adults + children, fee.museumCharge, a.msmTotal },
                    { "AC Fee", adults, fee.additionalCharge, a.acTotal },
                    { "LDA Fee", adults + children, fee.ldaCharge, a.ldaTotal } };
    for (const auto &c : charges)
        if (c.total != 0)
            a.charges.append({ QString::fromLatin1(c.name), c.visitors, c.each, c.total });
    return a;
}
