/*
 * Builds the encrypted text of a ticket's QR code. generateQRCode has _jsonText assemble the
 * ticket's fields and checksum as JSON, then passes the result to encryptData, which encrypts it
 * and encodes it in Base64. Both stages run under logAndFallBack, so a failure is logged and comes
 * out as an empty text instead of an exception.
 */
#include "services/qrCodeGeneratorService.h"

#include "services/activityLog.h"
#include "services/settings.h"
#include "wire/visitorCategories.h"
#include "wire/wireCrypto.h"
#include "wire/wireJson.h"

#include <stdexcept>

namespace {
wire::Bytes bytes(const QByteArray &b)
{
    // The length is passed on, so a zero byte inside binary data does not cut it short.
    return wire::Bytes(b.constData(), size_t(b.size()));
}
} // namespace

// The pattern spans 23 characters, so "2024-03-05 14:07:09.123456" is read as 14:07:09.123.
QDateTime JsonDataObj::saleTimeFromText(const QString &timestampText)
{
    // Milliseconds are the precision the validity date needs; extra microsecond digits are ignored.
    return QDateTime::fromString(timestampText.left(23), QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"));
}

QString QrCodeGeneratorService::categoryName(const QString &nationalityCode)
{
    const QByteArray code = nationalityCode.toLatin1();
    const std::string_view name
        = wire::visitorCategoryOfCode(std::string_view(code.constData(), size_t(code.size()))).name;
    return QString::fromLatin1(name.data(), qsizetype(name.size()));
}

QString QrCodeGeneratorService::generateTicketCheckSum(const QString &text)
{
    return QString::fromStdString(wire::toHex(wire::sha256(bytes(text.toUtf8()))));
}

QString QrCodeGeneratorService::_jsonText(const JsonDataObj &data)
{
    // Without this check an invalid time would put an empty validity date into the checksum and
    // the code.
    if (!data.saleTime.isValid())
        throw std::runtime_error("ticket " + data.ticketNo.toStdString()
                                 + " has no readable sale time");
    const QString category = categoryName(data.nationalityCode);
    const QString validityDate = data.saleTime.date().toString(QStringLiteral("dd/MM/yyyy"));
    const QString monumentCode = QString::number(data.monumentCode);
    const QByteArray suffix = Settings::current().qrChecksumSuffix;
    // A verifier must join the same fields in this order: ticket T1, Indian, 5 March 2024 and
    // monument 7 give "T1|Indian|05/03/2024|7|" followed by the suffix. The suffix is hashed but
    // not written to the object.
    const QString checksum
        = generateTicketCheckSum(data.ticketNo + u'|' + category + u'|' + validityDate + u'|'
                                 + monumentCode + u'|' + QString::fromUtf8(suffix));

    wire::Json object = wire::Json::object();
    object["visitors_name"] = "";
    object["age"] = "";
    object["ticket_no"] = data.ticketNo.toStdString();
    object["monumentCode"] = static_cast<std::int64_t>(data.monumentCode);
    object["visitor_type"] = category.toStdString();
    object["gender"] = "";
    object["static_country"] = "";
    object["validity_date"] = validityDate.toStdString();
    object["checksum"] = checksum.toStdString();
    return QString::fromStdString(wire::jsonText(object));
}

QString QrCodeGeneratorService::encryptData(const QString &text)
{
    return activity_log::logAndFallBack(
        QStringLiteral("Encryption"),
        { QStringLiteral("encryptData"), QStringLiteral("QrCodeGeneratorService") }, QString(),
        [&] {
            const Settings &s = Settings::current();
            const wire::Bytes cipher
                = wire::aesCbcEncrypt(bytes(text.toUtf8()), bytes(s.aesKey), bytes(s.aesIv));
            return QString::fromStdString(wire::base64Encode(cipher));
        });
}

QString QrCodeGeneratorService::generateQRCode(const JsonDataObj &data)
{
    const QString json = activity_log::logAndFallBack(
        QStringLiteral("QR"),
        { QStringLiteral("generateQRCode"), QStringLiteral("QrCodeGeneratorService") }, QString(),
        [&] { return _jsonText(data); });
    // A JSON object's text is not empty, so this means _jsonText failed and was logged. Encrypting
    // the empty text would still yield a code, because the padding alone fills a block.
    if (json.isEmpty())
        return QString();
    return encryptData(json);
}
