#pragma once

#include <QCoro/QCoroTask>
#include <QString>

class QWidget;

// The program's dialogs. Callers create an instance and call one of them.
class CustomAlertDailog
{
public:
    // A modal alert with the message (centred, bold, 18) and one "OK" button in a 350-wide
    // white body; "OK" or a tap outside closes it. The task finishes when the dialog closes.
    QCoro::Task<void> ShowAlertDialog(QWidget *context, QString message);
};
