/*
 * Computes the signature text for a request envelope. Both overloads end in one helper that works
 * on the two wire texts. The overload for Json values serialises them inside the guarded lambda,
 * so a failure there is logged and answered with "" just like a failure while signing.
 */
#include "services/requestChecksumService.h"

#include "services/activityLog.h"
#include "services/settings.h"
#include "wire/wireCrypto.h"

namespace {

QString signature(const std::string &requestText, const std::string &dataText)
{
    const QByteArray &key = Settings::current().checksumKey;
    std::string input;
    // The 1 is the separator: texts of 40 and 60 bytes make 101 bytes of input. The request comes
    // first here, although the envelope itself puts the payload first.
    input.reserve(requestText.size() + 1 + dataText.size());
    input.append(requestText).append(1, '|').append(dataText);
    const wire::Bytes mac
        = wire::hmacSha256(input, wire::Bytes(key.constData(), size_t(key.size())));
    return QString::fromStdString(wire::base64Encode(mac));
}

const activity_log::Entry checksumEntry { QStringLiteral("matchHMacPdfHeader"), QString() };

} // namespace

QString RequestChecksumService::matchHMacPdfHeader(const wire::Json &request,
                                                   const wire::Json &data)
{
    return activity_log::logAndFallBack(
        QStringLiteral("Request CheckSum"), checksumEntry, QString(),
        [&] { return signature(wire::jsonText(request), wire::jsonText(data)); });
}

QString RequestChecksumService::matchHMacPdfHeader(const std::string &requestText,
                                                   const std::string &dataText)
{
    return activity_log::logAndFallBack(QStringLiteral("Request CheckSum"), checksumEntry,
                                        QString(),
                                        [&] { return signature(requestText, dataText); });
}
