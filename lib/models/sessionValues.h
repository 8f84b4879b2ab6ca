#pragma once

#include <QString>

// The signed-in operator's values, handed from sign-in to every later screen.
struct SessionValues
{
    QString cityCode;
    QString cityName;
    QString userName;
    QString passwordDigest; // ua_user_pass of the signed-in account
    QString counterName;
};
