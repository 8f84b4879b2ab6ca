#include "models/sync_model.h"

using namespace reply_members;

SyncDetails SyncDetails::fromJson(const wire::Json &json)
{
    return { optionalInteger(json, "totalRecords"), optionalInteger(json, "successCount"),
             optionalInteger(json, "failureCount") };
}

wire::Json SyncDetails::toJson() const
{
    wire::Json j = wire::Json::object();
    j["totalRecords"] = totalRecords;
    j["successCount"] = successCount;
    j["failureCount"] = failureCount;
    return j;
}

SyncDataResponseData SyncDataResponseData::fromJson(const wire::Json &json)
{
    return { SyncDetails::fromJson(optionalObject(json, "syncDetails")) };
}

wire::Json SyncDataResponseData::toJson() const
{
    wire::Json j = wire::Json::object();
    j["syncDetails"] = syncDetails.toJson();
    return j;
}

SyncDataResponse SyncDataResponse::fromJson(const wire::Json &reply)
{
    const Envelope e = Envelope::of(reply);
    return { SyncDataResponseData::fromJson(optionalObject(reply, "data")), e.status, e.code, e.message, e.checksum };
}

wire::Json SyncDataResponse::toJson() const
{
    wire::Json j = wire::Json::object();
    j["data"] = data.toJson();
    j["status"] = status.toStdString();
    j["code"] = code.toStdString();
    j["message"] = message.toStdString();
    j["checksum"] = checksum.toStdString();
    return j;
}
