/*
 * Looks the session's account up in the database at each call, then tests the stored token against
 * the clock.
 */
#include "services/sessionCheck.h"

#include "platform/clock.h"
#include "services/databaseServices.h"
#include "services/jwt.h"

bool isSessionValid(const SessionValues &session)
{
    const std::optional<UserCredential> account
        = DatabaseService::instance().getUserData(session.userName, session.passwordDigest);
    if (!account)
        return false;
    // Microseconds are cut down to whole seconds for the comparison.
    return !jwtIsExpired(account->accessToken, Clock::current().nowMicros() / 1000000);
}
