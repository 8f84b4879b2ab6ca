/*
 * Keeps the choices of the booking form and turns them into a stored order with its tickets.
 * Choosing a monument loads its fees, and choosing a visitor type copies that type's prices into
 * the state. createOrder looks the fee and the monument up again from the chosen texts and writes
 * everything in one transaction. Loading and selling run inside logAndEnd, so a failure there
 * leaves a log row and no exception, whereas confirmPrinted and cancelTicket let failures through
 * to their caller.
 */
#include "services/bookingService.h"

#include "platform/clock.h"
#include "services/activityLog.h"
#include "services/databaseServices.h"
#include "utils/ZORUtility.h"
#include "utils/rangeValueFormatter.h"
#include "wire/visitorCategories.h"

using activity_log::logAndEnd;

namespace {
// Ignores case, and the first match wins. The result points into `fees`, so it must not be used
// after that list has changed.
const NtnlAmt *findFee(const QList<NtnlAmt> &fees, const QString &nationality)
{
    for (const NtnlAmt &fee : fees)
        if (fee.nationality.compare(nationality, Qt::CaseInsensitive) == 0)
            return &fee;
    return nullptr;
}
} // namespace

const QString &BookingState::logModule()
{
    static const QString module = QStringLiteral("HomePage");
    return module;
}

BookingState::BookingState(QString userName)
    : m_userName(std::move(userName))
{
}

const QStringList &BookingState::fallbackCategories()
{
    static const QStringList categories = [] {
        QStringList names;
        // The length is passed along with the data, so the names in the table need no terminating
        // null.
        for (const wire::VisitorCategory &category : wire::kVisitorCategories)
            names << QString::fromLatin1(category.name.data(), qsizetype(category.name.size()));
        return names;
    }();
    return categories;
}

void BookingState::fetchMonumentListFromDatabase()
{
    logAndEnd(logModule(),
              { QStringLiteral("Fetching Monuments List"), QStringLiteral("Monument") }, m_userName,
              [&] {
                  m_monuments = DatabaseService::instance().getMonumentData(m_userName);
                  // A single monument is chosen at once, since there is nothing to pick. The fee
                  // load has its own logAndEnd, so the name is set even when that load fails.
                  if (m_monuments.size() == 1) {
                      fetchNtnlAmtList(m_monuments.first().monumentCode);
                      monumentText = m_monuments.first().monumentName;
                  }
              });
}

void BookingState::fetchNtnlAmtList(const QString &monumentCode)
{
    logAndEnd(
        logModule(), { QStringLiteral("Fetching NTNL Amount"), QStringLiteral("NTNL Amount") },
        m_userName, [&] {
            // Nothing in the state changes until this query has succeeded, so a failed load leaves
            // the former fees, type and prices together as they were.
            QList<NtnlAmt> fees
                = DatabaseService::instance().getAllFeesDataOfParticularMonument(monumentCode);
            // The first "indian" fee, in whatever case, is chosen in advance. Without one the type
            // becomes empty and both prices 0, so no price of the former monument stays behind.
            const NtnlAmt *preferred = nullptr;
            for (const NtnlAmt &fee : fees)
                if (!preferred && fee.nationality.toLower() == QLatin1String("indian"))
                    preferred = &fee;
            visitorTypeText = preferred ? preferred->nationality : QString();
            m_adultPrice = preferred ? preferred->adultAmount : 0;
            m_childPrice = preferred ? preferred->childAmount : 0;
            // Moved last, once nothing more is read through `preferred`, which points into `fees`.
            m_fees = std::move(fees);
        });
}

void BookingState::chooseMonument(const QString &monumentName)
{
    for (const Monuments &monument : std::as_const(m_monuments)) {
        if (monument.monumentName == monumentName) {
            fetchNtnlAmtList(monument.monumentCode);
            break;
        }
    }
    // Set even when the name is not in the list. The fees then stay as they were, and writeOrder
    // refuses the sale.
    monumentText = monumentName;
}

void BookingState::onVisitorTypeChangeHandler(const QString &visitorType)
{
    logAndEnd(logModule(),
              { QStringLiteral("Visitor Type change handler"), QStringLiteral("Visitor Type") },
              m_userName, [&] {
                  const NtnlAmt *fee = findFee(m_fees, visitorType);
                  // Takes the fee's own spelling and not the caller's. A type without a fee clears
                  // the text and both prices, so an old price never stands beside a new type.
                  visitorTypeText = fee ? fee->nationality : QString();
                  m_adultPrice = fee ? fee->adultAmount : 0;
                  m_childPrice = fee ? fee->childAmount : 0;
              });
}

void BookingState::resetHandler()
{
    logAndEnd(logModule(), { QStringLiteral("Reset handler"), QStringLiteral("Reset") }, m_userName,
              [&] {
                  m_fees.clear();
                  m_adultPrice = 0;
                  m_childPrice = 0;
                  monumentText.clear();
                  visitorTypeText.clear();
                  adultsText = QStringLiteral("1");
                  childrenText = QStringLiteral("0");
              });
    // Runs after the clearing, so that a single monument and its fees are chosen again at once.
    fetchMonumentListFromDatabase();
}

// Text that is not a whole number, an empty field included, counts as the minimum. A number
// outside the range is returned as it is.
int BookingState::countOf(const QString &text, CountRange range)
{
    bool ok = false;
    const int n = text.toInt(&ok);
    return ok ? n : range.minimum;
}

// The limit is tested before the step, so it holds for steps of one: with a maximum of 10, "9"
// goes to "10" and "10" stays. An empty field with a minimum of 0 counts as 0, so a step up gives
// "1" and a step down leaves it empty.
QString BookingState::steppedCount(const QString &text, int delta, CountRange range)
{
    const int n = countOf(text, range);
    if ((delta > 0 && n < range.maximum) || (delta < 0 && n > range.minimum))
        return QString::number(n + delta);
    return text;
}

BookingState::TypedCount BookingState::typedCount(const QString &oldText, const QString &proposed,
                                                  CountRange range)
{
    // Text that the digit filter would alter is put back without a notice; the flag is kept for
    // numbers the range refuses.
    if (RangeValueFormatter::digitsOnly(oldText, proposed) != proposed)
        return { oldText };
    const QString kept
        = RangeValueFormatter(range.minimum, range.maximum).formatEditUpdate(oldText, proposed);
    bool ok = false;
    if (kept == proposed) {
        const int n = kept.toInt(&ok);
        return { ok ? QString::number(n) : kept }; // "07" becomes "7"; an emptied field stays so
    }
    // A number the range refuses leaves the count as it was, and the operator is told.
    return { oldText, true };
}

QString BookingState::rangeText(CountRange range)
{
    return QStringLiteral("%1-%2").arg(range.minimum).arg(range.maximum);
}

// Mends what typedCount lets through while typing: with a minimum of 1, "" becomes "1" and "3"
// stays "3". The range itself is not checked here.
QString BookingState::repairedCount(const QString &text, CountRange range)
{
    bool ok = false;
    text.toInt(&ok);
    return ok ? text : QString::number(range.minimum);
}

QStringList BookingState::visitorTypeOptions(bool desktop) const
{
    // While no fees are loaded, a name picked from the fallback list has no fee to match, so
    // onVisitorTypeChangeHandler clears the choice again.
    if (m_fees.isEmpty())
        return desktop ? fallbackCategories() : QStringList();
    QStringList names;
    for (const NtnlAmt &fee : m_fees)
        names.append(fee.nationality);
    return names;
}

NtnlAmt BookingState::chosenFee() const
{
    if (const NtnlAmt *fee = findFee(m_fees, visitorTypeText))
        return *fee;
    // Only the two prices are filled in; the codes and extra charges keep the defaults of NtnlAmt.
    // As the result is a copy, it outlasts a reload of the fees.
    NtnlAmt prices;
    prices.adultAmount = m_adultPrice;
    prices.childAmount = m_childPrice;
    return prices;
}

namespace {

// The order and its tickets, in one transaction; any failure is passed on.
CreatedOrder writeOrder(const BookingState &booking, const QString &counterName)
{
    // The fee, the monument and its number are all checked before the transaction opens, so a
    // booking refused here has written nothing.
    const NtnlAmt *fee = findFee(booking.feeList(), booking.visitorTypeText);
    if (!fee)
        throw std::runtime_error("No fees for visitor type "
                                 + booking.visitorTypeText.toStdString());
    const int adults = booking.adults();
    const int children = booking.children();

    const Monuments *monument = nullptr;
    // The first monument of that name wins, as in chooseMonument, so the code used here belongs to
    // the monument whose fees were asked for.
    for (const Monuments &m : booking.monumentList())
        if (!monument && m.monumentName == booking.monumentText)
            monument = &m;
    if (!monument)
        throw std::runtime_error("Monument not in the list: " + booking.monumentText.toStdString());
    bool isNumber = false;
    // Ticket numbers take the code as a number: "007" becomes 7, while "12A" stops the sale.
    const qint64 monumentNumber = monument->monumentCode.toLongLong(&isNumber);
    if (!isNumber)
        throw std::runtime_error("Monument code is not a number: "
                                 + monument->monumentCode.toStdString());

    const QString orderNo = ZORUtility::getOrderNo();
    // The order row and the ticket rows draw their totals from this one value, so they rest on the
    // same calculation.
    const OrderAmounts a = OrderAmounts::of(*fee, adults, children);

    DatabaseService &db = DatabaseService::instance();
    // The order and its tickets land together or not at all.
    DatabaseService::Transaction transaction(db);
    db.insertOrderDetails({ .orderNo = orderNo,
                            .userName = booking.userName(),
                            .counterName = counterName,
                            .monumentName = booking.monumentText,
                            .visitorType = booking.visitorTypeText,
                            .nationalityCode = fee->nationalityCode,
                            .paymentMethod = booking.paymentMethodText,
                            .adults = adults,
                            .children = children,
                            .totals = a });
    // Positions start at 1 for each kind: two adults and one child give adult 1, adult 2 and child
    // 1. Each ticket gets its own random string. The extra charges are the same for both kinds;
    // only base price and total differ.
    auto writeTickets = [&](bool adult, int count) {
        for (int position = 1; position <= count; ++position) {
            const QString ticketNo
                = ZORUtility::ticketNo(ZORUtility::generateRandomString(), adult, position,
                                       Clock::current().nowLocal(), counterName, monumentNumber);
            db.insertTicketDetails({ .orderNo = orderNo,
                                     .ticketNo = ticketNo,
                                     .ticketType = TicketsList::typeFor(adult),
                                     .basePrice = adult ? fee->adultAmount : fee->childAmount,
                                     .acFee = fee->additionalCharge,
                                     .ldaFee = fee->ldaCharge,
                                     .msmFee = fee->museumCharge,
                                     .splFee = fee->splCharge,
                                     .total = adult ? a.adultTicketTotal : a.childTicketTotal });
        }
    };
    writeTickets(true, adults);
    writeTickets(false, children);
    transaction.commit();
    // The fee is copied because `fee` points into the booking's list, which resetHandler clears.
    return CreatedOrder { orderNo, *fee, monumentNumber };
}

} // namespace

// Failures other than an unwritable store give None, so None does not mean success: callers of
// createOrder must test whether an order came back.
SaleRefusal refusalOf(const std::exception &failure)
{
    return storeCannotBeWritten(failure) ? SaleRefusal::StoreCannotBeWritten : SaleRefusal::None;
}

std::optional<QString> refusalMessage(SaleRefusal refusal)
{
    if (refusal == SaleRefusal::StoreCannotBeWritten)
        return QStringLiteral("Something went wrong!");
    return std::nullopt;
}

std::optional<CreatedOrder> createOrder(const BookingState &booking, const QString &counterName,
                                        SaleRefusal *refusal)
{
    std::optional<CreatedOrder> created;
    // Cleared first, so that a refusal from an earlier sale does not survive into this one.
    if (refusal)
        *refusal = SaleRefusal::None;
    logAndEnd(
        BookingState::logModule(),
        { QStringLiteral("Proceed Click handler Function."), QStringLiteral("Proceed Click") },
        booking.userName(), [&] {
            // The kind of failure has to be read here, because logAndEnd ends the exception and
            // reports only true or false. It is thrown again so that logAndEnd still writes its
            // row, and `created` stays empty.
            try {
                created = writeOrder(booking, counterName);
            } catch (const std::exception &e) {
                if (refusal)
                    *refusal = refusalOf(e);
                throw;
            }
        });
    return created;
}

// There is no logAndEnd around this update: a failure reaches the caller, who must not take the
// order as marked printed.
void confirmPrinted(const QString &orderNo, const QString &userName)
{
    DatabaseService::instance().updateTicketStatus(orderNo, QStringLiteral("PRINTED"), userName);
}

void cancelTicket(const QString &orderNo, const QString &userName, const QString &reason)
{
    // Passes the reason along with the status; as in confirmPrinted, a failure is left to the
    // caller.
    DatabaseService::instance().updateTicketStatus(orderNo, QStringLiteral("CANCELLED"), userName,
                                                   reason);
}
