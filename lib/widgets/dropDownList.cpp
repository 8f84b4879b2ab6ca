/*
 * Opens a list on a layer over the given widget and hands the picked text to a callback. A mouse
 * click and the Enter or Space key end in the same pick function, the keys by way of an event
 * filter on the list. The caller gets the layer back while the list is still open; the choice
 * arrives later.
 */
#include "widgets/dropDownList.h"

#include "widgets/overlayLayer.h"
#include "widgets/theme.h"

#include <QKeyEvent>
#include <QListWidget>
#include <QPointer>
#include <QVBoxLayout>

namespace {
// Enter and Space pick the highlighted row of a list.
class PickKeys : public QObject
{
public:
    PickKeys(QListWidget *list, std::function<void(QListWidgetItem *)> pick)
        : QObject(list)
        , m_list(list)
        , m_pick(std::move(pick))
    {
        // The filter is a child of the list it watches, so it is deleted with it.
        list->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() != QEvent::KeyPress)
            return false;
        const int key = static_cast<QKeyEvent *>(event)->key();
        if (key != Qt::Key_Return && key != Qt::Key_Enter && key != Qt::Key_Space)
            return false;
        if (QListWidgetItem *item = m_list->currentItem())
            m_pick(item);
        // The key is used up even when no row is current, so the list never handles it itself.
        return true;
    }

private:
    QListWidget *m_list;
    std::function<void(QListWidgetItem *)> m_pick;
};
} // namespace

OverlayLayer *openDropDownList(QWidget *context, const QStringList &items,
                               const std::function<void(const QString &)> &onSelected,
                               QPoint anchorOffset, QSize anchorSize, double fontPixelSize,
                               const QString &current)
{
    auto *layer = new OverlayLayer(context);
    QObject::connect(layer, &OverlayLayer::tappedOutside, layer, &OverlayLayer::close);

    auto *panel = new RaisedPanel(layer, 8);
    panel->setObjectName(QStringLiteral("dropDownPanel"));
    // The panel overlaps the anchor by 5: an anchor at y 100 and 40 high puts the panel's top at
    // 135.
    panel->setGeometry(anchorOffset.x(), anchorOffset.y() + anchorSize.height() - 5,
                       anchorSize.width(), 150);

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
    // The click connection and the key filter each keep a copy of this function, which runs after
    // openDropDownList() has returned. It therefore captures onSelected by value, not the
    // reference passed in.
    const auto pick = [guard, onSelected](QListWidgetItem *item) {
        // The list is gone before the choice's work (an export, say) runs.
        const QString text = item->text();
        if (guard)
            guard->close();
        if (onSelected)
            onSelected(text);
    };
    QObject::connect(list, &QListWidget::itemClicked, layer, pick);
    new PickKeys(list, pick);
    // indexOf() gives -1 for a text that is not in the list, and the first row is taken. With no
    // items at all, setCurrentRow(0) leaves no current row.
    const qsizetype at = items.indexOf(current);
    list->setCurrentRow(at < 0 ? 0 : int(at));
    panel->show();
    layer->raise();
    layer->takeKeyboard(list);
    return layer;
}
