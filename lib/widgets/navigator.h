#pragma once

#include "models/sessionValues.h"

#include <QStackedWidget>
#include <functional>

// A screen that says where the keyboard starts on it: when the screen opens, and when a dialog,
// menu or sync over it ends with no control of the screen to give the keyboard back to.
class KeyboardStart
{
public:
    virtual void focusFirstControl() = 0;

protected:
    ~KeyboardStart() = default;
};

// The stack of screens, under a route name (see widgets/routeNames.h) or none. It stays shallow: a
// signed-in operator works on one base screen (booking) with at most one screen over it, and an
// ended session leaves nothing behind. There is no back key: each screen offers its own ways on.
// A screen that leaves the stack is hidden at once and deleted on the next turn of the event
// loop, and with it its timers.
class Navigator : public QStackedWidget
{
    Q_OBJECT
public:
    explicit Navigator(QWidget *parent = nullptr);

    // Shows `screen` over the base screen; any other screen over the base leaves first.
    // On an empty stack `screen` becomes the base.
    void push(QWidget *screen, const QString &routeName = QString());
    // Shows `screen` alone: every screen in the stack leaves (sign-in, sign-out, a fresh booking).
    void replace(QWidget *screen, const QString &routeName = QString());

    // The screen at the bottom of the stack, and back to it: every screen over it leaves.
    QWidget *baseScreen() const;
    void popToBase();
    QWidget *currentScreen() const;
    QString currentRouteName() const;
    int depth() const { return count(); }

    // The smallest size the compact layouts are made for. What the screens ask for never holds
    // the window bigger: each one picks its layout from the size it is given.
    static constexpr QSize smallestSize { 360, 480 };

    // The size a screen made now will be shown at: that of the navigator last laid out (an
    // invalid size while there is none). A screen that sizes itself to it before building its
    // layout builds it once, for the size it is shown at, instead of once more after its first
    // resize.
    static QSize newScreenSize();
    // Gives a screen not yet shown that size.
    static void fitNewScreen(QWidget *screen);

    // The route name of the screen that holds `widget` ("" for a screen without a name).
    static QString routeNameOf(const QWidget *widget);
    // The navigator that shows `widget`, or nullptr.
    static Navigator *of(const QWidget *widget);
    // Gives the keyboard to where the current screen of `anyWidget`'s window starts it; false
    // when that screen names no start.
    static bool focusScreenStart(const QWidget *anyWidget);

    // Builders of the screens reached by name from the navigation bar; each screen's module
    // registers its own. The flag is the booking screen's online flag.
    using ScreenBuilder = std::function<QWidget *(const SessionValues &session, bool online)>;
    static void registerScreen(const QString &routeName, ScreenBuilder builder);
    static ScreenBuilder screenBuilder(const QString &routeName);

signals:
    void routeChanged(const QString &routeName);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void showScreen(QWidget *screen, const QString &routeName);
    void removeScreen(QWidget *screen);
};
