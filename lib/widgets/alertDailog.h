#pragma once

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>
#include <functional>

class QWidget;
struct LogoutUserReport;

// The program's dialogs: free coroutines, each finishing when its dialog closes.
class CustomAlertDailog
{
public:
    // A modal alert with the message (centred, bold, 18) and one "OK" button in a 350-wide
    // white body; "OK" or a tap outside closes it. The task finishes when the dialog closes.
    static QCoro::Task<void> ShowAlertDialog(QWidget *context, QString message);

    // "The previous data is not synced." with one button, "Sync with Server", which closes the
    // prompt and runs `onSync`. Not dismissed by a tap outside.
    static QCoro::Task<void> showSyncAlertModal(QWidget *context, std::function<void()> onSync);

    // The cash reconciliation before a sign-out: today's printed totals per category, a
    // confirmation box, "Close" and "Sign Out" (enabled only while the box is ticked; it closes
    // the dialog and runs `onSignOut`). Not dismissed by a tap outside. Returns whether the box
    // was ticked when the dialog closed.
    static QCoro::Task<bool> showLogoutPopUp(QWidget *context, std::function<void()> onSignOut,
                                             QList<LogoutUserReport> rows);

    // "Confirm Ticket" on maroon, not dismissed by a tap outside. "Confirm Tickets " runs
    // `onConfirm` and closes the dialog (result true) once it reports the work done; when it
    // reports a failure the dialog stays open. "Cancel Tickets " runs `onCancel` and closes it
    // (result false).
    static QCoro::Task<bool> showTicketConfirmationDialog(QWidget *context,
                                                          std::function<bool()> onConfirm,
                                                          std::function<void()> onCancel);

    // Asks for the reason of a cancellation; "Submit" closes only when the field holds more than
    // blanks. Returns the reason without leading and trailing blanks.
    static QCoro::Task<QString> showCancelReasonDialog(QWidget *context);
};
