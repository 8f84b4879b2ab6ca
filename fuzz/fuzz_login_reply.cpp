// The reply of "auth/login": LoginResponse, and the user name the sign-in decrypts from it.

#include "models/user_authentication_model.h"
#include "replyTarget.h"
#include "services/encrypt_decrypt.h"

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    fuzz::initialise(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const std::optional<LoginResponse> reply
        = fuzz::readServiceReply<LoginResponse>(ServiceCallSpec::login, fuzz::bytes(data, size));
    if (reply) {
        try {
            // Never raises: an unreadable name is logged and read as "".
            SecurityUtil::_decrypt(reply->data.userCredentials.userName);
        } catch (const std::exception &e) {
            fuzz::unexpected(e);
        }
    }
    return 0;
}
