/*
 * Draws an arrow with a painter and packs it twice into one icon, once for each state. The same
 * strokes serve all directions, because the painter is turned before they are drawn.
 */
#include "widgets/arrowIcon.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QTransform>

namespace {

// A direction other than right, up or down is drawn as left.
QPixmap drawArrow(Qt::ArrowType direction, ArrowShape shape, const QColor &colour)
{
    constexpr int size = 48;
    QPixmap pixmap(size, size);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    // Drawn pointing left, then turned.
    const qreal turn = direction == Qt::RightArrow ? 180
        : direction == Qt::UpArrow                 ? 90
        : direction == Qt::DownArrow               ? 270
                                                   : 0;
    // Moves the origin to the centre for the turn and back again, so the arrow turns in place. For
    // an up arrow the tip at (8, 24) lands at (24, 8).
    p.translate(size / 2.0, size / 2.0);
    p.rotate(turn);
    p.translate(-size / 2.0, -size / 2.0);
    p.setPen(QPen(colour, 5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    QPainterPath head;
    if (shape == ArrowShape::Back) {
        head.moveTo(22, 10);
        head.lineTo(8, 24);
        head.lineTo(22, 38);
        p.drawLine(QPointF(9, 24), QPointF(40, 24));
    } else {
        head.moveTo(30, 8);
        head.lineTo(14, 24);
        head.lineTo(30, 40);
    }
    p.drawPath(head);
    return pixmap;
}

} // namespace

QIcon arrowIcon(Qt::ArrowType direction, ArrowShape shape, const QColor &enabled,
                const QColor &disabled)
{
    QIcon icon;
    icon.addPixmap(drawArrow(direction, shape, enabled), QIcon::Normal);
    icon.addPixmap(drawArrow(direction, shape, disabled), QIcon::Disabled);
    return icon;
}
