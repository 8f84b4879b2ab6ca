#include "services/syncService.h"

#include "controllers/sync_controller.h"
#include "services/activityLog.h"
#include "services/connectivity.h"
#include "services/databaseServices.h"

#include <QRandomGenerator>

QString SyncService::newBatchId(const QString &counterName)
{
    QString id = counterName;
    for (int i = 0; i < 6; ++i)
        id += QChar(QLatin1Char(char('0' + QRandomGenerator::global()->bounded(10))));
    return id;
}

QCoro::Task<bool> SyncService::syncDataWithServer(SyncScreenContext &context, QString batchId)
{
    DatabaseService &db = DatabaseService::instance();
    try {
        SyncDataController controller;
        QCoro::Task<ServiceResult<SyncDataResponse>> upload = controller.getSyncData(batchId);
        const ServiceResult<SyncDataResponse> result = co_await std::move(upload);
        if (std::holds_alternative<SyncDataResponse>(result)) {
            db.updateSyncMasterStatus(batchId, QStringLiteral("Success"));
            co_return true;
        }
        db.updateSyncMasterStatus(batchId, QStringLiteral("Fail"));
        if (const auto *refusal = std::get_if<ErrorResponseHandler>(&result))
            context.showSnackBar(refusal->message, false, messageMs);
        co_return false;
    } catch (const std::exception &) {
        // When even this mark fails, the batch stays as it was and is offered again next run.
        activity_log::storeDone(
            [&] { db.updateSyncMasterStatus(batchId, QStringLiteral("Fail")); });
        co_return false;
    }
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
    try {
        // Batches recorded earlier and not accepted: failed uploads, and batches a cut run
        // recorded but never sent.
        for (const QString &batchId : db.getUnsentBatchIds()) {
            QCoro::Task<bool> resend = syncDataWithServer(context, batchId);
            const bool ok = co_await std::move(resend);
            results.append({ batchId, ok });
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
            QCoro::Task<bool> send = syncDataWithServer(context, batchId);
            const bool ok = co_await std::move(send);
            results.append({ batchId, ok });
        }
    } catch (const std::exception &) {
        results.append({ QStringLiteral("error"), false });
    }

    context.closeProgress();
    bool anyFailed = false;
    for (const auto &result : std::as_const(results))
        anyFailed = anyFailed || !result.second;
    if (results.isEmpty())
        context.showSnackBar(QStringLiteral("All data is synced"), true, messageMs);
    else if (anyFailed)
        context.showSnackBar(QStringLiteral("Sync failed. Please try again later."), false,
                             messageMs);
    else
        context.showSuccessDialog();
    co_return results;
}
