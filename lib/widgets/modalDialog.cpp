#include "widgets/modalDialog.h"

#include "widgets/navigator.h"
#include "widgets/theme.h"

#include <QAbstractButton>
#include <QApplication>
#include <QEvent>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QTimer>
#include <QVBoxLayout>

namespace {
// The open dialogs, oldest first.
QList<QPointer<ModalDialog>> &openDialogs()
{
    static QList<QPointer<ModalDialog>> dialogs;
    return dialogs;
}

// Not hidden on purpose: a control just added to a shown panel is shown by its layout a moment
// later, and may already take the focus.
bool showable(const QWidget *widget, const QWidget *root)
{
    for (const QWidget *w = widget; w && w != root; w = w->parentWidget()) {
        if (w->isHidden() && w->testAttribute(Qt::WA_WState_ExplicitShowHide))
            return false;
    }
    return true;
}
} // namespace

ModalDialog::ModalDialog(QWidget *context, bool barrierDismissible, int radius)
    : OverlayLayer(context, theme::dialogVeil())
    , m_panel(new RaisedPanel(this, radius))
    , m_body(new QVBoxLayout(m_panel))
    , m_dismissible(barrierDismissible)
{
    setObjectName(QStringLiteral("modalDialog"));
    m_panel->setObjectName(QStringLiteral("dialogPanel"));
    m_panel->installEventFilter(this);
    connect(this, &OverlayLayer::tappedOutside, this, [this] {
        if (m_dismissible)
            done(0);
    });
    connect(this, &OverlayLayer::closed, this, [this] { release(true); });
    setFocusPolicy(Qt::StrongFocus);
    m_panel->show();

    // Take the keyboard now, so that nothing typed from here on reaches the screen beneath;
    // the dialog's own controls take the focus once they are built.
    QWidget *before = QApplication::focusWidget();
    if (!before || before->window() != window())
        before = window()->focusWidget();
    m_previousFocus = before;
    openDialogs().append(this);
    qApp->installEventFilter(this);
    setFocus(Qt::PopupFocusReason);
    QTimer::singleShot(0, this, [this] {
        centre();
        takeFocus();
    });
}

ModalDialog::~ModalDialog()
{
    // Gone with its window (or deleted without closing): nothing to give the focus back to.
    release(/*restoreFocus=*/false);
}

ModalDialog *ModalDialog::top()
{
    QList<QPointer<ModalDialog>> &dialogs = openDialogs();
    dialogs.removeAll(nullptr);
    return dialogs.isEmpty() ? nullptr : dialogs.last().data();
}

void ModalDialog::setPanelSize(int width, int height)
{
    m_panel->setFixedWidth(width);
    m_fixedHeight = height > 0;
    if (m_fixedHeight)
        m_panel->setFixedHeight(height);
    centre();
}

void ModalDialog::setInitialFocus(QWidget *widget)
{
    m_initialFocus = widget;
}

void ModalDialog::centre()
{
    if (!m_fixedHeight) {
        // As tall as the content needs at the panel's width (wrapped text included).
        const int height = m_panel->hasHeightForWidth() ? m_panel->heightForWidth(m_panel->width())
                                                        : m_panel->sizeHint().height();
        m_panel->resize(m_panel->width(), height);
    }
    m_panel->move((width() - m_panel->width()) / 2, (height() - m_panel->height()) / 2);
}

QList<QWidget *> ModalDialog::focusChain() const
{
    QList<QWidget *> chain;
    for (QWidget *w = m_panel->nextInFocusChain(); w && w != m_panel; w = w->nextInFocusChain()) {
        if (m_panel->isAncestorOf(w) && w->isEnabled() && (w->focusPolicy() & Qt::TabFocus)
            && showable(w, m_panel) && !chain.contains(w))
            chain << w;
    }
    return chain;
}

void ModalDialog::takeFocus()
{
    if (m_released || top() != this)
        return;
    QWidget *current = QApplication::focusWidget();
    if (current && current != this && contains(current))
        return; // a control inside already has it
    QWidget *target
        = m_initialFocus && m_initialFocus->isEnabled() && showable(m_initialFocus, m_panel)
        ? m_initialFocus.data()
        : focusChain().value(0, this);
    target->setFocus(Qt::PopupFocusReason);
}

void ModalDialog::moveFocus(bool forward)
{
    const QList<QWidget *> chain = focusChain();
    if (chain.isEmpty()) {
        setFocus(Qt::TabFocusReason);
        return;
    }
    const qsizetype at = chain.indexOf(QApplication::focusWidget());
    qsizetype next;
    if (at < 0)
        next = forward ? 0 : chain.size() - 1;
    else
        next = (at + (forward ? 1 : chain.size() - 1)) % chain.size();
    chain[next]->setFocus(forward ? Qt::TabFocusReason : Qt::BacktabFocusReason);
}

bool ModalDialog::contains(const QObject *object) const
{
    // Pop-ups opened from inside (a calendar's month menu) are windows of their own whose
    // parent chain still leads here.
    for (const QObject *o = object; o; o = o->parent()) {
        if (o == this)
            return true;
    }
    return false;
}

void ModalDialog::release(bool restoreFocus)
{
    if (m_released)
        return;
    m_released = true;
    const bool wasTop = top() == this;
    openDialogs().removeAll(this);
    openDialogs().removeAll(nullptr);
    if (qApp)
        qApp->removeEventFilter(this);
    // A dialog opened over this one gives the focus back where this one would have.
    for (const QPointer<ModalDialog> &other : std::as_const(openDialogs())) {
        if (other && other->m_previousFocus && contains(other->m_previousFocus))
            other->m_previousFocus = m_previousFocus;
    }
    if (!wasTop || !restoreFocus)
        return;
    QWidget *previous = m_previousFocus;
    if (previous && previous != window() && !contains(previous) && previous->isVisible()
        && previous->isEnabled()) {
        previous->setFocus(Qt::PopupFocusReason);
    } else if (ModalDialog *below = top()) {
        below->takeFocus();
    } else if (!Navigator::focusScreenStart(this) && contains(QApplication::focusWidget())) {
        // Nothing to go back to (the dialog opened as its screen was shown): where the screen
        // starts the keyboard, else the window; never the next control in the window's chain
        // that hiding the dialog handed it to (the navigation bar's).
        window()->setFocus(Qt::PopupFocusReason);
    }
}

void ModalDialog::done(int result)
{
    if (m_done)
        return;
    m_done = true;
    // Those waiting for the result hear it while the dialog still stands; a dialog they open
    // at once stacks over this one, and closing this one then leaves the focus with it.
    emit finished(result);
    close();
}

bool ModalDialog::eventFilter(QObject *watched, QEvent *event)
{
    const QEvent::Type type = event->type();
    if ((watched == m_panel && (type == QEvent::Resize || type == QEvent::LayoutRequest))
        || (watched == parentWidget() && type == QEvent::Resize)) {
        QTimer::singleShot(0, this, [this] { centre(); });
        return OverlayLayer::eventFilter(watched, event);
    }
    if (m_released || !watched->isWidgetType() || top() != this)
        return OverlayLayer::eventFilter(watched, event);

    auto *target = static_cast<QWidget *>(watched);
    const bool keyEvent = type == QEvent::KeyPress || type == QEvent::KeyRelease
        || type == QEvent::ShortcutOverride;
    if (!keyEvent && type != QEvent::FocusIn)
        return OverlayLayer::eventFilter(watched, event);
    if (target->window() != window() && !contains(target))
        return false; // another window of the program: not ours to guard
    if (!contains(target)) {
        // Beneath the dialog: no key reaches it, and the focus comes back up. A control the
        // screen gave it to on purpose (its form's first, as it was shown) gets it when the
        // dialog closes; not one Qt moved it to along the chain as a control was hidden.
        if (type == QEvent::FocusIn) {
            if (static_cast<QFocusEvent *>(event)->reason() == Qt::OtherFocusReason)
                m_previousFocus = target;
            QTimer::singleShot(0, this, [this] { takeFocus(); });
        } else
            event->accept();
        return keyEvent;
    }
    if (type == QEvent::ShortcutOverride) {
        // The window's shortcuts belong to the screen beneath: keys typed here stay here.
        event->accept();
        return false;
    }
    if (type != QEvent::KeyPress)
        return false;
    auto *key = static_cast<QKeyEvent *>(event);
    const bool popup = target->window()->windowType() == Qt::Popup;
    const Qt::KeyboardModifiers modifiers = key->modifiers() & ~Qt::ShiftModifier;
    if (!popup && (key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab)
        && modifiers == Qt::NoModifier) {
        moveFocus(key->key() == Qt::Key_Tab && !(key->modifiers() & Qt::ShiftModifier));
        return true;
    }
    if (!popup && key->key() == Qt::Key_Escape) {
        if (m_dismissible)
            done(0);
        return true;
    }
    // Enter presses the focused button, as in a dialog window (a button outside one ignores it).
    if (!popup && (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter)
        && modifiers == Qt::NoModifier) {
        if (auto *button = qobject_cast<QAbstractButton *>(target);
            button && !button->isCheckable()) {
            button->click();
            return true;
        }
    }
    return false;
}
