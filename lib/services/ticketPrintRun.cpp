/*
 * Takes one order through session check, printing and the question whether the tickets came out,
 * and ends with the order marked printed, cancelled or left as it was. After each wait on the
 * printer or the operator the run asks whether the screen is still shown before it reports a
 * result for it.
 */
#include "services/ticketPrintRun.h"

#include "services/activityLog.h"
#include "services/bookingService.h"
#include "services/sessionCheck.h"
#include "services/ticketPrinter.h"

namespace print_run {

QCoro::Task<End> run(PrintRunContext &context, PrintRunOrder order, QString module)
{
    const activity_log::Entry entry { QStringLiteral("Print Ticket"),
                                      QStringLiteral("Print Ticket") };
    const QString userName = order.session.userName;
    const QString orderNo = order.orderNo;
    bool expired = false;
    // The result says whether the check ran through, not what it found, so the finding travels in
    // expired.
    const bool checked = activity_log::logAndEnd(module, entry, userName, [&] {
        if (!isSessionValid(order.session)) {
            expired = true;
            context.sessionExpired();
        }
    });
    if (expired)
        co_return End::SessionExpired;
    if (!checked)
        co_return End::Stay;

    QCoro::Task<bool> printing = TicketPrinter::printTicket(
        order.fee, order.monumentCode, order.monumentName, order.tickets, order.visitorType);
    const bool printed = co_await std::move(printing);
    if (!context.stillShown())
        co_return End::ScreenGone;
    // A print the operator cancelled, or one that failed (logged), asks nothing.
    if (!printed)
        co_return End::Done;

    // Holds its own copies of the order number and user name, because the screen may call it
    // several times while the question is open.
    const std::function<bool()> confirm = [orderNo, userName] {
        // A failed mark keeps the question open.
        return activity_log::storeDone([&] { confirmPrinted(orderNo, userName); });
    };
    QCoro::Task<bool> asking = context.askWhetherPrinted(confirm);
    if (co_await std::move(asking))
        co_return context.stillShown() ? End::Done : End::ScreenGone;
    QCoro::Task<QString> reasoning = context.askCancellationReason();
    const QString reason = co_await std::move(reasoning);
    // The cancellation is written before stillShown() is asked, so a screen that leaves while the
    // reason is awaited does not stop the write.
    const bool cancelled = activity_log::logAndEnd(
        module, entry, userName, [&] { cancelTicket(orderNo, userName, reason); });
    if (!context.stillShown())
        co_return End::ScreenGone;
    co_return cancelled ? End::Done : End::Stay;
}

} // namespace print_run
