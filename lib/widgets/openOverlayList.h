#pragma once

#include "widgets/overlayLayer.h"

#include <QPoint>
#include <QPointer>
#include <QSize>
#include <QStringList>
#include <functional>

class OverlayLayer;
class QWidget;

// The drop-down list of a toggle row's list option. At most one list is shown at a time.
class CustomOverlayList
{
public:
    CustomOverlayList() = default;
    ~CustomOverlayList();
    CustomOverlayList(const CustomOverlayList &) = delete;
    CustomOverlayList &operator=(const CustomOverlayList &) = delete;

    // Opens the list under the anchor (window position and size), or closes it when one is
    // already shown.
    void showOverlayWithList(QWidget *context, const QStringList &items,
                             const std::function<void(const QString &)> &onSelected, QPoint offset,
                             QSize size, double scaleFactor, const QString &current = QString());
    void removeOverlay();
    bool isShown() const { return m_overlay && m_overlay->isOpen(); }

private:
    QPointer<OverlayLayer> m_overlay;
};
