// The reply of "sync/masterdata": MasterDataResponse.

#include "models/master_data_model.h"
#include "replyTarget.h"

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    fuzz::initialise(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    fuzz::readServiceReply<MasterDataResponse>(ServiceCallSpec::masterData,
                                               fuzz::bytes(data, size));
    return 0;
}
