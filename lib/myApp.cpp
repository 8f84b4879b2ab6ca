#include "myApp.h"

#include "widgets/navigator.h"
#include "widgets/theme.h"

#include <QApplication>

#include <QLabel>
#include <QLocale>

MyApp::MyApp(QWidget *firstScreen, QWidget *parent) : QMainWindow(parent), m_navigator(new Navigator(this))
{
    // The light theme, pop-up menus on white, English (United States).
    if (auto *app = qobject_cast<QApplication *>(QCoreApplication::instance()))
        theme::applyLightTheme(*app);
    setWindowTitle(productName());
    setObjectName(QStringLiteral("MyApp"));
    setLocale(QLocale(QLocale::English, QLocale::UnitedStates));
    resize(1280, 800);
    setCentralWidget(m_navigator);

    if (!firstScreen) {
        if (const Navigator::ScreenBuilder login = Navigator::screenBuilder(QStringLiteral("/Login")))
            firstScreen = login(SessionValues(), false);
    }
    if (!firstScreen) {
        // Only while no sign-in screen is linked into the program.
        auto *label = new QLabel(productName());
        label->setAlignment(Qt::AlignCenter);
        firstScreen = label;
    }
    // The first screen carries no route name.
    m_navigator->push(firstScreen);
}
