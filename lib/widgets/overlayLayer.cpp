/*
 * Covers a window with a child widget that takes presses and paints a veil, and draws rounded
 * panels with a shadow. The layer watches its parent's events from construction until close(),
 * which ends the watch, hides, signals and only then schedules deletion.
 */
#include "widgets/overlayLayer.h"

#include <QEvent>
#include <QGraphicsDropShadowEffect>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

OverlayLayer::OverlayLayer(QWidget *anyWidget, QColor veil) : QWidget(anyWidget->window()), m_veil(veil)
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
    // A slot on closed() may call close() again; with the flag set before the signal, that second
    // call does nothing, so the signal goes out once.
    if (m_closing)
        return;
    m_closing = true;
    if (parentWidget())
        parentWidget()->removeEventFilter(this);
    hide();
    emit closed();
    deleteLater();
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

RaisedPanel::RaisedPanel(QWidget *parent, int radius, QColor fill) : QWidget(parent), m_radius(radius), m_fill(fill)
{
    auto *shadow = new QGraphicsDropShadowEffect(this);
    shadow->setBlurRadius(8);
    shadow->setOffset(0, 1);
    shadow->setColor(QColor(0, 0, 0, 60));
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
    // The half-pixel inset centres the outline on whole pixels: a 100 by 40 panel gets a path from
    // 0.5 to 99.5 across, so a 1-pixel pen stays sharp and inside the widget.
    path.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), m_radius, m_radius);
    painter.fillPath(path, m_fill);
    if (m_border.alpha() > 0) {
        painter.setPen(QPen(m_border, 1));
        painter.drawPath(path);
    }
}
