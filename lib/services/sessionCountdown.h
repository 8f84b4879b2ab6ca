#pragma once

#include <QString>
#include <optional>

// What the footer shows after "Session expires in", from the stored access token.
struct SessionCountdown
{
    QString text;
    bool expired = false;
};

// No token: "Token not found.". Past its "exp": "The token has already expired.". Otherwise the
// time left as "1Hrs 5Min 9Sec" (wide) or "1:5:9" (800 pixels or narrower). A token that cannot be
// read gives "Error decoding token: " and the reason.
SessionCountdown sessionCountdown(const std::optional<QString> &token, qint64 nowSecs, bool wide);
