// Where the gate's ticket verifier joins the QR fuzz target. This build links no verifier, so
// the target checks the counter's QR texts against openQrText alone.
//
// To fuzz the verifier as well: call its checking function on `text` here and return whether it
// accepts the ticket, and link its library to fuzz_qr in fuzz/CMakeLists.txt (compiled with the
// same sanitizer flags). fuzz_qr then requires the verifier and openQrText to agree on every input.

#include "qrText.h"

namespace fuzz {

std::optional<bool> verifierVerdict(const std::string &)
{
    return std::nullopt;
}

} // namespace fuzz
