// The stored access token's expiry: jwtExpiry, and the footer's countdown built from it. A token
// that cannot be read must end as JwtError, never as a time. An input without a dot is also tried
// as the JSON payload of a token.

#include "fuzzSupport.h"
#include "services/jwt.h"
#include "services/sessionCountdown.h"

#include <QByteArray>
#include <QString>

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    fuzz::initialise(argc, argv);
    return 0;
}

namespace {

void check(const QString &token)
{
    constexpr qint64 now = 1714550400; // 1 May 2024
    bool readable = false;
    qint64 exp = 0;
    try {
        exp = jwtExpiry(token);
        readable = true;
        if (jwtIsExpired(token, now) != (now > exp))
            fuzz::fail("jwtIsExpired disagrees with jwtExpiry");
    } catch (const JwtError &) {
    } catch (const std::exception &e) {
        fuzz::unexpected(e);
    }
    try {
        const SessionCountdown shown = sessionCountdown(token, now, true);
        if (!readable && !shown.text.startsWith(QLatin1String("Error decoding token: ")))
            fuzz::fail("an unreadable token shown as a countdown");
        if (readable && shown.expired != (now > exp))
            fuzz::fail("the countdown disagrees with the expiry");
    } catch (const std::exception &e) {
        fuzz::unexpected(e);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QByteArray input = fuzz::bytes(data, size);
    check(QString::fromUtf8(input));
    // An input without a dot is no token; taken as the payload of one, the mutations reach the
    // JSON the expiry is read from instead of its Base64 form.
    if (!input.contains('.'))
        check(QStringLiteral("eyJhbGciOiJIUzI1NiJ9.")
              + QString::fromLatin1(
                  input.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals))
              + QStringLiteral(".c2ln"));
    return 0;
}
