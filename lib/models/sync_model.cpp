#include "models/sync_model.h"

#include <utility>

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
    return { SyncDataResponseData::fromJson(optionalObject(reply, "data")), e.status, e.code,
             e.message, e.checksum };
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

using row_fields::valueOrNull;

SyncBatchTicket SyncBatchTicket::fromValues(const RowValues &row)
{
    return { valueOrNull(row, "tm_ticket_no").toString(), valueOrNull(row, "tm_type").toString() };
}

SyncBatchOrder SyncBatchOrder::fromValues(const RowValues &row)
{
    SyncBatchOrder o;
    const std::pair<const char *, QString *> texts[] = {
        { "sm_ticket_id", &o.orderNo },
        { "sm_user_id", &o.userId },
        { "sm_counter_name", &o.counterName },
        { "sm_mnmt_code", &o.monumentCode },
        { "sm_booked_date", &o.bookedDate },
        { "sm_nationality", &o.nationality },
        { "sm_payment_method", &o.paymentMethod },
        { "sm_ticket_status", &o.ticketStatus },
        { "sm_sync_status", &o.syncStatus },
        { "sm_sync_at", &o.syncAt },
    };
    for (const auto &[column, field] : texts)
        *field = valueOrNull(row, column).toString();
    const QVariant code = valueOrNull(row, "sm_nationality_code");
    if (code.typeId() == QMetaType::LongLong)
        o.nationalityCode = code.toLongLong();
    else
        o.nationalityCode = code.toString();
    o.adults = valueOrNull(row, "sm_adult_count").toLongLong();
    o.children = valueOrNull(row, "sm_child_count").toLongLong();
    o.amount = valueOrNull(row, "sm_amount").toDouble();
    return o;
}
