#pragma once

#include <QPoint>
#include <QSize>
#include <QStringList>
#include <functional>

class OverlayLayer;
class QWidget;

// The floating list under an anchor, shared by the toggle row's list and the download menu:
// a transparent layer over the window (a tap on it closes the list), and on it a raised white
// panel 150 high whose left edge is the anchor's, whose top is the anchor's bottom - 5 and
// which is as wide as the anchor. Picking a row calls `onSelected` with its text, then closes.
// The list takes the keyboard: Up, Down, Home, End and a typed letter move the highlight (it
// starts on `current`, else on the first row), Enter or Space picks, Esc closes; the focus then
// goes back to where it was.
OverlayLayer *openDropDownList(QWidget *context, const QStringList &items,
                               const std::function<void(const QString &)> &onSelected,
                               QPoint anchorOffset, QSize anchorSize, double fontPixelSize,
                               const QString &current = QString());
