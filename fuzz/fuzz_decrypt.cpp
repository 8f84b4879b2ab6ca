// SecurityUtil::_decrypt: the user name of a sign-in reply and the stored access tokens. It
// never raises; a text it cannot open is logged and read as "". What it opens, _encrypt closes
// again to a text that opens to the same.

#include "fuzzSupport.h"
#include "services/encrypt_decrypt.h"

#include <QString>

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    fuzz::initialise(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    try {
        const QString plain = SecurityUtil::_decrypt(fuzz::text(data, size));
        if (!plain.isEmpty() && SecurityUtil::_decrypt(SecurityUtil::_encrypt(plain)) != plain)
            fuzz::fail("_decrypt(_encrypt(x)) differs from x");
    } catch (const std::exception &e) {
        fuzz::unexpected(e);
    }
    return 0;
}
