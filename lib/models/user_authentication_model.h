#pragma once

#include "models/common_model.h"
#include "models/rowValues.h"

#include <QList>
#include <QString>
#include <QVariantMap>

// A stored operator account as the program uses it. The access token is the decrypted one.
struct UserCredential
{
    QString userName;
    QString password; // the stored digest, never the password
    QString counterName;
    QString cityCode;
    QString cityName;
    QString accessToken;

    // Needs ua_user_name, ua_user_pass, ua_counter_name, ua_city_code, ua_city_name,
    // ua_access_token, ua_user_role and ua_refresh_token as texts (RowFormatError otherwise).
    // The token is taken as given: decrypting it is the store's business.
    static UserCredential fromValues(const RowValues &row);
};

// One reconciliation row per nationality: today's printed orders of the operator. The sums are
// read as numbers whatever their type; a NULL sum counts 0.
struct LogoutUserReport
{
    qint64 count = 0;
    double amount = 0;
    QString nationality;

    static LogoutUserReport fromValues(const RowValues &row);
};

// The "userCredentials" of a sign-in reply.
struct UserCredentialsResponse
{
    QString userRole;
    QString userName; // encrypted by the service; decrypt before use
    QString counterId;
    QString token;
    QString refreshToken;
    qint64 tokenExp = 0; // an integer, or a text of digits, within qint64; 0 otherwise
    QString syncMasterFlg;
    QString firstLoginStatFlg;

    static UserCredentialsResponse fromJson(const wire::Json &json);
};

// One monument of the sign-in reply.
struct SubMonuments
{
    qint64 code = 0;
    QString name;

    static SubMonuments fromJson(const wire::Json &json);
};

// The "monument" of a sign-in reply (not the monument rows the booking form reads).
namespace login_model {
struct Monuments
{
    qint64 cityCode = 0;
    QString cityName;
    QList<SubMonuments> monuments;

    static Monuments fromJson(const wire::Json &json);
};
} // namespace login_model

struct LoginResponseData
{
    UserCredentialsResponse userCredentials;
    login_model::Monuments monument;

    static LoginResponseData fromJson(const wire::Json &json);
};

struct LoginResponse
{
    QString status, code, message, checksum;
    LoginResponseData data;

    static LoginResponse fromJson(const wire::Json &reply);
};

struct ResetPasswordResponse
{
    QString status, code, message, checksum;
    wire::Json data;

    static ResetPasswordResponse fromJson(const wire::Json &reply);
};
