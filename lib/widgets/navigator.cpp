/*
 * Keeps screens as pages of a stacked widget, with the route name stored as a property on each
 * screen. push() and replace() add through showScreen(), and screens leave through removeScreen(),
 * which defers their deletion. Two statics are shared by all navigators: the one last resized,
 * which supplies the size for new screens, and the table of builders by route name.
 */
#include "widgets/navigator.h"

#include <QHash>
#include <QPointer>
#include <QResizeEvent>

namespace {
const char *const kRouteProperty = "counterRouteName";

QPointer<Navigator> &lastLaidOut()
{
    static QPointer<Navigator> navigator;
    return navigator;
}

QHash<QString, Navigator::ScreenBuilder> &builders()
{
    static QHash<QString, Navigator::ScreenBuilder> table;
    return table;
}
} // namespace

Navigator::Navigator(QWidget *parent)
    : QStackedWidget(parent)
{
    setObjectName(QStringLiteral("navigator"));
    // An explicit minimum: the window's own layout takes it instead of the screens' hints, which
    // would otherwise keep a window that was once wide from ever reaching a compact layout.
    setMinimumSize(smallestSize);
}

void Navigator::resizeEvent(QResizeEvent *event)
{
    QStackedWidget::resizeEvent(event);
    lastLaidOut() = this;
}

QSize Navigator::newScreenSize()
{
    const Navigator *navigator = lastLaidOut();
    return navigator ? navigator->size() : QSize();
}

void Navigator::fitNewScreen(QWidget *screen)
{
    // A screen that already has a parent keeps its size, as does any screen before the first
    // resize.
    const QSize size = newScreenSize();
    if (screen && !screen->parentWidget() && size.isValid())
        screen->resize(size);
}

void Navigator::showScreen(QWidget *screen, const QString &routeName)
{
    // Set before the screen joins the stack, so slots run by the stack's own change signal or by
    // routeChanged already find the name.
    screen->setProperty(kRouteProperty, routeName);
    addWidget(screen);
    setCurrentWidget(screen);
    emit routeChanged(routeName);
}

void Navigator::push(QWidget *screen, const QString &routeName)
{
    // Removing from the end leaves index 0, the base, in place; on an empty stack the loop does
    // nothing.
    while (count() > 1)
        removeScreen(widget(count() - 1));
    showScreen(screen, routeName);
}

QWidget *Navigator::baseScreen() const
{
    return count() ? widget(0) : nullptr;
}

void Navigator::popToBase()
{
    // Already at the base, or empty: no routeChanged is emitted.
    if (count() <= 1)
        return;
    while (count() > 1)
        removeScreen(widget(count() - 1));
    setCurrentWidget(widget(0));
    emit routeChanged(widget(0)->property(kRouteProperty).toString());
}

void Navigator::replace(QWidget *screen, const QString &routeName)
{
    // Listed before `screen` is added, so that it is not removed with the rest; it must not be in
    // the stack already. Showing it first means the stack is never empty in between.
    const QList<QWidget *> leaving = [this] {
        QList<QWidget *> all;
        for (int i = 0; i < count(); ++i)
            all.append(widget(i));
        return all;
    }();
    showScreen(screen, routeName);
    for (QWidget *old : leaving)
        removeScreen(old);
}

void Navigator::removeScreen(QWidget *screen)
{
    // This only takes the screen out of the stack; it stays a child of the navigator until
    // deleted.
    removeWidget(screen);
    screen->hide();
    // The screen may be the one whose handler led here; it is deleted once that has returned.
    screen->deleteLater();
}

QWidget *Navigator::currentScreen() const
{
    // The last page is the shown one, because showScreen() appends and makes current.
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
        // A screen pushed without a name holds an empty but valid value, so the search stops
        // there.
        if (name.isValid())
            return name.toString();
    }
    return QString();
}

Navigator *Navigator::of(const QWidget *widget)
{
    // Starts at the parent, so a navigator passed in finds the one around it, not itself.
    for (QWidget *w = widget ? widget->parentWidget() : nullptr; w; w = w->parentWidget()) {
        if (auto *navigator = qobject_cast<Navigator *>(w))
            return navigator;
    }
    return nullptr;
}

bool Navigator::focusScreenStart(const QWidget *anyWidget)
{
    QWidget *window = anyWidget ? anyWidget->window() : nullptr;
    Navigator *navigator = window ? window->findChild<Navigator *>() : nullptr;
    // KeyboardStart is not a QObject, hence dynamic_cast; an empty stack gives null here too.
    auto *start = navigator ? dynamic_cast<KeyboardStart *>(navigator->currentScreen()) : nullptr;
    if (!start)
        return false;
    start->focusFirstControl();
    return true;
}

void Navigator::registerScreen(const QString &routeName, ScreenBuilder builder)
{
    // Registering a name again replaces its earlier builder.
    builders().insert(routeName, std::move(builder));
}

Navigator::ScreenBuilder Navigator::screenBuilder(const QString &routeName)
{
    // An unknown name gives an empty function, which must be tested before it is called.
    return builders().value(routeName);
}
