#pragma once

#include <QColor>
#include <QString>
#include <QVariant>

class QApplication;
class QFont;
class QIcon;
class QWidget;

// The colours that carry meaning across the screens.
namespace theme {
inline QColor accent()
{
    return QColor(0x80, 0x00, 0x00);
} // buttons, links, titles
inline QColor secondaryGold()
{
    return QColor(0xCC, 0xA3, 0x52);
} // borders, table lines, selection
inline QColor lightBeige()
{
    return QColor(0xF6, 0xF2, 0xE6);
} // every other table row
inline QColor faintGold()
{
    return QColor(0xCC, 0xA3, 0x52, 0x26);
}
inline QColor darkGrey()
{
    return QColor(0x42, 0x42, 0x42);
}
inline QColor nearBlack()
{
    return QColor(0x21, 0x21, 0x21);
}
inline QColor successGreen()
{
    return QColor(0x2E, 0x7D, 0x32);
}
inline QColor failureRed()
{
    return QColor(0xC6, 0x28, 0x28);
}
inline QColor disabledFill()
{
    return QColor(0xC8, 0xC8, 0xC8);
} // a disabled button
inline QColor disabledText()
{
    return QColor(0x9E, 0x9E, 0x9E);
} // disabled labels, unchoosable days
inline QColor iconGrey()
{
    return QColor(0x75, 0x75, 0x75);
} // the password field's eye
inline QColor mutedGrey()
{
    return QColor(0x96, 0x96, 0x96);
} // a report header not emphasised
inline QColor offWhite()
{
    return QColor(0xF4, 0xF4, 0xF4);
} // the back arrow's face
inline QColor sheetFill()
{
    return QColor(0xF0, 0xEB, 0xE4, 204);
} // the download sheet
// Veils over the window, from the faintest: a shadow or the download sheet, a bottom sheet, a
// dialog, the sign-in picture.
inline QColor faintVeil()
{
    return QColor(0, 0, 0, 60);
}
inline QColor sheetVeil()
{
    return QColor(0, 0, 0, 90);
}
inline QColor dialogVeil()
{
    return QColor(0, 0, 0, 138);
}
inline QColor pictureVeil()
{
    return QColor(0, 0, 0, int(0.6 * 255));
}

// The light theme with pop-up menus on white, applied to the whole application, and the one
// application style sheet: looks are chosen by a widget's "role" property (see styleSheet()).
void applyLightTheme(QApplication &app);

// The application style sheet. Roles:
//   QPushButton  "primary" (accent fill, white bold label), "secondary" (white, accent outline),
//                "link" (accent bold text), "onAccentPrimary"/"onAccentSecondary" (white on an
//                accent panel), "toggleOption" (with the property selected=true/false)
//   QLineEdit    "field"
//   QLabel       "error", "title", "caption", "onAccent"
//   QFrame       "visitorField" (greyed by :disabled or the property inactive=true)
// Every role has a :disabled look; buttons and the visitor field show :focus (a text field
// keeps one outline whether focused or not: its cursor shows the focus).
QString styleSheet();

// Sets `widget`'s role and re-polishes it so that the new look shows at once.
void setRole(QWidget *widget, const char *role);
// Sets a property the style sheet reads (e.g. "selected") and re-polishes.
void setStyleProperty(QWidget *widget, const char *name, const QVariant &value);

// A font of the given pixel size and weight.
QFont font(double pixelSize, int weight = 400);
// The connection globe: green while connected, red otherwise.
QIcon globeIcon(const QColor &colour);
inline QColor connectionColour(bool connected)
{
    return connected ? successGreen() : failureRed();
}

} // namespace theme
