#pragma once

#include "models/user_authentication_model.h"
#include "services/serviceCall.h"

// Sign-in and password reset at the ticketing service.
class LoginController
{
public:
    // "auth/login" with the encrypted user name and password envelope.
    QCoro::Task<ServiceResult<LoginResponse>> makeLogin(QString encryptedUserName,
                                                        QString encryptedPassword);
    // "auth/resetPassword"; the new password is encrypted once and sent as both new and
    // confirmation.
    QCoro::Task<ServiceResult<ResetPasswordResponse>> resetPassword(QString encryptedUserName,
                                                                    QString encryptedOldPassword,
                                                                    QString encryptedNewPassword);
};
