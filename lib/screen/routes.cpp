#include "screen/routes.h"

#include "screen/login.h"
#include "widgets/navigator.h"

void registerScreens()
{
    Navigator::registerScreen(QStringLiteral("/Login"), [](const SessionValues &, bool) { return new Login; });
}
