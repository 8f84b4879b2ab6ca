// Where the gate's ticket verifier joins the QR fuzz target: its verdict with the keys of the
// settings in force (the known-answer vectors' keys, installed by the fuzz support).

#include "fuzzSupport.h"
#include "qrText.h"
#include "services/settings.h"
#include "ticketVerifier.h"

namespace fuzz {

std::optional<bool> verifierVerdict(const std::string &text)
{
    const Settings &s = Settings::current();
    const gate::TicketKeys keys { s.aesKey.toStdString(), s.aesIv.toStdString(),
                                  s.qrChecksumSuffix.toStdString() };
    const gate::TicketCheck check = gate::checkTicket(text, keys);
    // Whatever the input, the line the verifier prints is safe for a terminal.
    for (const char c : gate::reportLine(check))
        if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) > 0x7e)
            fail("the verifier's line holds a control or non-ASCII byte");
    return check.valid();
}

} // namespace fuzz
