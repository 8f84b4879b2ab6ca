#pragma once

// The gate's check of a ticket's QR text: Base64 of AES-256-CBC/PKCS7 over the compact JSON
// object the counter writes, whose "checksum" is the SHA-256 (lower-case hex) of
// ticket_no|visitor_type|validity_date|monumentCode|suffix.
//
// Free of Qt and of global state, so it can be driven by any input (tests, fuzzing) and linked
// into small tools. Nothing it returns carries the key, the vector or the suffix.

#include <cstdint>
#include <string>
#include <string_view>

namespace gate {

// The installation's secrets, as raw bytes: key 32, vector 16, suffix not empty.
struct TicketKeys
{
    std::string aesKey;
    std::string aesIv;
    std::string checksumSuffix;
};

enum class TicketFault {
    None, // the ticket is genuine
    TooLong, // longer than any ticket's text
    NotBase64, // not standard Base64 with padding
    CannotDecrypt, // wrong key or damaged text: no valid AES/PKCS7 plaintext
    BadJson, // decrypted, but not UTF-8 JSON in the counter's compact form
    MembersWrong, // JSON, but not the nine members in the counter's order and types
    ChecksumMismatch, // the members do not match their checksum
};

// The longest text accepted: beyond what a QR symbol holds, and far beyond any ticket.
inline constexpr std::size_t kMaxTicketTextLength = 4096;

struct TicketCheck
{
    TicketFault fault = TicketFault::None;
    std::string detail; // what exactly is wrong; may quote decrypted text (use printable())

    // Filled once the members are read (also for a checksum mismatch, as claimed).
    std::string ticketNo;
    std::int64_t monumentCode = 0;
    std::string visitorType;
    std::string validityDate; // dd/MM/yyyy

    bool valid() const { return fault == TicketFault::None; }
};

// Checks one QR text. Surrounding blanks (spaces, tabs, line ends) are ignored. Never throws
// for any input; throws std::invalid_argument only when the keys themselves are malformed.
TicketCheck checkTicket(std::string_view qrText, const TicketKeys &keys);

// Short English name of a fault, e.g. "checksum mismatch".
std::string faultText(TicketFault fault);

// The one line the verifier prints for a ticket, e.g.
//   valid: ticket KX..123, monument 123, Foreigner, valid on 15/05/2024
//   invalid: checksum mismatch (ticket KX..123 claims Indian, 15/05/2024)
std::string reportLine(const TicketCheck &check);

// Whether `text` is "dd/MM/yyyy" naming a day of the Gregorian calendar.
bool isCalendarDate(std::string_view text);

// `text` safe for a terminal: bytes outside printable ASCII become \xNN, and '\\' becomes "\\\\".
std::string printable(std::string_view text);

} // namespace gate
