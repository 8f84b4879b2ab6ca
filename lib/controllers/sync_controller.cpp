/*
 * Turns one recorded batch of orders into the JSON object that the service receives, and uploads
 * it. getSyncData first has batchObject gather the orders, their tickets and their cancellation
 * reasons from the database, and only then starts the call. An order whose date cannot be read
 * stops the whole batch before anything is sent.
 */
#include "controllers/sync_controller.h"

#include "services/activityLog.h"
#include "services/clock.h"
#include "services/databaseServices.h"

#include <QDate>

#include <stdexcept>

QString SyncDataController::formatDate(const QString &text)
{
    // Only the first ten characters count, so "2025-01-31T09:15:00" and "2025-01-31" both give
    // "31-01-2025". An empty text is no valid date and throws.
    const QDate date = QDate::fromString(text.left(10), QStringLiteral("yyyy-MM-dd"));
    if (!date.isValid())
        throw std::runtime_error("Invalid date format: " + text.toStdString());
    return date.toString(QStringLiteral("dd-MM-yyyy"));
}

wire::Json SyncDataController::batchObject(const QString &batchId)
{
    DatabaseService &db = DatabaseService::instance();
    auto text = [](const QVariant &v) { return v.toString().toStdString(); };
    wire::Json details = wire::Json::array();
    qint64 printed = 0;
    for (const QVariantMap &row : db.getSyncBatchRows(batchId)) {
        const QString orderNo = row.value(QStringLiteral("sm_ticket_id")).toString();
        wire::Json tickets = wire::Json::array();
        for (const QVariantMap &ticket : db.getOrderTickets(orderNo)) {
            wire::Json t = wire::Json::object();
            t["ticketNo"] = text(ticket.value(QStringLiteral("tm_ticket_no")));
            t["ticketType"] = ticket.value(QStringLiteral("tm_type")).toString().toLower().toStdString();
            tickets.push_back(std::move(t));
        }
        const QString status = row.value(QStringLiteral("sm_ticket_status")).toString();
        // The comparison ignores case, while the entry below sends the status as stored: "Printed"
        // is counted and goes out as "Printed".
        if (status.toLower() == QLatin1String("printed"))
            ++printed;

        wire::Json entry = wire::Json::object();
        entry["orderNo"] = orderNo.toStdString();
        entry["tickets"] = std::move(tickets);
        entry["bookedDate"] = formatDate(row.value(QStringLiteral("sm_booked_date")).toString()).toStdString();
        entry["userId"] = text(row.value(QStringLiteral("sm_user_id")));
        entry["counterId"] = text(row.value(QStringLiteral("sm_counter_name")));
        entry["mnmtCode"] = text(row.value(QStringLiteral("sm_mnmt_code")));
        const QVariant code = row.value(QStringLiteral("sm_nationality_code"));
        // The code goes out as a JSON number only when the database value is a 64-bit integer; a
        // value of another type is sent as text.
        if (code.typeId() == QMetaType::LongLong)
            entry["visitorType"] = code.toLongLong();
        else
            entry["visitorType"] = text(code); // "Unknown" when the order had none
        entry["nationality"] = row.value(QStringLiteral("sm_nationality")).toString().toUpper().toStdString();
        entry["adultCount"] = row.value(QStringLiteral("sm_adult_count")).toLongLong();
        entry["childCount"] = row.value(QStringLiteral("sm_child_count")).toLongLong();
        entry["amount"] = row.value(QStringLiteral("sm_amount")).toDouble();
        entry["paymentMethod"] = row.value(QStringLiteral("sm_payment_method")).toString().toLower().toStdString();
        entry["status"] = status.toStdString();
        entry["remarks"] = db.getCancellationReason(orderNo).toStdString();
        details.push_back(std::move(entry));
    }
    wire::Json batch = wire::Json::object();
    batch["batchId"] = batchId.toStdString();
    batch["createdDate"] = Clock::current().nowLocal().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss")).toStdString();
    batch["status"] = "SUCCESSFULLY_PROCESSED";
    // The counts are taken before details is moved into the batch below. Every order that is not
    // printed counts as failed: five orders with three printed give 5, 3 and 2.
    batch["totalTransactions"] = qint64(details.size());
    batch["successfulTransactions"] = printed;
    batch["failedTransactions"] = qint64(details.size()) - printed;
    batch["ticketDetails"] = std::move(details);
    return batch;
}

QCoro::Task<ServiceResult<SyncDataResponse>> SyncDataController::getSyncData(QString batchId)
{
    wire::Json batch;
    try {
        batch = batchObject(batchId);
    } catch (const std::exception &e) {
        // The call has not begun, so it cannot log this failure itself; the row is written here
        // and the caller gets a default result.
        activity_log::record({ .error = activity_log::failureText(e), .module = QStringLiteral("Sync"),
                               .operation = QStringLiteral("Syncing"), .type = QStringLiteral("Error") });
        co_return ServiceResult<SyncDataResponse>();
    }
    QCoro::Task<ServiceResult<SyncDataResponse>> call =
            callService<SyncDataResponse>(ServiceCallSpec::ticketUpload, std::move(batch));
    co_return co_await std::move(call);
}
