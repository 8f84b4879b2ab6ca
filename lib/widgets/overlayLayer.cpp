/*
 * Covers a window with a widget that swallows presses and can hold the keyboard focus, and paints
 * rounded panels with a shadow. The layer is a child of the window and watches that window's
 * resize events until close(). A press or Esc closes nothing here: each only emits a signal, and
 * whoever listens decides whether to call close(). Esc handling, the Tab cycle and the return of
 * the focus stay off until takeKeyboard() is called.
 */
#include "widgets/overlayLayer.h"

#include "widgets/navigator.h"
#include "widgets/theme.h"

#include <QApplication>
#include <QEvent>
#include <QGraphicsDropShadowEffect>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

OverlayLayer::OverlayLayer(QWidget *anyWidget, QColor veil)
    : QWidget(anyWidget->window())
    , m_veil(veil)
{
    setObjectName(QStringLiteral("overlayLayer"));
    setAttribute(Qt::WA_DeleteOnClose, false);
    setGeometry(parentWidget()->rect());
    parentWidget()->installEventFilter(this);
    raise();
    show();
}

void OverlayLayer::close()
{
    // The flag is set before any signal goes out, so a slot of closed() that calls close() again
    // returns here, and closed() is emitted once.
    if (m_closing)
        return;
    m_closing = true;
    if (parentWidget())
        parentWidget()->removeEventFilter(this);
    // The focus has to be read before hide(): hiding the layer takes the focus away from its
    // controls, and hadFocus would then be false.
    QWidget *focus = QApplication::focusWidget();
    const bool hadFocus = focus && (focus == this || isAncestorOf(focus));
    hide();
    // If the focus was already outside the layer, it is left where it is.
    if (m_keyboard && hadFocus) {
        if (m_returnFocus && m_returnFocus->isVisible() && m_returnFocus->isEnabled())
            m_returnFocus->setFocus(Qt::PopupFocusReason);
        else
            Navigator::focusScreenStart(this);
    }
    emit closed();
    // Deleted after the calls already queued to it: a coroutine awaiting one of its signals
    // resumes through such a call, and a layer deleted first would drop it (the X server's
    // key events can reach the deferred deletion before that call).
    QMetaObject::invokeMethod(this, &QObject::deleteLater, Qt::QueuedConnection);
}

void OverlayLayer::takeKeyboard(QWidget *first, Escape escape)
{
    m_keyboard = true;
    m_escape = escape;
    QWidget *before = QApplication::focusWidget();
    // A second call made while the focus is inside the layer keeps the control remembered by the
    // first.
    if (before && before != this && !isAncestorOf(before))
        m_returnFocus = before;
    setFocusPolicy(Qt::StrongFocus);
    (first ? first : this)->setFocus(Qt::TabFocusReason);
}

void OverlayLayer::keyPressEvent(QKeyEvent *event)
{
    if (m_keyboard && event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        event->accept();
        if (m_escape == Escape::Cancel)
            emit cancelled();
        else
            emit tappedOutside();
        return;
    }
    QWidget::keyPressEvent(event);
}

bool OverlayLayer::focusNextPrevChild(bool next)
{
    if (!m_keyboard)
        return QWidget::focusNextPrevChild(next);
    QList<QWidget *> chain;
    // The focus chain is a ring through the whole window, so the walk ends when it comes back to
    // the layer.
    for (QWidget *w = nextInFocusChain(); w && w != this; w = w->nextInFocusChain())
        if (isAncestorOf(w) && w->isVisibleTo(this) && w->isEnabled()
            && (w->focusPolicy() & Qt::TabFocus))
            chain << w;
    // True tells Qt the key was dealt with; false would let Tab look for a control outside the
    // layer.
    if (chain.isEmpty())
        return true;
    const qsizetype at = chain.indexOf(QApplication::focusWidget());
    // With three controls, Tab on the last gives (2 + 1) % 3 = 0 and Shift+Tab on the first gives
    // (0 + 2) % 3 = 2. Adding size - 1 instead of subtracting 1 keeps the index from going
    // negative.
    const qsizetype to = at < 0 ? (next ? 0 : chain.size() - 1)
                                : (at + (next ? 1 : chain.size() - 1)) % chain.size();
    chain[to]->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
    return true;
}

void OverlayLayer::mousePressEvent(QMouseEvent *event)
{
    event->accept();
    emit tappedOutside();
}

void OverlayLayer::paintEvent(QPaintEvent *)
{
    if (m_veil.alpha() == 0)
        return;
    QPainter painter(this);
    painter.fillRect(rect(), m_veil);
}

bool OverlayLayer::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == parentWidget() && event->type() == QEvent::Resize)
        setGeometry(parentWidget()->rect());
    return QWidget::eventFilter(watched, event);
}

RaisedPanel::RaisedPanel(QWidget *parent, int radius, QColor fill)
    : QWidget(parent)
    , m_radius(radius)
    , m_fill(fill)
{
    auto *shadow = new QGraphicsDropShadowEffect(this);
    shadow->setBlurRadius(8);
    shadow->setOffset(0, 1);
    shadow->setColor(theme::faintVeil());
    setGraphicsEffect(shadow);
}

void RaisedPanel::setFill(const QColor &fill)
{
    m_fill = fill;
    update();
}

void RaisedPanel::setBorder(const QColor &border)
{
    m_border = border;
    update();
}

void RaisedPanel::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    // A pen 1 pixel wide is centred on the path. On a panel 100 wide the path runs from 0.5 to
    // 99.5, so the outline covers 0 to 100 and is not cut at the edge.
    path.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), m_radius, m_radius);
    painter.fillPath(path, m_fill);
    if (m_border.alpha() > 0) {
        painter.setPen(QPen(m_border, 1));
        painter.drawPath(path);
    }
}
