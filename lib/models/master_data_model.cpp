/*
 * Builds the master data from the service's reply, from the envelope down through the monuments to
 * the fees of each nationality. Each level hands its nested JSON to the next one's fromJson, and
 * no level catches, so one malformed fee entry fails the whole reply.
 */
#include "models/master_data_model.h"

using namespace reply_members;

NtnlAmount NtnlAmount::fromJson(const wire::Json &json)
{
    NtnlAmount a;
    a.nationality = optionalText(json, "nationality");
    a.nationalityCode = optionalInteger(json, "nationalityCode");
    a.adultAmount = optionalInteger(json, "adultAmount");
    a.childAmount = optionalInteger(json, "childAmount");
    // Amounts and codes default to 0 when absent, but these five charges must be there and be
    // written as reals; a charge sent as 0 instead of 0.0 is refused.
    a.additionalCharge = requiredReal(json, "additionalCharge");
    a.ldaCharge = requiredReal(json, "ldaCharge");
    a.museumCharge = requiredReal(json, "museumCharge");
    a.splCharge = requiredReal(json, "splCharge");
    a.adaTollTaxCharge = requiredReal(json, "adaTollTaxCharge");
    a.chargeMnmtName = optionalText(json, "chargeMnmtName");
    a.chargeMnmtRate = optionalInteger(json, "chargeMnmtRate");
    return a;
}

NtnlData NtnlData::fromJson(const wire::Json &json)
{
    NtnlData d;
    d.monumentName = optionalText(json, "monumentName");
    d.monumentCd = requiredInteger(json, "monumentCd");
    d.type = optionalText(json, "type");
    d.visitDate = optionalText(json, "visitDate");
    // An empty array is accepted and leaves the list empty; an absent one throws.
    for (const wire::Json &entry : requiredArray(json, "ntnlAmt"))
        d.ntnlAmt.append(NtnlAmount::fromJson(entry));
    return d;
}

MasterDataResponseData MasterDataResponseData::fromJson(const wire::Json &json)
{
    MasterDataResponseData d;
    for (const wire::Json &entry : requiredArray(json, "ntnlData"))
        d.ntnlData.append(NtnlData::fromJson(entry));
    return d;
}

MasterDataResponse MasterDataResponse::fromJson(const wire::Json &reply)
{
    const Envelope e = Envelope::of(reply);
    // A reply without "data" goes on as {} and then throws for its absent "ntnlData". The status
    // is not looked at here, so a refusal that carries no data ends in ResponseFormatError too.
    return { e.status, e.code, e.message, e.checksum,
             MasterDataResponseData::fromJson(optionalObject(reply, "data")) };
}
