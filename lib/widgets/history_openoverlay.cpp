/*
 * Opens a drop-down list at an anchor through a guarded pointer, so a second call while it is open
 * closes it and opens nothing.
 */
#include "widgets/history_openoverlay.h"

#include "widgets/dropDownList.h"
#include "widgets/overlayLayer.h"

HistoryOpenoverlay::~HistoryOpenoverlay()
{
    removeOverlay();
}

void HistoryOpenoverlay::showHistoryOpenoverlay(
    QWidget *context, const QStringList &items,
    const std::function<void(const QString &)> &onSelected, QPoint anchorPosition, QSize anchorSize)
{
    if (m_overlay && m_overlay->isOpen()) {
        removeOverlay();
        return;
    }
    m_overlay = openDropDownList(context, items, onSelected, anchorPosition, anchorSize, 16);
}

void HistoryOpenoverlay::removeOverlay()
{
    // Null before the first menu, and again once the layer has been destroyed.
    if (m_overlay)
        m_overlay->close();
    m_overlay = nullptr;
}
