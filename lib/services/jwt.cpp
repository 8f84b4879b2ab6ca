/*
 * Takes the expiry out of a token's middle part, through base64url and then JSON, and compares it
 * with a given time. A step that cannot read its input throws.
 */
#include "services/jwt.h"

#include <QByteArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QStringList>
#include <cmath>

qint64 jwtExpiry(const QString &token)
{
    const QStringList parts = token.split(QLatin1Char('.'));
    if (parts.size() != 3 || parts[0].isEmpty() || parts[1].isEmpty())
        throw JwtError("Invalid token: not a JWT");
    const auto decoded = QByteArray::fromBase64Encoding(
        parts[1].toLatin1(),
        QByteArray::Base64UrlEncoding | QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        throw JwtError("Invalid token: payload is not base64url");
    QJsonParseError error;
    const QJsonDocument payload = QJsonDocument::fromJson(*decoded, &error);
    if (error.error != QJsonParseError::NoError || !payload.isObject())
        throw JwtError("Invalid token: payload is not a JSON object");
    const QJsonValue exp = payload.object().value(QStringLiteral("exp"));
    // Only a JSON number passes; the string "1700000000" is refused.
    if (!exp.isDouble() || !std::isfinite(exp.toDouble()))
        throw JwtError("Invalid token: no expiry");
    // Outside qint64 the conversion is undefined; such a time is no expiry the counter can hold.
    const double seconds = exp.toDouble();
    constexpr double limit = 9223372036854775808.0; // 2^63
    // The bounds differ because -2^63 fits in a qint64 and 2^63 does not.
    if (seconds >= limit || seconds < -limit)
        throw JwtError("Invalid token: expiry out of range");
    // A fraction is dropped: 1700000000.9 gives 1700000000.
    return qint64(seconds);
}

bool jwtIsExpired(const QString &token, qint64 nowSecs)
{
    // The expiry second itself still counts as valid: with expiry 1000, 1000 gives false and 1001
    // true.
    return nowSecs > jwtExpiry(token);
}
