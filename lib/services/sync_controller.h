#pragma once

#include "models/sync_model.h"
#include "services/serviceCall.h"

#include <QDateTime>
#include <QList>

// The upload of one recorded batch of orders.
class SyncDataController
{
public:
    // Sends the batch's orders to "sync/ticketdata".
    QCoro::Task<ServiceResult<SyncDataResponse>> getSyncData(QString batchId);

    // The batch object of a recorded batch, read from the store and stamped now.
    static wire::Json batchObject(const QString &batchId);
    // The batch object: batchId, createdDate, status, the three counts and ticketDetails.
    static wire::Json batchJson(const QString &batchId, const QList<SyncBatchOrder> &orders,
                                const QDateTime &createdAt);
    // A day text or a timestamp text (blank or "T" form) as "dd-MM-yyyy"; throws when unreadable.
    static QString formatDate(const QString &text);
};
