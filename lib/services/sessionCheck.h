#pragma once

#include "models/sessionValues.h"

// The guard of every sale: the signed-in account must still be stored (user name and password
// digest of the session) and its access token not expired (now after its "exp"). A token that
// cannot be read raises JwtError; the caller's handler logs it.
bool isSessionValid(const SessionValues &session);
