#pragma once

#include "models/booking_model.h"
#include "services/orderAmounts.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

// The counts a booking accepts for one kind of visitor.
struct CountRange
{
    int minimum = 0;
    int maximum = 0;
};

// What the booking form holds and decides, without a window: the operator's monuments, the
// fees of the chosen one, the chosen category, counts and payment, and the amounts due.
// Each handler logs its own failure (module "HomePage", the operator as who) and keeps the
// previous state.
class BookingState
{
public:
    explicit BookingState(QString userName);

    // The activity log's module for the booking form and its screen.
    static const QString &logModule();

    void fetchMonumentListFromDatabase();
    void fetchNtnlAmtList(const QString &monumentCode);
    void chooseMonument(const QString &monumentName);
    void onVisitorTypeChangeHandler(const QString &visitorType);
    void resetHandler();

    const QString &userName() const { return m_userName; }
    const QList<Monuments> &monumentList() const { return m_monuments; }
    const QList<NtnlAmt> &feeList() const { return m_fees; }
    qint64 adultPrice() const { return m_adultPrice; }
    qint64 childPrice() const { return m_childPrice; }

    QString monumentText;
    QString visitorTypeText;
    QString adultsText = QStringLiteral("1");
    QString childrenText = QStringLiteral("0");
    QString paymentMethodText = QStringLiteral("Cash");

    // 1-50 adults and 0-10 children.
    static constexpr CountRange adultRange { 1, 50 };
    static constexpr CountRange childRange { 0, 10 };
    // A count's text as a number; its range's minimum when the text is not a number.
    static int countOf(const QString &text, CountRange range);
    // The text after one step of `delta` (+1 or -1) within `range`; at an end it stays as it is.
    static QString steppedCount(const QString &text, int delta, CountRange range);
    // What a count field keeps of what the operator typed: anything but digits, or a number past
    // an end of the range, leaves the old text; past the range the operator must be told (a group
    // larger than a booking takes would otherwise be undercharged unnoticed).
    struct TypedCount
    {
        QString text;
        bool pastLimit = false;
    };
    static TypedCount typedCount(const QString &oldText, const QString &proposed, CountRange range);
    // The range as a count field says it: "1-50".
    static QString rangeText(CountRange range);
    // A tap outside the counts repairs a count that is not a number to its range's minimum.
    static QString repairedCount(const QString &text, CountRange range);

    // Counts as the amounts read them: adults 1 and children 0 when the text is not a number.
    int adults() const { return countOf(adultsText, adultRange); }
    int children() const { return countOf(childrenText, childRange); }
    qint64 adultLineAmount() const { return adults() * m_adultPrice; }
    qint64 childLineAmount() const { return children() * m_childPrice; }
    // The fee row of the chosen category; without one, a row of the form's prices and no charges.
    NtnlAmt chosenFee() const;
    // What "Proceed" would store for the form as it stands: the summary shows these.
    OrderAmounts amounts() const { return OrderAmounts::of(chosenFee(), adults(), children()); }

    // Category, counts, payment and proceeding wait for a monument.
    bool formEnabled() const { return !monumentText.isEmpty(); }
    // The categories offered: the fee rows' names; on the desktop form the four fixed ones when
    // the monument has no fee rows.
    QStringList visitorTypeOptions(bool desktop) const;

    static const QStringList &fallbackCategories();

private:
    QString m_userName;
    QList<Monuments> m_monuments;
    QList<NtnlAmt> m_fees;
    qint64 m_adultPrice = 0;
    qint64 m_childPrice = 0;
};

struct CreatedOrder
{
    QString orderNo;
    NtnlAmt fee;
    qint64 monumentCode = 0;
};

// Why a sale was refused, as far as the operator must know it.
enum class SaleRefusal {
    None, // the sale was made, or refused for a reason the operator cannot act on
    StoreCannotBeWritten, // the disk is full or failing, or the store read-only
};

// Writes the order and one ticket per visitor in one transaction. On any failure nothing is
// written, one "HomePage" row is logged (later, once the store takes writes again, when it cannot
// now), there is no result, and `refusal` (when given) says whether the store refused the write.
std::optional<CreatedOrder> createOrder(const BookingState &booking, const QString &counterName,
                                        SaleRefusal *refusal = nullptr);

// The refusal a failure of "Proceed" (the session check, the sale) amounts to.
SaleRefusal refusalOf(const std::exception &failure);

// What the booking screen says when "Proceed" is refused: a text for a red snack bar, or none
// where the sale's failure is left unsaid.
std::optional<QString> refusalMessage(SaleRefusal refusal);

// The operator confirmed that the order's tickets came out of the printer: it becomes "PRINTED".
// A failure is logged by the store and passed on.
void confirmPrinted(const QString &orderNo, const QString &userName);

// The printed tickets were not handed out: the order becomes "CANCELLED" with the operator's
// reason. A failure is logged by the store and passed on.
void cancelTicket(const QString &orderNo, const QString &userName, const QString &reason);
