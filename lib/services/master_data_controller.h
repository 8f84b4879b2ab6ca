#pragma once

#include "models/master_data_model.h"
#include "services/serviceCall.h"

#include <QList>

// The operator's monuments and their fees from the ticketing service.
class MasterDataController
{
public:
    // "sync/masterdata" for the given monument codes, each with today as "MM/dd/yyyy".
    QCoro::Task<ServiceResult<MasterDataResponse>> getMasterData(QList<qint64> codes);
};
