/*
 * Builds the JSON body for a sign-in or a password reset and passes it to callService, which is
 * given the matching ServiceCallSpec and the response type. Both methods place the encrypted texts
 * in the body as they receive them and return the call's ServiceResult unchanged.
 */
#include "services/user_authentication_controller.h"

QCoro::Task<ServiceResult<LoginResponse>> LoginController::makeLogin(QString encryptedUserName,
                                                                     QString encryptedPassword)
{
    wire::Json data = wire::Json::object();
    data["userName"] = encryptedUserName.toStdString();
    data["password"] = encryptedPassword.toStdString();
    QCoro::Task<ServiceResult<LoginResponse>> call
        = callService<LoginResponse>(ServiceCallSpec::login, std::move(data));
    co_return co_await std::move(call);
}

QCoro::Task<ServiceResult<ResetPasswordResponse>>
LoginController::resetPassword(QString encryptedUserName, QString encryptedOldPassword,
                               QString encryptedNewPassword)
{
    wire::Json data = wire::Json::object();
    // The key is all lower case here, while makeLogin sends "userName"; JSON keys are
    // case-sensitive.
    data["username"] = encryptedUserName.toStdString();
    data["password"] = encryptedOldPassword.toStdString();
    data["newPassword"] = encryptedNewPassword.toStdString();
    data["confirmPassword"] = encryptedNewPassword.toStdString();
    QCoro::Task<ServiceResult<ResetPasswordResponse>> call
        = callService<ResetPasswordResponse>(ServiceCallSpec::resetPassword, std::move(data));
    co_return co_await std::move(call);
}
