/*
 * Turns a plain Enter into button clicks with two event filters. One sits on the application and
 * acts on the button that receives the key; the other sits on a single source widget and clicks a
 * button the caller chose. Qt runs application filters first, so a key the first one consumes
 * never reaches the second.
 */
#include "widgets/keyboard.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QKeyEvent>
#include <QPointer>
#include <QPushButton>
#include <QToolButton>

namespace {

class EnterPressesButton : public QObject
{
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() != QEvent::KeyPress)
            return false;
        auto *key = static_cast<QKeyEvent *>(event);
        if (key->key() != Qt::Key_Return && key->key() != Qt::Key_Enter)
            return false;
        // Keypad Enter carries KeypadModifier, so that bit is masked off; Shift+Enter still passes
        // through.
        if ((key->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier || key->isAutoRepeat())
            return false;
        auto *button = qobject_cast<QAbstractButton *>(watched);
        if (!button || button->isCheckable() || !button->isEnabled() || !button->isVisible())
            return false;
        if (!qobject_cast<QPushButton *>(button) && !qobject_cast<QToolButton *>(button))
            return false;
        if (qobject_cast<QDialog *>(button->window()))
            return false;
        button->click();
        return true;
    }
};

class EnterClicks : public QObject
{
public:
    EnterClicks(QWidget *source, QAbstractButton *button)
        : QObject(source)
        , m_button(button)
    {
        // Being a child of `source`, the filter is deleted with it.
        source->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() != QEvent::KeyPress)
            return false;
        auto *key = static_cast<QKeyEvent *>(event);
        if ((key->key() != Qt::Key_Return && key->key() != Qt::Key_Enter)
            || (key->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier)
            return false;
        // A repeat, or a disabled or destroyed button, clicks nothing, yet the key is still
        // consumed below.
        if (!key->isAutoRepeat() && m_button && m_button->isEnabled())
            m_button->click();
        return true;
    }

private:
    QPointer<QAbstractButton> m_button;
};

} // namespace

namespace keyboard {

void enterClicks(QWidget *source, QAbstractButton *button)
{
    new EnterClicks(source, button);
}

void install(QApplication &app)
{
    static const char *const kName = "enterPressesButton";
    // Without Q_OBJECT the type matches any QObject child, so the name is what identifies the
    // filter.
    if (app.findChild<EnterPressesButton *>(QString::fromLatin1(kName), Qt::FindDirectChildrenOnly))
        return;
    auto *filter = new EnterPressesButton(&app);
    filter->setObjectName(QString::fromLatin1(kName));
    app.installEventFilter(filter);
}

} // namespace keyboard
