// The body of a reply outside HTTP 200-299: the refusal the controllers read from it
// (readErrorBody) and the masked text the activity log keeps (maskedBodyText), with a known token
// planted where the input says "$T": it must not reach the log unless masking let it through as
// the value of a key that is no secret.

#include "fuzzSupport.h"
#include "services/common_service_dio.h"
#include "services/serviceCall.h"

#include <QByteArray>

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    fuzz::initialise(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QByteArray body = fuzz::withPlantedToken(fuzz::bytes(data, size));
    try {
        const QString logged = maskedBodyText(body);
        if (logged.isEmpty() && !body.isEmpty())
            fuzz::fail("a non-empty error body logged as nothing");
        fuzz::checkLoggedText(body, logged.toStdString());
    } catch (const std::exception &e) {
        fuzz::unexpected(e);
    }
    try {
        readErrorBody(body);
    } catch (const ResponseFormatError &e) {
        fuzz::checkLoggedText(body, e.what());
    } catch (const std::exception &e) {
        fuzz::unexpected(e);
    }
    return 0;
}
