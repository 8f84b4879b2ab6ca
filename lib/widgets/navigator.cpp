#include "widgets/navigator.h"

#include <QHash>
#include <QKeySequence>
#include <QShortcut>

namespace {
const char *const kRouteProperty = "counterRouteName";

QHash<QString, Navigator::ScreenBuilder> &builders()
{
    static QHash<QString, Navigator::ScreenBuilder> table;
    return table;
}
} // namespace

Navigator::Navigator(QWidget *parent) : QStackedWidget(parent)
{
    setObjectName(QStringLiteral("navigator"));
    auto *back = new QShortcut(QKeySequence::Back, this);
    connect(back, &QShortcut::activated, this, [this] { pop(); });
}

void Navigator::push(QWidget *screen, const QString &routeName)
{
    screen->setProperty(kRouteProperty, routeName);
    addWidget(screen);
    setCurrentWidget(screen);
    emit routeChanged(routeName);
}

void Navigator::replace(QWidget *screen, const QString &routeName)
{
    QWidget *old = currentScreen();
    push(screen, routeName);
    if (old)
        removeScreen(old);
}

bool Navigator::pop()
{
    if (count() < 2)
        return false;
    QWidget *top = currentScreen();
    removeScreen(top);
    setCurrentIndex(count() - 1);
    emit routeChanged(currentRouteName());
    return true;
}

void Navigator::removeScreen(QWidget *screen)
{
    removeWidget(screen);
    screen->hide();
    screen->deleteLater();
}

QWidget *Navigator::currentScreen() const
{
    return count() ? widget(count() - 1) : nullptr;
}

QString Navigator::currentRouteName() const
{
    QWidget *top = currentScreen();
    return top ? top->property(kRouteProperty).toString() : QString();
}

QString Navigator::routeNameOf(const QWidget *widget)
{
    for (const QWidget *w = widget; w; w = w->parentWidget()) {
        const QVariant name = w->property(kRouteProperty);
        if (name.isValid())
            return name.toString();
    }
    return QString();
}

Navigator *Navigator::of(const QWidget *widget)
{
    for (QWidget *w = widget ? widget->parentWidget() : nullptr; w; w = w->parentWidget()) {
        if (auto *navigator = qobject_cast<Navigator *>(w))
            return navigator;
    }
    return nullptr;
}

void Navigator::registerScreen(const QString &routeName, ScreenBuilder builder)
{
    builders().insert(routeName, std::move(builder));
}

Navigator::ScreenBuilder Navigator::screenBuilder(const QString &routeName)
{
    return builders().value(routeName);
}
