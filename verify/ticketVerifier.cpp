/*
 * Decides whether a QR text is a genuine ticket and puts the answer into words. checkTicket()
 * takes the text through length, Base64, decryption, UTF-8, JSON, members, compact form and
 * checksum, and the first step that fails ends the check with its fault. One TicketCheck goes
 * along: readMembers() fills it, and the checksum is then computed from those members. Until that
 * checksum matches, they are only what the text claims. reportLine() makes one line of the result;
 * nothing is kept between calls.
 */
#include "ticketVerifier.h"

#include "wire/visitorCategories.h"
#include "wire/wireCrypto.h"
#include "wire/wireJson.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <stdexcept>

namespace gate {

namespace {

    // The members in the order the counter writes them, and whether each is always "".
    struct Member
    {
        const char *name;
        bool alwaysEmpty;
    };
    // readMembers() matches these by position, so a change of order here changes which tickets
    // pass, and wire::Json has to iterate in the order of the text.
    constexpr std::array<Member, 9> kMembers { {
        { "visitors_name", true },
        { "age", true },
        { "ticket_no", false },
        { "monumentCode", false },
        { "visitor_type", false },
        { "gender", true },
        { "static_country", true },
        { "validity_date", false },
        { "checksum", false },
    } };

    // Takes `check` by value and gives it back with what was read so far, so a failed ticket may
    // still carry members.
    TicketCheck fail(TicketCheck check, TicketFault fault, std::string detail)
    {
        check.fault = fault;
        check.detail = std::move(detail);
        return check;
    }

    std::string_view trimmed(std::string_view text)
    {
        const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
        while (!text.empty() && blank(text.front()))
            text.remove_prefix(1);
        while (!text.empty() && blank(text.back()))
            text.remove_suffix(1);
        return text;
    }

    bool isDigits(std::string_view text)
    {
        for (char c : text)
            if (c < '0' || c > '9')
                return false;
        // Empty text has no wrong character to stop the loop, so it is refused here.
        return !text.empty();
    }

    bool isVisitorType(const std::string &text)
    {
        return wire::isVisitorCategoryName(text);
    }

    // Reads the members into `check`; "" when they are as the counter writes them, else what is
    // wrong.
    std::string readMembers(const wire::Json &object, TicketCheck &check, std::string &checksum)
    {
        if (!object.is_object())
            return "not a JSON object";
        // Equal counts also keep kMembers[index++] inside the table in the loop below.
        if (object.size() != kMembers.size())
            return std::to_string(object.size()) + " members instead of "
                + std::to_string(kMembers.size());
        size_t index = 0;
        for (const auto &[key, value] : object.items()) {
            const Member &expected = kMembers[index++];
            // The index has already moved on, so the message counts from 1: a wrong first name is
            // reported as "member 1".
            if (key != expected.name)
                return "member " + std::to_string(index) + " is \"" + printable(key)
                    + "\" instead of \"" + expected.name + "\"";
            if (key == std::string_view("monumentCode")) {
                if (!value.is_number_integer())
                    return "\"monumentCode\" is not an integer";
                // Must come before the conversion, which would turn a larger value negative:
                // 9223372036854775807 passes, 9223372036854775808 is out of range. Negative
                // integers are accepted.
                if (value.is_number_unsigned()
                    && value.get<std::uint64_t>() > std::uint64_t(INT64_MAX))
                    return "\"monumentCode\" is out of range";
                check.monumentCode = value.get<std::int64_t>();
                continue;
            }
            if (!value.is_string())
                return "\"" + key + "\" is not a string";
            const auto &text = value.get_ref<const std::string &>();
            if (expected.alwaysEmpty && !text.empty())
                return "\"" + key + "\" is not empty";
            if (key == std::string_view("ticket_no"))
                check.ticketNo = text;
            else if (key == std::string_view("visitor_type"))
                check.visitorType = text;
            else if (key == std::string_view("validity_date"))
                check.validityDate = text;
            else if (key == std::string_view("checksum"))
                checksum = text;
        }
        // The loop tests names, types and the members that must be empty. These contents are
        // tested once it has ended, so a wrong type in a later member is reported before a bad
        // visitor type or date.
        if (check.ticketNo.empty())
            return "\"ticket_no\" is empty";
        if (!isVisitorType(check.visitorType))
            return "\"visitor_type\" \"" + printable(check.visitorType)
                + "\" is not a visitor category";
        if (!isCalendarDate(check.validityDate))
            return "\"validity_date\" \"" + printable(check.validityDate)
                + "\" is not a dd/MM/yyyy date";
        return {};
    }

} // namespace

bool isCalendarDate(std::string_view text)
{
    if (text.size() != 10 || text[2] != '/' || text[5] != '/')
        return false;
    const std::string_view dd = text.substr(0, 2), mm = text.substr(3, 2), yyyy = text.substr(6, 4);
    if (!isDigits(dd) || !isDigits(mm) || !isDigits(yyyy))
        return false;
    // std::stoi cannot throw here: each part is known to be two or four digits.
    const int day = std::stoi(std::string(dd)), month = std::stoi(std::string(mm)),
              year = std::stoi(std::string(yyyy));
    if (month < 1 || month > 12 || day < 1 || year < 1)
        return false;
    // 29/02/2024 passes, as 2024 divides by 4 and not by 100, which makes February 28 + 1 days.
    // 29/02/1900 fails: 1900 divides by 100 but not by 400.
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    constexpr std::array<int, 12> lengths { 31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31 };
    return day <= lengths[size_t(month - 1)] + (month == 2 && leap ? 1 : 0);
}

std::string printable(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        // Where char is signed, a byte such as 0xC3 would be negative, so it is compared and
        // formatted as unsigned.
        const auto byte = static_cast<unsigned char>(c);
        // Doubled so that a backslash in the text cannot be taken for the start of an escape: a
        // line feed gives \x0A, while those four characters themselves give \\x0A.
        if (c == '\\') {
            out += "\\\\";
        } else if (byte >= 0x20 && byte < 0x7f) {
            out += c;
        } else {
            // Room for the backslash, the x, two hex digits and the closing zero.
            char escaped[5];
            std::snprintf(escaped, sizeof escaped, "\\x%02X", unsigned(byte));
            out += escaped;
        }
    }
    return out;
}

TicketCheck checkTicket(std::string_view qrText, const TicketKeys &keys)
{
    // Tested before the text is looked at, so malformed keys throw even when the text is empty or
    // too long.
    if (keys.aesKey.size() != 32 || keys.aesIv.size() != 16 || keys.checksumSuffix.empty())
        throw std::invalid_argument(
            "ticket keys: the AES key needs 32 bytes, the vector 16, the suffix at least one");

    TicketCheck check;
    const std::string_view text = trimmed(qrText);
    // Blanks around the text are already gone and do not count. Testing the length before decoding
    // bounds the work of the steps below.
    if (text.size() > kMaxTicketTextLength)
        return fail(check, TicketFault::TooLong,
                    std::to_string(text.size()) + " characters, at most "
                        + std::to_string(kMaxTicketTextLength));

    if (text.empty())
        return fail(check, TicketFault::NotBase64, "empty text");
    wire::Bytes cipher;
    try {
        cipher = wire::base64Decode(std::string(text));
    } catch (const wire::CryptoError &e) {
        std::string why = e.what();
        const std::string_view prefix = "not Base64";
        // reportLine() puts the fault's own "not Base64" in front of the detail, so the same words
        // are cut from the message, with the two characters after them: 10 + 2 = 12. The minimum
        // covers a message that ends sooner; one that starts otherwise stays whole.
        why.erase(0, why.starts_with(prefix) ? std::min(why.size(), prefix.size() + 2) : 0);
        return fail(check, TicketFault::NotBase64, why);
    }

    wire::Bytes plain;
    try {
        plain = wire::aesCbcDecrypt(cipher, keys.aesKey, keys.aesIv);
    } catch (const wire::CryptoError &) {
        // A wrong key can by chance leave valid padding. The result then goes on and is normally
        // stopped as not UTF-8 or not JSON.
        return fail(check, TicketFault::CannotDecrypt, "wrong key or damaged text");
    }

    if (!wire::isValidUtf8(plain))
        return fail(check, TicketFault::BadJson, "not UTF-8 text");
    wire::Json object;
    try {
        object = wire::Json::parse(plain);
    } catch (const wire::Json::exception &) {
        return fail(check, TicketFault::BadJson, "not JSON");
    }

    std::string checksum;
    // Members read before the fault stay in `check`. The checksum has a variable of its own, as
    // TicketCheck does not carry it.
    if (std::string wrong = readMembers(object, check, checksum); !wrong.empty())
        return fail(check, TicketFault::MembersWrong, std::move(wrong));

    // Same members, same order: any other spelling of them (blanks between tokens, escapes such
    // as "\u0041" or "\/") was not written by a counter.
    if (wire::jsonText(object) != plain)
        return fail(check, TicketFault::BadJson, "not the counter's compact JSON form");

    // The order differs from the JSON, where monumentCode comes before visitor_type: ticket T1
    // gives T1|Foreigner|15/05/2024|123| and then the suffix.
    const std::string input = check.ticketNo + '|' + check.visitorType + '|' + check.validityDate
        + '|' + std::to_string(check.monumentCode) + '|' + keys.checksumSuffix;
    // Compared as text, so the case of the hex digits counts.
    if (wire::toHex(wire::sha256(input)) != checksum)
        return fail(check, TicketFault::ChecksumMismatch,
                    "the members do not match their checksum");
    return check;
}

std::string faultText(TicketFault fault)
{
    switch (fault) {
    case TicketFault::None:
        return "valid";
    case TicketFault::TooLong:
        return "too long for a ticket";
    case TicketFault::NotBase64:
        return "not Base64";
    case TicketFault::CannotDecrypt:
        return "cannot decrypt";
    case TicketFault::BadJson:
        return "bad JSON";
    case TicketFault::MembersWrong:
        return "members wrong";
    case TicketFault::ChecksumMismatch:
        return "checksum mismatch";
    }
    // Reached only by a value outside the enumerators. With no default above, a compiler that
    // checks enum switches can point out a fault left without a name.
    return "unknown";
}

std::string reportLine(const TicketCheck &check)
{
    if (check.valid())
        return "valid: ticket " + printable(check.ticketNo) + ", monument "
            + std::to_string(check.monumentCode) + ", " + check.visitorType + ", valid on "
            + check.validityDate;
    std::string line = "invalid: " + faultText(check.fault);
    // The one fault for which every member has been read and tested for form, so the claims can be
    // shown. The visitor type is a known category and the date only digits and slashes; the ticket
    // number may hold other bytes and goes through printable().
    if (check.fault == TicketFault::ChecksumMismatch)
        line += " (ticket " + printable(check.ticketNo) + " claims monument "
            + std::to_string(check.monumentCode) + ", " + check.visitorType + ", "
            + check.validityDate + ")";
    else if (!check.detail.empty())
        line += " (" + check.detail + ")";
    return line;
}

} // namespace gate
