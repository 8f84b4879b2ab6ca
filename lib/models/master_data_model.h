/*
 * Models the master-data reply as nested value structs: a response wraps a data object, which
 * lists monuments, each with its own list of fees. Each level has a static fromJson that takes the
 * JSON and returns that level by value.
 */
#pragma once

#include "models/common_model.h"

#include <QList>
#include <QString>

// One visitor category's fees of a monument in the master-data reply.
struct NtnlAmount
{
    QString nationality;
    qint64 nationalityCode = 0;
    qint64 adultAmount = 0;
    qint64 childAmount = 0;
    // The charges are doubles while the amounts are qint64, so adding a charge to an amount gives
    // a double.
    double additionalCharge = 0;
    double ldaCharge = 0;
    double museumCharge = 0;
    double splCharge = 0;
    double adaTollTaxCharge = 0;
    QString chargeMnmtName;
    qint64 chargeMnmtRate = 0;

    static NtnlAmount fromJson(const wire::Json &json);
};

// One monument of the master-data reply.
struct NtnlData
{
    QString monumentName;
    qint64 monumentCd = 0;
    QString type;
    QString visitDate;
    QList<NtnlAmount> ntnlAmt;

    static NtnlData fromJson(const wire::Json &json);
};

struct MasterDataResponseData
{
    QList<NtnlData> ntnlData;
    static MasterDataResponseData fromJson(const wire::Json &json);
};

struct MasterDataResponse
{
    QString status, code, message, checksum;
    MasterDataResponseData data;

    static MasterDataResponse fromJson(const wire::Json &reply);
};
