/*
 * Ties route names to screen builders: login ignores the session and the online flag it is handed,
 * home needs both, and the history and report pages register themselves.
 */
#include "screen/routes.h"

#include "screen/History_page.h"
#include "screen/Report_page.h"
#include "screen/home_page.h"
#include "screen/login.h"
#include "widgets/navigator.h"

void registerScreens()
{
    Navigator::registerScreen(routes::login, [](const SessionValues &, bool) { return new Login; });
    Navigator::registerScreen(routes::home,
                              [](const SessionValues &session, bool online) -> QWidget * {
                                  return new HomePage(session, online);
                              });
    HistoryPage::registerRoute();
    ReportPage::registerRoute();
}
