/*
 * Turns a request block and its payload into a checksum text, with the work run inside the
 * activity log's guard.
 */
#include "services/requestChecksumService.h"

#include "services/activityLog.h"
#include "services/settings.h"
#include "wire/wireCrypto.h"

QString RequestChecksumService::matchHMacPdfHeader(const wire::Json &request,
                                                   const wire::Json &data)
{
    return activity_log::logAndFallBack(
        QStringLiteral("Request CheckSum"), { QStringLiteral("matchHMacPdfHeader"), QString() },
        QString(), [&] {
            // Fetched inside the guarded lambda, so settings that were not loaded raise where the
            // guard gives "" instead of reaching the caller.
            const QByteArray &key = Settings::current().checksumKey;
            const std::string input = wire::jsonText(request) + "|" + wire::jsonText(data);
            const wire::Bytes mac
                = wire::hmacSha256(input, wire::Bytes(key.constData(), size_t(key.size())));
            return QString::fromStdString(wire::base64Encode(mac));
        });
}
