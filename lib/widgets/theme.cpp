#include "widgets/theme.h"

#include <QIcon>
#include <QPainter>
#include <QPixmap>

#include <QApplication>
#include <QFont>
#include <QPalette>
#include <QStyle>
#include <QStyleFactory>

namespace theme {

void applyLightTheme(QApplication &app)
{
    if (QStyle *fusion = QStyleFactory::create(QStringLiteral("Fusion")))
        app.setStyle(fusion);
    QPalette palette = app.style()->standardPalette();
    palette.setColor(QPalette::Window, Qt::white);
    palette.setColor(QPalette::Base, Qt::white);
    palette.setColor(QPalette::Text, nearBlack());
    palette.setColor(QPalette::WindowText, nearBlack());
    palette.setColor(QPalette::ButtonText, nearBlack());
    palette.setColor(QPalette::Highlight, accent());
    palette.setColor(QPalette::HighlightedText, Qt::white);
    palette.setColor(QPalette::Link, accent());
    app.setPalette(palette);
    static const QString menus = QStringLiteral("QMenu { background: white; border: 1px solid #d0d0d0; }"
                                                "QMenu::item:selected { background: #F6F2E6; }");
    if (!app.styleSheet().contains(menus))
        app.setStyleSheet(app.styleSheet() + menus);
}

QFont font(double pixelSize, int weight)
{
    QFont f = QApplication::font();
    f.setPixelSize(qRound(pixelSize));
    f.setWeight(QFont::Weight(weight));
    return f;
}

QIcon globeIcon(const QColor &colour)
{
    QPixmap pixmap(48, 48);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(colour, 3.5));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(QRectF(4, 4, 40, 40));
    p.drawEllipse(QRectF(15, 4, 18, 40));
    p.drawLine(QPointF(24, 4), QPointF(24, 44));
    p.drawLine(QPointF(4, 24), QPointF(44, 24));
    p.drawLine(QPointF(8, 14), QPointF(40, 14));
    p.drawLine(QPointF(8, 34), QPointF(40, 34));
    return QIcon(pixmap);
}

} // namespace theme
