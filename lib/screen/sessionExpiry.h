#pragma once

#include "models/sessionValues.h"

class QWidget;

// The session of a sale has expired: the sign-in screen replaces `screen` and the alert
// "Session Expired" is shown over it.
void showSessionExpired(QWidget *screen, const SessionValues &session);
