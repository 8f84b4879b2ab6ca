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

namespace {
QVariant valueOf(const RowValues &row, const char *column)
{
    return row.find(column).value_or(QVariant());
}
} // namespace

SyncBatchTicket SyncBatchTicket::fromValues(const RowValues &row)
{
    return { valueOf(row, "tm_ticket_no").toString(), valueOf(row, "tm_type").toString() };
}

SyncBatchOrder SyncBatchOrder::fromValues(const RowValues &row)
{
    SyncBatchOrder o;
    o.orderNo = valueOf(row, "sm_ticket_id").toString();
    o.userId = valueOf(row, "sm_user_id").toString();
    o.counterName = valueOf(row, "sm_counter_name").toString();
    o.monumentCode = valueOf(row, "sm_mnmt_code").toString();
    o.bookedDate = valueOf(row, "sm_booked_date").toString();
    o.nationality = valueOf(row, "sm_nationality").toString();
    const QVariant code = valueOf(row, "sm_nationality_code");
    if (code.typeId() == QMetaType::LongLong)
        o.nationalityCode = code.toLongLong();
    else
        o.nationalityCode = code.toString();
    o.adults = valueOf(row, "sm_adult_count").toLongLong();
    o.children = valueOf(row, "sm_child_count").toLongLong();
    o.amount = valueOf(row, "sm_amount").toDouble();
    o.paymentMethod = valueOf(row, "sm_payment_method").toString();
    o.ticketStatus = valueOf(row, "sm_ticket_status").toString();
    o.syncStatus = valueOf(row, "sm_sync_status").toString();
    o.syncAt = valueOf(row, "sm_sync_at").toString();
    return o;
}
