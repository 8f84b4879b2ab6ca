#pragma once

#include "widgets/theme.h"

#include <QColor>
#include <QString>

class OverlayLayer;
class QVBoxLayout;
class QWidget;
class RaisedPanel;

// A panel sliding up from the bottom of the window over a veil. It spans the window's width and
// keeps to its bottom edge when the window is resized; a tap on the veil closes it.
struct BottomSheet
{
    struct Look
    {
        QColor veil = theme::sheetVeil();
        int radius = 14;
        QColor fill = Qt::white;
        // Its height: a fraction of the window's, else what its contents ask for.
        double heightFraction = 0;
        // How far the panel reaches below the window's edge (rounded corners that do not show).
        int belowEdge = 0;
    };

    OverlayLayer *layer = nullptr;
    RaisedPanel *panel = nullptr;
    QVBoxLayout *column = nullptr; // the panel's own layout, empty
    Look look;

    // Opens the sheet over the window of `context`, placed and shown. It is placed again at each
    // change of the window's size and of its contents.
    static BottomSheet open(QWidget *context, const QString &name, const Look &look);
    // Places it at once (after its contents were added, before the event loop runs).
    void place() const;
};
