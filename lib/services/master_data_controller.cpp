/*
 * Requests the master data of the given monuments, sending one entry with code and visit date for
 * each, and passes on the service's result.
 */
#include "services/master_data_controller.h"

#include "platform/clock.h"

QCoro::Task<ServiceResult<MasterDataResponse>>
MasterDataController::getMasterData(QList<qint64> codes)
{
    wire::Json monuments = wire::Json::array();
    for (qint64 code : codes) {
        wire::Json entry = wire::Json::object();
        entry["mnmtCd"] = code;
        // Today by the local clock, month first: 9 March 2025 goes out as 03/09/2025.
        entry["visitDate"]
            = Clock::current().nowLocal().toString(QStringLiteral("MM/dd/yyyy")).toStdString();
        monuments.push_back(std::move(entry));
    }
    wire::Json data = wire::Json::object();
    data["monument"] = std::move(monuments);
    QCoro::Task<ServiceResult<MasterDataResponse>> call
        = callService<MasterDataResponse>(ServiceCallSpec::masterData, std::move(data));
    co_return co_await std::move(call);
}
