#include "myApp.h"

#include "screen/routes.h"
#include "services/diskSpace.h"
#include "widgets/keyboard.h"
#include "widgets/navigator.h"
#include "widgets/plainLabel.h"
#include "widgets/theme.h"
#include "widgets/toster.h"

#include <QApplication>
#include <QLabel>
#include <QLocale>
#include <QScreen>
#include <QTimer>
#include <algorithm>

MyApp::MyApp(QWidget *firstScreen, QWidget *parent)
    : QMainWindow(parent)
    , m_navigator(new Navigator(this))
{
    // The light theme, pop-up menus on white, English (United States).
    if (auto *app = qobject_cast<QApplication *>(QCoreApplication::instance())) {
        theme::applyLightTheme(*app);
        keyboard::install(*app);
    }
    setWindowTitle(productName());
    setObjectName(QStringLiteral("MyApp"));
    setLocale(QLocale(QLocale::English, QLocale::UnitedStates));
    resize(1280, 800);
    setMinimumSize(Navigator::smallestSize);
    setCentralWidget(m_navigator);

    if (!firstScreen) {
        if (const Navigator::ScreenBuilder login = Navigator::screenBuilder(routes::login))
            firstScreen = login(SessionValues(), false);
    }
    if (!firstScreen) {
        // Only while no sign-in screen is linked into the program.
        auto *label = plainLabel(productName());
        label->setAlignment(Qt::AlignCenter);
        firstScreen = label;
    }
    // The first screen carries no route name.
    m_navigator->push(firstScreen);

    // A disk too full for the next backup and a day of sales is said over whatever screen is
    // shown: the sign-in screen at start, the booking screen before a backup.
    connect(&disk_space::Watch::instance(), &disk_space::Watch::low, this,
            [this](const QString &message) { showToastOrSnackBar(this, message, false, true); });
    QTimer::singleShot(0, this, [] { disk_space::warnIfLow(QStringLiteral("Startup")); });
}

QSize MyApp::restoredSize(const QSize &available)
{
    // A title bar and a frame are not part of the client area; leave room for them.
    constexpr int frameWidth = 16, titleBarHeight = 40;
    return { std::clamp(available.width() - frameWidth, Navigator::smallestSize.width(), 1280),
             std::clamp(available.height() - titleBarHeight, Navigator::smallestSize.height(),
                        800) };
}

void MyApp::showOnScreen()
{
    const QScreen *screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
    if (!screen) {
        show();
        return;
    }
    const QRect area = screen->availableGeometry();
    const QSize size = restoredSize(area.size());
    // Without a window manager nothing maximises the window: the restored geometry must fit too.
    setGeometry(
        QRect(QPoint(0, 0), size).translated(area.center() - QRect(QPoint(0, 0), size).center()));
    showMaximized();
}
