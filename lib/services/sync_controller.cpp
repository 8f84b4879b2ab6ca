/*
 * Builds the upload body of one recorded batch and sends it to the service. getSyncData calls
 * batchObject, which reads the orders from the store and hands them with the current time to
 * batchJson; the finished object then goes to callService. batchJson works only from its
 * arguments, so the same orders and time give the same object. An exception while building is
 * logged and ends the upload before a request is made.
 */
#include "services/sync_controller.h"

#include "platform/clock.h"
#include "services/activityLog.h"
#include "services/databaseServices.h"
#include "utils/textFormats.h"

#include <QDate>
#include <stdexcept>

// Looks at the first ten characters only, so a time after the day is ignored: "2024-03-05 10:15"
// gives "05-03-2024".
QString SyncDataController::formatDate(const QString &text)
{
    // Read by hand: a batch formats a hundred dates, and QDate's pattern parser is most of the
    // time of building its object.
    auto digits = [&text](qsizetype at, qsizetype count) { return decimalDigits(text, at, count); };
    // The length is tested first, so at(4) and at(7) stay inside the text and every later index is
    // below 10.
    const bool shaped
        = text.size() >= 10 && text.at(4) == QLatin1Char('-') && text.at(7) == QLatin1Char('-');
    const int year = shaped ? digits(0, 4) : -1;
    const int month = shaped ? digits(5, 2) : -1;
    const int day = shaped ? digits(8, 2) : -1;
    // isValid also turns down days that do not exist, such as 2023-02-30. One such order makes the
    // whole batch fail to build, because batchJson does not catch the exception.
    if (year < 0 || month < 0 || day < 0 || !QDate::isValid(year, month, day))
        throw std::runtime_error("Invalid date format: " + text.toStdString());
    // dd-MM-yyyy, from the digits read.
    const QChar dayMonthYear[]
        = { text.at(8),       text.at(9), QLatin1Char('-'), text.at(5), text.at(6),
            QLatin1Char('-'), text.at(0), text.at(1),       text.at(2), text.at(3) };
    // The length is passed because the array has no terminating null.
    return QString(dayMonthYear, 10);
}

wire::Json SyncDataController::batchObject(const QString &batchId)
{
    return batchJson(batchId, DatabaseService::instance().getSyncBatch(batchId),
                     Clock::current().nowLocal());
}

wire::Json SyncDataController::batchJson(const QString &batchId,
                                         const QList<SyncBatchOrder> &orders,
                                         const QDateTime &createdAt)
{
    wire::Json details = wire::Json::array();
    qint64 printed = 0;
    for (const SyncBatchOrder &order : orders) {
        wire::Json tickets = wire::Json::array();
        for (const SyncBatchTicket &ticket : order.tickets) {
            wire::Json t = wire::Json::object();
            t["ticketNo"] = ticket.ticketNo.toStdString();
            t["ticketType"] = ticket.ticketType.toLower().toStdString();
            tickets.push_back(std::move(t));
        }
        if (order.ticketStatus.toLower() == QLatin1String("printed"))
            ++printed;

        wire::Json entry = wire::Json::object();
        entry["orderNo"] = order.orderNo.toStdString();
        entry["tickets"] = std::move(tickets);
        entry["bookedDate"] = formatDate(order.bookedDate).toStdString();
        entry["userId"] = order.userId.toStdString();
        entry["counterId"] = order.counterName.toStdString();
        entry["mnmtCode"] = order.monumentCode.toStdString();
        // The code is a number or a text, and the JSON value keeps that type.
        if (const qint64 *code = std::get_if<qint64>(&order.nationalityCode))
            entry["visitorType"] = *code;
        else
            entry["visitorType"]
                = std::get<QString>(order.nationalityCode).toStdString(); // "Unknown"
        entry["nationality"] = order.nationality.toUpper().toStdString();
        entry["adultCount"] = order.adults;
        entry["childCount"] = order.children;
        entry["amount"] = order.amount;
        entry["paymentMethod"] = order.paymentMethod.toLower().toStdString();
        entry["status"] = order.ticketStatus.toStdString();
        entry["remarks"] = order.cancellationReason.toStdString();
        details.push_back(std::move(entry));
    }
    wire::Json batch = wire::Json::object();
    batch["batchId"] = batchId.toStdString();
    batch["createdDate"] = createdAt.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss")).toStdString();
    batch["status"] = "SUCCESSFULLY_PROCESSED";
    // The counts are read before details is moved into the batch below; after the move its size
    // would no longer be that of the batch. An order with any status but "printed" counts as
    // failed: three orders, two of them printed, give 3, 2 and 1.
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
        activity_log::record({ .error = activity_log::failureText(e),
                               .module = QStringLiteral("Sync"),
                               .operation = QStringLiteral("Syncing"),
                               .type = QStringLiteral("Error") });
        co_return ServiceResult<SyncDataResponse>();
    }
    QCoro::Task<ServiceResult<SyncDataResponse>> call
        = callService<SyncDataResponse>(ServiceCallSpec::ticketUpload, std::move(batch));
    co_return co_await std::move(call);
}
