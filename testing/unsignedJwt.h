#pragma once

#include <QByteArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QString>

// An access token as the service issues it, for a subject and an expiry (seconds since the
// epoch), with a signature the counter never checks.
inline QString unsignedJwt(qint64 expirySeconds, const QString &subject = QStringLiteral("ravi"))
{
    const auto part = [](const QByteArray &json) {
        return json.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
    };
    return QString::fromLatin1(
        part(R"({"alg":"HS256","typ":"JWT"})") + '.'
        + part(QJsonDocument(QJsonObject { { "sub", subject }, { "exp", expirySeconds } }).toJson())
        + ".c2ln");
}
