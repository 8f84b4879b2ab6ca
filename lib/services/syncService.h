#pragma once

#include <QCoroTask>
#include <QList>
#include <QPair>
#include <QString>

// What a sync run tells the operator; the screens implement it, tests record it.
class SyncScreenContext
{
public:
    virtual ~SyncScreenContext() = default;
    virtual void showSnackBar(const QString &text, bool success, int durationMs) = 0;
    virtual void openProgress() = 0; // "Syncing in progress...", returns at once
    virtual void closeProgress() = 0;
    virtual void showSuccessDialog() = 0; // "Sync Completed!"
};

// One upload run: batches the service has not accepted yet are sent again, then the orders not
// yet in a batch go in new batches of at most 100, each recorded before it is sent.
namespace SyncService {

inline constexpr int batchSize = 100;
inline constexpr int messageMs = 3000;

// The outcome of each upload of the run, by batch id; "error" when the run broke off.
using RunResults = QList<QPair<QString, bool>>;

QCoro::Task<RunResults> syncData(SyncScreenContext &context, QString counterName);
QCoro::Task<bool> syncDataWithServer(SyncScreenContext &context, QString batchId);

// The counter name and six random digits.
QString newBatchId(const QString &counterName);
} // namespace SyncService
