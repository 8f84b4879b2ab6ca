#pragma once

#include "widgets/overlayLayer.h"

#include <QPoint>
#include <QPointer>
#include <QSize>
#include <QStringList>
#include <functional>

class OverlayLayer;
class QWidget;

// The download menu under a screen's "Download" button ("XLSX", "CSV", "PDF").
class HistoryOpenoverlay
{
public:
    HistoryOpenoverlay() = default;
    ~HistoryOpenoverlay();
    HistoryOpenoverlay(const HistoryOpenoverlay &) = delete;
    HistoryOpenoverlay &operator=(const HistoryOpenoverlay &) = delete;

    // Toggles the menu; the anchor is the button's top-left corner in window coordinates and
    // its size. `onSelected` receives the chosen item; the menu closes right after.
    void showHistoryOpenoverlay(QWidget *context, const QStringList &items,
                                const std::function<void(const QString &)> &onSelected,
                                QPoint anchorPosition, QSize anchorSize);
    // Closes the menu when one is open; harmless otherwise.
    void removeOverlay();
    bool isOpen() const { return m_overlay && m_overlay->isOpen(); }

private:
    QPointer<OverlayLayer> m_overlay;
};
