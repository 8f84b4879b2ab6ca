#pragma once

#include "models/sessionValues.h"

#include <QStackedWidget>

#include <functional>

// The stack of screens. A screen is pushed over the current one (back returns to it) or
// replaces it, under a route name ("/home", "/history", "/report", "/reset-password",
// "/Login") or none. A screen that leaves the stack is deleted, and with it its timers.
class Navigator : public QStackedWidget
{
    Q_OBJECT
public:
    explicit Navigator(QWidget *parent = nullptr);

    void push(QWidget *screen, const QString &routeName = QString());
    // Replaces the current screen (the one on top); the screens below stay.
    void replace(QWidget *screen, const QString &routeName = QString());
    // Back: removes the top screen when another lies below it. Returns whether it did.
    bool pop();

    QWidget *currentScreen() const;
    QString currentRouteName() const;
    int depth() const { return count(); }

    // The route name of the screen that holds `widget` ("" for a screen without a name).
    static QString routeNameOf(const QWidget *widget);
    // The navigator that shows `widget`, or nullptr.
    static Navigator *of(const QWidget *widget);

    // Builders of the screens reached by name from the navigation bar; each screen's module
    // registers its own. The flag is the booking screen's online flag.
    using ScreenBuilder = std::function<QWidget *(const SessionValues &session, bool online)>;
    static void registerScreen(const QString &routeName, ScreenBuilder builder);
    static ScreenBuilder screenBuilder(const QString &routeName);

signals:
    void routeChanged(const QString &routeName);

private:
    void removeScreen(QWidget *screen);
};
