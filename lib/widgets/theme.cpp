#include "widgets/theme.h"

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

} // namespace theme
