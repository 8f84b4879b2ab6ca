#include "widgets/bottomSheet.h"

#include "widgets/overlayLayer.h"

#include <QEvent>
#include <QVBoxLayout>
#include <functional>

namespace {

// Places the panel again whenever the layer (which follows the window) changes size, or the
// panel's contents change what they ask for (the layer, which has no layout, is told so).
class SheetPlacer : public QObject
{
public:
    SheetPlacer(QObject *parent, std::function<void()> place)
        : QObject(parent)
        , m_place(std::move(place))
    {
    }
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Resize || event->type() == QEvent::LayoutRequest)
            m_place();
        return false;
    }

private:
    std::function<void()> m_place;
};

} // namespace

void BottomSheet::place() const
{
    const int height = look.heightFraction > 0 ? int(layer->height() * look.heightFraction)
                                               : panel->sizeHint().height();
    panel->setGeometry(0, layer->height() - height + look.belowEdge, layer->width(), height);
}

BottomSheet BottomSheet::open(QWidget *context, const QString &name, const Look &look)
{
    BottomSheet sheet;
    sheet.look = look;
    sheet.layer = new OverlayLayer(context, look.veil);
    sheet.layer->setObjectName(name);
    sheet.panel = new RaisedPanel(sheet.layer, look.radius, look.fill);
    sheet.panel->setObjectName(QStringLiteral("sheetPanel"));
    sheet.column = new QVBoxLayout(sheet.panel);
    QObject::connect(sheet.layer, &OverlayLayer::tappedOutside, sheet.layer, &OverlayLayer::close);
    sheet.layer->show();
    sheet.layer->raise();
    sheet.panel->show();
    sheet.place();
    sheet.layer->installEventFilter(new SheetPlacer(sheet.layer, [sheet] { sheet.place(); }));
    return sheet;
}
