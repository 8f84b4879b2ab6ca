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

// The message about a batch set aside stays longer than the others: it has a reason to read.
inline constexpr int setAsideMessageMs = 8000;

// The outcome of each upload of the run that the service could take, by batch id; "error" when
// the run broke off. Batches set aside in the run are not in it: they say so themselves.
using RunResults = QList<QPair<QString, bool>>;

// One upload: accepted, failed (sent again by the next run), or set aside because the service
// refused the batch for good (HTTP 403 or 409, or a refusal of what it holds twice in a row).
enum class Upload { Accepted, Failed, SetAside };

QCoro::Task<RunResults> syncData(SyncScreenContext &context, QString counterName);
QCoro::Task<Upload> uploadBatch(SyncScreenContext &context, QString batchId);
QCoro::Task<bool> syncDataWithServer(SyncScreenContext &context, QString batchId);

// What the operator is told when a batch of `orders` orders is set aside for `reason`.
QString setAsideText(qsizetype orders, const QString &reason);

// The counter name and six random digits.
QString newBatchId(const QString &counterName);
} // namespace SyncService
