#pragma once

#include <QColor>
#include <QString>

class QApplication;
class QFont;
class QIcon;

// The colours that carry meaning across the screens.
namespace theme {
inline QColor accent() { return QColor(0x80, 0x00, 0x00); }       // buttons, links, titles
inline QColor secondaryGold() { return QColor(0xCC, 0xA3, 0x52); } // borders, table lines, selection
inline QColor lightBeige() { return QColor(0xF6, 0xF2, 0xE6); }    // every other table row
inline QColor faintGold() { return QColor(0xCC, 0xA3, 0x52, 0x26); }
inline QColor darkGrey() { return QColor(0x42, 0x42, 0x42); }
inline QColor nearBlack() { return QColor(0x21, 0x21, 0x21); }
inline QColor successGreen() { return QColor(0x2E, 0x7D, 0x32); }
inline QColor failureRed() { return QColor(0xC6, 0x28, 0x28); }

// The light theme with pop-up menus on white, applied to the whole application.
void applyLightTheme(QApplication &app);

// A font of the given pixel size and weight.
QFont font(double pixelSize, int weight = 400);
// The connection globe: green while connected, red otherwise.
QIcon globeIcon(const QColor &colour);
inline QColor connectionColour(bool connected) { return connected ? successGreen() : failureRed(); }

} // namespace theme
