/*
 * Toggles a single drop-down list, passing on the current item and a size scaled by the caller's
 * factor.
 */
#include "widgets/openOverlayList.h"

#include "widgets/dropDownList.h"
#include "widgets/overlayLayer.h"

CustomOverlayList::~CustomOverlayList()
{
    // The guarded pointer does not own the list, so it is closed here.
    removeOverlay();
}

void CustomOverlayList::showOverlayWithList(QWidget *context, const QStringList &items,
                                            const std::function<void(const QString &)> &onSelected,
                                            QPoint offset, QSize size, double scaleFactor,
                                            const QString &current)
{
    if (m_overlay && m_overlay->isOpen()) {
        removeOverlay();
        return;
    }
    // A scaleFactor of 1.5 passes 24.
    m_overlay
        = openDropDownList(context, items, onSelected, offset, size, 16 * scaleFactor, current);
}

void CustomOverlayList::removeOverlay()
{
    if (m_overlay)
        m_overlay->close();
    m_overlay = nullptr;
}
