#pragma once

#include <QString>
#include <stdexcept>

class JwtError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// Reads the "exp" (seconds since the epoch) of a JWT's payload. The signature is not checked:
// the counter only reads the expiry its own service issued. A text that is not a JWT, or whose
// payload has no numeric "exp" within qint64, is an error, never "not expired".
qint64 jwtExpiry(const QString &token);

// True when `nowSecs` is after the token's expiry; throws JwtError like jwtExpiry.
bool jwtIsExpired(const QString &token, qint64 nowSecs);
