/*
 * Opens a panel with a list of texts under an anchor, on an overlay layer made for the context
 * widget. A tap outside closes the layer; a click on an item closes it and then hands the item's
 * text to the callback.
 */
#include "widgets/dropDownList.h"

#include "widgets/overlayLayer.h"
#include "widgets/theme.h"

#include <QListWidget>
#include <QPointer>
#include <QVBoxLayout>

OverlayLayer *openDropDownList(QWidget *context, const QStringList &items,
                               const std::function<void(const QString &)> &onSelected, QPoint anchorOffset,
                               QSize anchorSize, double fontPixelSize)
{
    auto *layer = new OverlayLayer(context);
    QObject::connect(layer, &OverlayLayer::tappedOutside, layer, &OverlayLayer::close);

    auto *panel = new RaisedPanel(layer, 8);
    panel->setObjectName(QStringLiteral("dropDownPanel"));
    // The panel overlaps the anchor by 5 pixels: an anchor at y = 100 and 40 high puts its top at
    // 135. The height is fixed, so a longer list scrolls.
    panel->setGeometry(anchorOffset.x(), anchorOffset.y() + anchorSize.height() - 5, anchorSize.width(), 150);

    auto *layout = new QVBoxLayout(panel);
    layout->setContentsMargins(0, 0, 0, 10);
    auto *list = new QListWidget(panel);
    list->setObjectName(QStringLiteral("dropDownItems"));
    list->setFont(theme::font(fontPixelSize, QFont::DemiBold));
    list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    theme::setRole(list, "dropDown");
    list->addItems(items);
    layout->addWidget(list);

    QPointer<OverlayLayer> guard(layer);
    // onSelected is captured as a copy, because the reference passed in may be gone by the time of
    // a click.
    QObject::connect(list, &QListWidget::itemClicked, layer, [guard, onSelected](QListWidgetItem *item) {
        // The list is gone before the choice's work (an export, say) runs.
        const QString text = item->text();
        if (guard)
            guard->close();
        if (onSelected)
            onSelected(text);
    });
    panel->show();
    layer->raise();
    return layer;
}
