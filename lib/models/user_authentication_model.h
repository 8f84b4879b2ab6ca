#pragma once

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
    static UserCredential fromJson(const QVariantMap &row);
};
