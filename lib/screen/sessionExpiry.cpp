#include "screen/sessionExpiry.h"

#include "screen/routes.h"
#include "services/detachedTask.h"
#include "widgets/alertDailog.h"
#include "widgets/navigator.h"

#include <stdexcept>

void showSessionExpired(QWidget *screen, const SessionValues &session)
{
    Navigator *navigator = Navigator::of(screen);
    const Navigator::ScreenBuilder build = Navigator::screenBuilder(routes::login);
    if (!navigator || !build)
        throw std::runtime_error("the sign-in screen cannot be shown");
    QWidget *signIn = build(session, false);
    // Like a sign-out, the sign-in screen of an ended session carries no route name.
    navigator->replace(signIn);
    // The alert lives over the sign-in screen; nothing waits for it to close.
    runDetached(CustomAlertDailog::ShowAlertDialog(signIn, QStringLiteral("Session Expired")));
}
