#pragma once

// Opens a ticket's QR text the way QrCodeGeneratorService builds it: standard Base64, AES-256-CBC
// with the settings' key and vector, UTF-8 JSON with exactly the nine members in their order and
// types, and a checksum that matches the ticket number, category, validity date, monument code and
// the settings' suffix. Written here from the text's format, independently of the generator.

#include <cstdint>
#include <optional>
#include <string>

namespace fuzz {

struct QrTicket
{
    std::string ticketNo;
    std::int64_t monumentCode = 0;
    std::string visitorType;
    std::string validityDate;
};

// None when the text is not a valid ticket QR text of these settings. Never throws.
std::optional<QrTicket> openQrText(const std::string &text);

// The gate's verifier, when this build has one: its verdict on `text` (true: a valid ticket), or
// none when no verifier is linked. See qrVerifierHook.cpp.
std::optional<bool> verifierVerdict(const std::string &text);

} // namespace fuzz
