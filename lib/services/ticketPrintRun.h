#pragma once

#include "models/booking_model.h"
#include "models/sessionValues.h"

#include <QCoroTask>
#include <QList>
#include <QString>
#include <functional>

// What a print run asks of the screen it runs for. The screen may be gone between two steps (an
// ended session replaces it); the run then stops where it is.
class PrintRunContext
{
public:
    virtual ~PrintRunContext() = default;
    virtual bool stillShown() const = 0;
    // The session has run out: the screen says so and leaves for the sign-in.
    virtual void sessionExpired() = 0;
    // After printing: true for "Confirm Tickets", false for "Cancel Tickets". `confirm` marks the
    // order printed; while it reports a failure the question stays.
    virtual QCoro::Task<bool> askWhetherPrinted(std::function<bool()> confirm) = 0;
    // Why the printed tickets are cancelled.
    virtual QCoro::Task<QString> askCancellationReason() = 0;
};

// The order a print run prints.
struct PrintRunOrder
{
    SessionValues session;
    NtnlAmt fee;
    qint64 monumentCode = 0;
    QString monumentName;
    QList<TicketsList> tickets;
    QString visitorType;
    QString orderNo;
};

namespace print_run {

enum class End {
    SessionExpired, // nothing printed; the screen was told
    Stay, // a step failed (logged): the order as it was, the screen stays for another try
    Done, // confirmed, cancelled with a reason, or not printed: on to the next sale
    ScreenGone, // the screen left meanwhile
};

// "Print All": the session checked, the tickets printed, then the printed tickets confirmed or
// cancelled with a reason. Its activity-log rows carry `module`, the screen's name.
QCoro::Task<End> run(PrintRunContext &context, PrintRunOrder order, QString module);

} // namespace print_run
