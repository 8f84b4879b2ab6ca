#include "services/syncService.h"

#include "models/sync_model.h"
#include "services/activityLog.h"
#include "services/connectivity.h"
#include "services/databaseServices.h"
#include "services/sync_controller.h"

#include <QRandomGenerator>

QString SyncService::newBatchId(const QString &counterName)
{
    QString id = counterName;
    // Each pass appends one digit from 0 to 9, leading zeros included: "C1" may become "C1004279".
    for (int i = 0; i < 6; ++i)
        id += QChar(QLatin1Char(char('0' + QRandomGenerator::global()->bounded(10))));
    return id;
}

namespace {

// The service will never take this batch as it stands: orders of another counter or operator
// (403), or orders that differ from the ones it already holds under their numbers (409).
bool refusedForGood(int status)
{
    return status == 403 || status == 409;
}

// A refusal of what the batch holds, which a resend of the same batch meets again; not an
// ended sign-in (401) or a busy service (408, 429), which another run may get past.
bool refusesTheBatch(int status)
{
    return status >= 400 && status < 500 && status != 401 && status != 408 && status != 429;
}

} // namespace

QString SyncService::setAsideText(qsizetype orders, const QString &reason)
{
    const QString why = reason.isEmpty() ? QString() : QStringLiteral(": ") + reason;
    if (orders == 1)
        return QStringLiteral("1 order was set aside and will not be sent again. The server "
                              "refused it")
            + why;
    return QStringLiteral("%1 orders were set aside and will not be sent again. The server "
                          "refused them")
               .arg(orders)
        + why;
}

QCoro::Task<SyncService::Upload> SyncService::uploadBatch(SyncScreenContext &context,
                                                          QString batchId)
{
    DatabaseService &db = DatabaseService::instance();
    try {
        const QList<SyncBatchOrder> rows = db.getSyncBatchRows(batchId);
        const bool refusedBefore
            = !rows.isEmpty() && rows.front().syncStatus == sync_status::refused;
        SyncDataController controller;
        QCoro::Task<ServiceResult<SyncDataResponse>> upload = controller.getSyncData(batchId);
        const ServiceResult<SyncDataResponse> result = co_await std::move(upload);
        if (std::holds_alternative<SyncDataResponse>(result)) {
            db.updateSyncMasterStatus(batchId, sync_status::success);
            co_return Upload::Accepted;
        }
        const auto *refusal = std::get_if<ErrorResponseHandler>(&result);
        const int status = refusal && refusal->httpStatus ? *refusal->httpStatus : 0;
        if (refusedForGood(status) || (refusedBefore && refusesTheBatch(status))) {
            // Sent again it would be refused again, and every later run would report failure
            // for it, however many other batches went through: kept aside for the administrator.
            db.updateSyncMasterStatus(batchId, sync_status::setAside);
            activity_log::record(
                { .error = refusal->message,
                  .message = QStringLiteral("Batch %1 set aside: %2 orders, HTTP %3")
                                 .arg(batchId)
                                 .arg(rows.size())
                                 .arg(status),
                  .module = QStringLiteral("Sync"),
                  .operation = QStringLiteral("Set aside"),
                  .type = QStringLiteral("Failure") });
            context.showSnackBar(setAsideText(rows.size(), refusal->message), false,
                                 setAsideMessageMs);
            co_return Upload::SetAside;
        }
        db.updateSyncMasterStatus(
            batchId, refusesTheBatch(status) ? sync_status::refused : sync_status::fail);
        if (refusal)
            context.showSnackBar(refusal->message, false, messageMs);
        co_return Upload::Failed;
    } catch (const std::exception &) {
        // When even this mark fails, the batch stays as it was and is offered again next run.
        activity_log::storeDone([&] { db.updateSyncMasterStatus(batchId, sync_status::fail); });
        co_return Upload::Failed;
    }
}

QCoro::Task<bool> SyncService::syncDataWithServer(SyncScreenContext &context, QString batchId)
{
    QCoro::Task<Upload> upload = uploadBatch(context, batchId);
    co_return co_await std::move(upload) == Upload::Accepted;
}

QCoro::Task<SyncService::RunResults> SyncService::syncData(SyncScreenContext &context,
                                                           QString counterName)
{
    RunResults results;
    if (!Connectivity::current().isConnected()) {
        context.showSnackBar(QStringLiteral("No internet connection. Please try again later."),
                             false, messageMs);
        co_return results;
    }
    context.openProgress();
    DatabaseService &db = DatabaseService::instance();
    int setAside = 0;
    // A batch set aside is left out of the outcome: the run reports the batches it could send.
    auto note = [&](const QString &batchId, Upload upload) {
        if (upload == Upload::SetAside)
            ++setAside;
        else
            results.append({ batchId, upload == Upload::Accepted });
    };
    try {
        // Batches recorded earlier and not accepted: failed uploads, and batches a cut run
        // recorded but never sent. Those set aside are not among them.
        for (const QString &batchId : db.getUnsentBatchIds()) {
            QCoro::Task<Upload> resend = uploadBatch(context, batchId);
            note(batchId, co_await std::move(resend));
        }
        for (;;) {
            const QString batchId = newBatchId(counterName);
            if (!Connectivity::current().isConnected()) {
                context.showSnackBar(QStringLiteral("Internet connection lost. Syncing stopped."),
                                     false, messageMs);
                context.closeProgress();
                // What was recorded is sent by the next run; nothing more is said now.
                co_return results;
            }
            if (db.recordSyncBatch(batchId, batchSize) == 0)
                break;
            QCoro::Task<Upload> send = uploadBatch(context, batchId);
            note(batchId, co_await std::move(send));
        }
    } catch (const std::exception &) {
        results.append({ QStringLiteral("error"), false });
    }

    context.closeProgress();
    bool anyFailed = false;
    for (const auto &result : std::as_const(results))
        anyFailed = anyFailed || !result.second;
    if (results.isEmpty()) {
        // When all the run did was set batches aside, their message is its last word.
        if (setAside == 0)
            context.showSnackBar(QStringLiteral("All data is synced"), true, messageMs);
    } else if (anyFailed)
        context.showSnackBar(QStringLiteral("Sync failed. Please try again later."), false,
                             messageMs);
    else
        context.showSuccessDialog();
    co_return results;
}
