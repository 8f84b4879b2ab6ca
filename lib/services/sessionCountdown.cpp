/*
 * Turns the stored token and the current time into the footer's text, where `expired` is set for a
 * token past its time but not for a missing or unreadable one.
 */
#include "services/sessionCountdown.h"

#include "services/jwt.h"

SessionCountdown sessionCountdown(const std::optional<QString> &token, qint64 nowSecs, bool wide)
{
    if (!token)
        return { QStringLiteral("Token not found."), false };
    qint64 exp = 0;
    try {
        exp = jwtExpiry(*token);
    } catch (const std::exception &e) {
        return { QStringLiteral("Error decoding token: ") + QString::fromUtf8(e.what()), false };
    }
    if (nowSecs > exp)
        return { QStringLiteral("The token has already expired."), true };
    // Zero or more here, since a later time returned above. For 3909 seconds: 1 hour, 309 / 60 = 5
    // minutes, 9 seconds.
    const qint64 left = exp - nowSecs;
    const qint64 hours = left / 3600;
    const qint64 minutes = (left % 3600) / 60;
    const qint64 seconds = left % 60;
    return { wide ? QStringLiteral("%1Hrs %2Min %3Sec").arg(hours).arg(minutes).arg(seconds)
                  : QStringLiteral("%1:%2:%3").arg(hours).arg(minutes).arg(seconds),
             false };
}
