/*
 * Checks a new password and sends the change to the sign-in service. The message functions return
 * an empty text when their rule holds, so a form can show them directly. resetPasswordHandler
 * compares the two entries, encrypts the credentials, awaits the service and folds acceptance,
 * refusal or an exception into one Outcome.
 */
#include "services/passwordResetService.h"

#include "services/activityLog.h"
#include "services/encrypt_decrypt.h"
#include "services/user_authentication_controller.h"

#include <QRegularExpression>

namespace password_reset {

bool validatePassword(const QString &password)
{
    // Each lookahead scans from the start for one required kind of character, so their order in
    // the password does not matter; the last part sets the length. "Monument1!" passes,
    // "monument1!" lacks the capital.
    static const QRegularExpression rule(
        QStringLiteral("^(?=.*[A-Z])(?=.*\\d)(?=.*[!@#$%^&*(),.?\":{}|<>]).{8,}$"));
    return rule.match(password).hasMatch();
}

QString ruleMessage(const QString &password)
{
    return validatePassword(password)
        ? QString()
        : QStringLiteral("Password must contain at least 1 uppercase, 1 number, and 1 "
                         "special character. Minimum 8 characters required.");
}

QString mismatchMessage(const QString &newPassword, const QString &confirmation)
{
    return newPassword == confirmation
        ? QString()
        : QStringLiteral("New Password and Confirm Password do not match.");
}

// The arguments are taken by value because userName may be needed for the log after the coroutine
// has suspended, when the caller's own strings may be gone.
QCoro::Task<Outcome> resetPasswordHandler(QString userName, QString oldPassword,
                                          QString newPassword, QString confirmation)
{
    Outcome outcome;
    if (newPassword != confirmation) {
        outcome.message = mismatchMessage(newPassword, confirmation);
        co_return outcome;
    }
    try {
        const QString encryptedOld = SecurityUtil::encryptPassword(oldPassword);
        const QString encryptedNew = SecurityUtil::encryptPassword(newPassword);
        const QString encryptedUser = SecurityUtil::_encrypt(userName);
        LoginController controller;
        QCoro::Task<ServiceResult<ResetPasswordResponse>> call
            = controller.resetPassword(encryptedUser, encryptedOld, encryptedNew);
        const ServiceResult<ResetPasswordResponse> result = co_await std::move(call);
        // A result that is neither a response nor a refusal leaves done false and the message
        // empty.
        if (std::holds_alternative<ResetPasswordResponse>(result))
            outcome.done = true;
        else if (const auto *refusal = std::get_if<ErrorResponseHandler>(&result))
            outcome.message = refusal->message;
    } catch (const std::exception &e) {
        activity_log::record({ .error = activity_log::failureText(e),
                               .module = QStringLiteral("Reset Password Screen"),
                               .operation = QStringLiteral("Password Reset"),
                               .type = QStringLiteral("Reset Password API"),
                               .who = userName });
        outcome = Outcome {};
    }
    co_return outcome;
}

} // namespace password_reset
