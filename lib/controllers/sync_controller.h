#pragma once

#include "controllers/serviceCall.h"
#include "models/sync_model.h"

// The upload of one recorded batch of orders.
class SyncDataController
{
public:
    // Sends the batch's orders to "sync/ticketdata".
    QCoro::Task<ServiceResult<SyncDataResponse>> getSyncData(QString batchId);

    // The batch object: batchId, createdDate, status, the three counts and ticketDetails.
    static wire::Json batchObject(const QString &batchId);
    // A day text or a timestamp text (blank or "T" form) as "dd-MM-yyyy"; throws when unreadable.
    static QString formatDate(const QString &text);
};
