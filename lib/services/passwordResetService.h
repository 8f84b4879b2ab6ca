#pragma once

#include <QCoroTask>
#include <QString>

// The password change a first sign-in asks for, without a window.
namespace password_reset {

// At least 8 characters with an upper-case letter, a digit and one of !@#$%^&*(),.?":{}|<>.
bool validatePassword(const QString &password);
// The advice under the new-password field: "" when the rule holds.
QString ruleMessage(const QString &password);
// The advice under the confirmation: "" when it equals the new password.
QString mismatchMessage(const QString &newPassword, const QString &confirmation);

struct Outcome
{
    bool done = false; // accepted by the service: back to the sign-in screen
    QString message; // red text above the title ("" for none)
};

// Compares the two new passwords, then asks the service. A local failure is logged and shows
// nothing.
QCoro::Task<Outcome> resetPasswordHandler(QString userName, QString oldPassword,
                                          QString newPassword, QString confirmation);

} // namespace password_reset
