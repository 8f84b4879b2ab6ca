// The reply of "sync/ticketdata": SyncDataResponse, which also writes itself back as JSON.

#include "models/sync_model.h"
#include "replyTarget.h"

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    fuzz::initialise(argc, argv);
    return 0;
}

// Each input stands for a reply body. A refusal or an expected failure leaves readServiceReply
// with no model, so only a body that became a SyncDataResponse goes on to the round trip.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const std::optional<SyncDataResponse> reply = fuzz::readServiceReply<SyncDataResponse>(
        ServiceCallSpec::ticketUpload, fuzz::bytes(data, size));
    if (!reply)
        return 0;
    try {
        // What the model writes, it reads back unchanged.
        const SyncDataResponse again = SyncDataResponse::fromJson(reply->toJson());
        const SyncDetails &a = reply->data.syncDetails;
        const SyncDetails &b = again.data.syncDetails;
        if (again.status != reply->status || again.code != reply->code
            || again.message != reply->message || again.checksum != reply->checksum
            || a.totalRecords != b.totalRecords || a.successCount != b.successCount
            || a.failureCount != b.failureCount)
            fuzz::fail("SyncDataResponse does not read back what it wrote");
    } catch (const std::exception &e) {
        // readServiceReply has already returned, so an exception caught here comes from writing or
        // rereading a model that was accepted once, and is reported instead of passing as bad
        // input.
        fuzz::unexpected(e);
    }
    return 0;
}
