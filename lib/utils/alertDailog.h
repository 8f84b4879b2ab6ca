#pragma once

#include <QList>

#include <functional>

#include <QCoro/QCoroTask>
#include <QString>

class QWidget;
struct LogoutUserReport;

// The program's dialogs. Callers create an instance and call one of them.
class CustomAlertDailog
{
public:
    // A modal alert with the message (centred, bold, 18) and one "OK" button in a 350-wide
    // white body; "OK" or a tap outside closes it. The task finishes when the dialog closes.
    QCoro::Task<void> ShowAlertDialog(QWidget *context, QString message);

    // The cash reconciliation before a sign-out: today's printed totals per category, a
    // confirmation box, "Close" and "Sign Out" (enabled only while the box is ticked; it closes
    // the dialog and runs `onSignOut`). Not dismissed by a tap outside. Returns whether the box
    // was ticked when the dialog closed.
    QCoro::Task<bool> showLogoutPopUp(QWidget *context, std::function<void()> onSignOut,
                                      QList<LogoutUserReport> rows);
};
