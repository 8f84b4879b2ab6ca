/*
 * Decodes a ticket's QR text from the outside in and gives nothing at the first step that does not
 * hold: Base64 and decryption, UTF-8, JSON shape, member order and types, then the checksum. Each
 * step relies on those before it, so their order matters; the typed reads near the end depend on
 * the types checked in the loop.
 */
#include "qrText.h"

#include "services/settings.h"
#include "wire/wireCrypto.h"
#include "wire/wireJson.h"

namespace fuzz {

std::optional<QrTicket> openQrText(const std::string &text)
{
    const Settings &s = Settings::current();
    std::string plain;
    try {
        plain = wire::aesCbcDecrypt(wire::base64Decode(text), s.aesKey.toStdString(),
                                    s.aesIv.toStdString());
    } catch (const wire::CryptoError &) {
        return std::nullopt;
    }
    if (!wire::isValidUtf8(plain))
        return std::nullopt;
    const wire::Json json = wire::Json::parse(plain, nullptr, false);
    if (json.is_discarded() || !json.is_object() || json.size() != 9)
        return std::nullopt;
    static const char *const order[] = { "visitors_name",  "age",           "ticket_no",
                                         "monumentCode",   "visitor_type",  "gender",
                                         "static_country", "validity_date", "checksum" };
    std::size_t i = 0;
    for (const auto &[key, value] : json.items()) {
        // The size check above keeps i below 9, so order[i] stays in range.
        if (key != order[i])
            return std::nullopt;
        if (key == std::string("monumentCode") ? !value.is_number_integer() : !value.is_string())
            return std::nullopt;
        ++i;
    }
    for (const char *empty : { "visitors_name", "age", "gender", "static_country" }) {
        if (!json[empty].get_ref<const std::string &>().empty())
            return std::nullopt;
    }
    // A larger unsigned number also passes is_number_integer, but would wrap in the signed read:
    // 9223372036854775808 would come out negative.
    if (json["monumentCode"].is_number_unsigned()
        && json["monumentCode"].get<std::uint64_t>() > std::uint64_t(INT64_MAX))
        return std::nullopt;
    QrTicket ticket { json["ticket_no"].get<std::string>(),
                      json["monumentCode"].get<std::int64_t>(),
                      json["visitor_type"].get<std::string>(),
                      json["validity_date"].get<std::string>() };
    // The checksum joins its fields in another order than the JSON: T1, adult, 2025-01-31 and code
    // 7 give "T1|adult|2025-01-31|7|" and then the suffix.
    const std::string input = ticket.ticketNo + '|' + ticket.visitorType + '|' + ticket.validityDate
        + '|' + std::to_string(ticket.monumentCode) + '|' + s.qrChecksumSuffix.toStdString();
    if (json["checksum"].get<std::string>() != wire::toHex(wire::sha256(input)))
        return std::nullopt;
    return ticket;
}

} // namespace fuzz
