#include "widgets/theme.h"

#include <QApplication>
#include <QFont>
#include <QIcon>
#include <QPainter>
#include <QPalette>
#include <QPixmap>
#include <QStyle>
#include <QStyleFactory>
#include <QVariant>
#include <QWidget>

namespace theme {

namespace {
    // Marks where our sheet starts in the application's sheet, so applying the theme twice adds
    // it once.
    const QString kSheetMark = QStringLiteral("/* counter theme */");
} // namespace

QString styleSheet()
{
    // name() gives the form #rrggbb, without alpha. The translucent gold tints in the sheet are
    // therefore written out as rgba(), and do not follow a change of secondaryGold().
    const QString accentName = accent().name();
    const QString goldName = secondaryGold().name();
    const QString greyFill = disabledFill().name();
    const QString greyText = disabledText().name();
    // Where two matching rules weigh the same, the later one wins, so their order matters. For
    // toggleOption, [selected="true"] and :disabled weigh the same and the disabled look wins by
    // coming later; the rule naming both weighs more and beats either. A new state rule has to be
    // placed with this in mind.
    QString sheet = QStringLiteral(R"(
QMenu { background: white; border: 1px solid #d0d0d0; }
QMenu::item:selected { background: #F6F2E6; }

QPushButton[role="primary"] {
    background: @accent; color: white; font-weight: bold;
    border: 2px solid @accent; border-radius: 6px; padding: 8px 24px;
}
QPushButton[role="primary"]:hover { background: #9a1a1a; border-color: #9a1a1a; }
QPushButton[role="primary"]:focus { border: 2px solid @gold; }
QPushButton[role="primary"]:disabled { background: @greyFill; border-color: @greyFill; color: #f4f4f4; }

QPushButton[role="secondary"] {
    background: white; color: @accent; font-weight: bold;
    border: 1px solid @accent; border-radius: 6px; padding: 8px 24px;
}
QPushButton[role="secondary"]:focus { border: 2px solid @gold; }
QPushButton[role="secondary"]:disabled { color: @greyText; border-color: @greyFill; }

QPushButton[role="link"] {
    background: transparent; color: @accent; font-weight: bold;
    border: 1px solid transparent; padding: 2px 4px;
}
QPushButton[role="link"]:focus { border: 1px dotted @accent; }
QPushButton[role="link"]:disabled { color: @greyText; }

QPushButton[role="onAccentPrimary"] {
    background: white; color: @accent; font-weight: bold;
    border: 2px solid white; border-radius: 6px; padding: 6px 14px;
}
QPushButton[role="onAccentPrimary"]:focus { border-color: @gold; }
QPushButton[role="onAccentSecondary"] {
    background: transparent; color: white;
    border: 1px solid white; border-radius: 6px; padding: 6px 14px;
}
QPushButton[role="onAccentSecondary"]:focus { border: 2px solid @gold; }
QPushButton[role="onAccentPrimary"]:disabled, QPushButton[role="onAccentSecondary"]:disabled {
    color: @greyText; border-color: @greyText;
}

QPushButton[role="toggleOption"] {
    background: white; color: #424242;
    border: 1px solid @gold; border-radius: 8px; padding: 0 12px;
}
QPushButton[role="toggleOption"][selected="true"] { background: rgba(204, 163, 82, 38); color: @gold; }
QPushButton[role="toggleOption"]:focus { border: 2px solid @accent; }
QPushButton[role="toggleOption"]:disabled { background: #f4f4f4; color: @greyText; border-color: #d6d6d6; }
QPushButton[role="toggleOption"][selected="true"]:disabled { background: #e6e6e6; color: #7a7a7a; }

QLineEdit[role="field"] {
    background: #F5F5F5; color: #212121;
    border: 1px solid #BDBDBD; border-radius: 5px; padding: 10px 15px;
}
QLineEdit[role="field"]:disabled { color: @greyText; }

QFrame[role="visitorField"] {
    background: rgba(204, 163, 82, 38); border: 1px solid @gold; border-radius: 6px;
}
QFrame[role="visitorField"]:focus { border: 2px solid @accent; }
QFrame[role="visitorField"]:disabled, QFrame[role="visitorField"][inactive="true"] {
    background: transparent; border: 1px solid #d0d0d0;
}
QFrame[role="visitorField"] QLabel { color: black; background: transparent; }
/* A pseudo-state is read on the styled widget only (one on an ancestor matches always): the
   label's own :disabled, and the field's property. */
QFrame[role="visitorField"] QLabel:disabled, QFrame[role="visitorField"][inactive="true"] QLabel { color: grey; }

/* A count's range beside it; said as a warning when a typed number stopped at its end. */
QLabel[role="countRange"] { color: #616161; }
QLabel[role="countRange"][warning="true"] { color: #C62828; font-weight: bold; }
QLineEdit[role="countEdit"][warning="true"] { border: 2px solid #C62828; border-radius: 4px; color: #C62828; }

QPushButton[role="primary"][corners="large"] { border-radius: 10px; }

QLabel[role="error"] { color: #C62828; }
QLabel[role="title"] { color: @accent; }
QLabel[role="caption"], QToolButton[role="caption"] { color: #616161; }
QLabel[role="value"] { color: #212121; }
QLabel[role="onAccent"] { color: white; background: transparent; }
QLabel[role="syncSymbol"] { color: #B8860B; }
QLabel[role="dialogHeader"] {
    background: @accent; color: white; padding: 12px 16px;
    border-top-left-radius: 12px; border-top-right-radius: 12px;
}
QLabel[role="tableHeading"] { border: 1px solid #cfcfcf; padding: 6px; background: @gold; color: white; font-weight: bold; }
QLabel[role="tableCell"] { border: 1px solid #cfcfcf; padding: 6px; }
QLabel[role="profileInitial"] { background: #F6F2E6; color: @gold; border-radius: 20px; }
QLabel[role="toast"] {
    background: rgba(50, 50, 50, 220); color: white; border-radius: 16px; padding: 8px 16px; font-size: 14px;
}
QLabel[role="snackSuccess"] { background: #2E7D32; color: white; padding: 14px 16px; font-size: 14px; }
QLabel[role="snackFailure"] { background: #C62828; color: white; padding: 14px 16px; font-size: 14px; }

QListWidget[role="dropDown"] {
    background: white; border: 1px solid @gold;
    border-bottom-left-radius: 8px; border-bottom-right-radius: 8px;
}
QListWidget[role="dropDown"]::item { padding: 10px 12px; border-bottom: 1px solid #E0E0E0; color: #212121; }
QListWidget[role="dropDown"]::item:selected { background: #F6F2E6; }

QTableView[role="reportTable"] { background: white; border: none; }
QTableView[role="reportTable"] QHeaderView { background: white; }
QTableView[role="reportTable"] QHeaderView::section {
    background: white; border: none; border-bottom: 1px solid @gold; padding: 8px;
}
QFrame[role="reportCard"] { border: 1px solid @gold; border-radius: 10px; background: rgba(204, 163, 82, 15); }
QWidget[role="card"] { background: white; border-radius: 12px; }

QWidget[role="fortBackground"] { border-image: url(:/lib/assets/home_fort.png) 0 0 0 0 stretch stretch; }
QWidget[role="whitePanel"] { background: white; }
QFrame[role="goldRule"] { background: @gold; border: none; }
QFrame[role="blackRule"] { background: black; border: none; }
QFrame[role="divider"] { color: #E0E0E0; }
QFrame[role="ticketCard"] { border: 1px solid @gold; border-radius: 8px; background: white; }
QLabel[role="muted"] { color: grey; }
QLabel[role="strong"] { color: black; }
QLabel[role="dateLine"] { color: @accent; }

QPushButton[role="plain"] { border: 1px solid transparent; background: transparent; }
QPushButton[role="plain"]:focus { border: 1px dotted @accent; }
QPushButton[role="navLink"] {
    color: @accent; font-weight: bold; font-size: 16px; background: transparent;
    border: none; border-bottom: 2px solid transparent; padding: 6px 4px;
}
QPushButton[role="navLink"][current="true"] { border-bottom-color: @accent; }
QPushButton[role="navLink"]:focus { border-bottom: 2px dotted @accent; }
QPushButton[role="menuEntry"] { color: @accent; text-align: left; border: none; background: transparent; }
QPushButton[role="menuEntry"]:focus { border: 1px dotted @accent; }
QPushButton[role="sheetItem"] {
    color: @accent; font-size: 16px; text-align: left; border: none; background: transparent;
}
QPushButton[role="sheetItem"]:focus { border: 1px dotted @accent; }
QPushButton[role="sheetOption"] { border: none; border-radius: 6px; padding: 8px; background: transparent; color: #212121; }
QPushButton[role="sheetOption"][selected="true"] { background: @gold; color: white; }
QPushButton[role="sheetOption"]:disabled, QPushButton[role="sheetOption"][inactive="true"] { color: @greyText; }
QPushButton[role="sheetOption"]:focus { border: 1px dotted @accent; }
QPushButton[role="pickerField"] {
    text-align: left; padding: 10px; border: 1px solid @gold; border-radius: 6px; background: white; color: black;
}
QPushButton[role="pickerField"][placeholder="true"] { color: grey; }
QPushButton[role="pickerField"]:disabled { color: #b0b0b0; border-color: #d0d0d0; }
QPushButton[role="pickerField"]:focus { border: 2px solid @accent; }
QPushButton[role="dateChooser"] {
    border: 1px solid @gold; border-radius: 6px; padding: 8px 14px; background: white; color: black;
}
QPushButton[role="dateChooser"]:focus { border: 2px solid @accent; }

QMenu#profileMenu::item { color: @accent; min-height: 48px; padding: 0 24px; }
QMenu#profileMenu::item:selected, QMenu#compactMenu::item:selected { background: #F6F2E6; }
QMenu#profileMenu::separator { height: 1px; background: #E0E0E0; }
QMenu#compactMenu::item { color: @accent; font-weight: bold; min-height: 44px; padding: 0 24px 0 8px; }
QToolButton#compactProfileHeader { border: 1px solid transparent; border-radius: 4px; background: transparent; }
QToolButton#compactProfileHeader:focus { border: 1px dotted @accent; background: #F6F2E6; }

QTabBar#reportTabs::tab { color: black; background: transparent; padding: 10px 18px; border: none; font-size: 15px; }
QTabBar#reportTabs::tab:selected { color: @accent; border-bottom: 3px solid @accent; }
QTabBar#reportTabs::tab:focus { text-decoration: underline; }
)");
    sheet.replace(QStringLiteral("@accent"), accentName)
        .replace(QStringLiteral("@gold"), goldName)
        .replace(QStringLiteral("@greyFill"), greyFill)
        .replace(QStringLiteral("@greyText"), greyText);
    return kSheetMark + sheet;
}

void applyLightTheme(QApplication &app)
{
    // create() gives null when the style is not available, and the current style then stays. The
    // application takes ownership of the style it is given.
    if (QStyle *fusion = QStyleFactory::create(QStringLiteral("Fusion")))
        app.setStyle(fusion);
    // Read after the style is set, so that the colours not overridden below come from the style in
    // use.
    QPalette palette = app.style()->standardPalette();
    palette.setColor(QPalette::Window, Qt::white);
    palette.setColor(QPalette::Base, Qt::white);
    // Active and inactive windows get the same text colours, so texts do not change when the
    // window loses focus. The disabled group is set apart below.
    for (QPalette::ColorGroup group : { QPalette::Active, QPalette::Inactive }) {
        palette.setColor(group, QPalette::Text, nearBlack());
        palette.setColor(group, QPalette::WindowText, nearBlack());
        palette.setColor(group, QPalette::ButtonText, nearBlack());
    }
    // Disabled texts are grey, not black: what cannot be used must look it.
    palette.setColor(QPalette::Disabled, QPalette::Text, disabledText());
    palette.setColor(QPalette::Disabled, QPalette::WindowText, disabledText());
    palette.setColor(QPalette::Disabled, QPalette::ButtonText, disabledText());
    // Without a group, setColor() sets all three groups, so a selection in a disabled widget has
    // these colours too.
    palette.setColor(QPalette::Highlight, accent());
    palette.setColor(QPalette::HighlightedText, Qt::white);
    palette.setColor(QPalette::Link, accent());
    app.setPalette(palette);
    QString sheet = app.styleSheet();
    // Keeps what other code put before the mark and drops everything from it on. With "A", the
    // mark and the theme in place, a second call cuts back to "A" and appends the theme once more,
    // so it is there once. Rules appended after the theme are lost when it is applied again.
    // Without a mark nothing is cut.
    const qsizetype ours = sheet.indexOf(kSheetMark);
    if (ours >= 0)
        sheet.truncate(ours);
    app.setStyleSheet(sheet + styleSheet());
}

// The role has to be spelled exactly as in the sheet's selectors; with an unknown one no role rule
// matches, and no error is raised.
void setRole(QWidget *widget, const char *role)
{
    setStyleProperty(widget, "role", QString::fromLatin1(role));
}

void setStyleProperty(QWidget *widget, const char *name, const QVariant &value)
{
    if (!widget || widget->property(name) == value)
        return;
    widget->setProperty(name, value);
    // The style sheet matches properties when a widget is polished: polish it again, and the
    // widgets inside it, whose rules may name it ("QTableView[role=...] QHeaderView::section").
    // Sizes measured afterwards (a table's columns) then see the final looks.
    QList<QWidget *> affected { widget };
    affected += widget->findChildren<QWidget *>();
    for (QWidget *w : std::as_const(affected)) {
        // One not yet polished takes its looks, with the property set, when it is first shown
        // or measured: polishing it now would only run the style sheet's selectors twice.
        if (!w->testAttribute(Qt::WA_WState_Polished))
            continue;
        QStyle *style = w->style();
        style->unpolish(w);
        style->polish(w);
    }
    widget->update();
}

// Starts from the application's font, so the family follows it and only size and weight change.
// Where a role's rule names a font-size, as navLink does, the sheet wins over the size set here.
QFont font(double pixelSize, int weight)
{
    QFont f = QApplication::font();
    // Pixel sizes are whole numbers: 16.5 becomes 17. The rounded size must be above 0, or Qt
    // rejects it.
    f.setPixelSize(qRound(pixelSize));
    // The weight is on Qt's numeric scale, where 400 is normal and 700 bold, so steps between such
    // as 600 can be passed as well.
    f.setWeight(QFont::Weight(weight));
    return f;
}

// Draws a globe on a 48 by 48 transparent canvas: outline, inner ellipse for the meridians, then
// straight lines.
QIcon globeIcon(const QColor &colour)
{
    QPixmap pixmap(48, 48);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(colour, 3.5));
    p.setBrush(Qt::NoBrush);
    // The 3.5 pen reaches 1.75 beyond the circle, to about 2.25 from the pixmap's edge, so the
    // outline is not clipped.
    p.drawEllipse(QRectF(4, 4, 40, 40));
    p.drawEllipse(QRectF(15, 4, 18, 40));
    p.drawLine(QPointF(24, 4), QPointF(24, 44));
    p.drawLine(QPointF(4, 24), QPointF(44, 24));
    // At 10 above or below the centre, a circle of radius 20 is about 17.3 wide to each side, from
    // 6.7 to 41.3. Running from 8 to 40 keeps both lines inside the outline.
    p.drawLine(QPointF(8, 14), QPointF(40, 14));
    p.drawLine(QPointF(8, 34), QPointF(40, 34));
    return QIcon(pixmap);
}

} // namespace theme
