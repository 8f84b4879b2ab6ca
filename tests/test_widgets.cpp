// The application shell's widgets, driven offscreen with QTest events over a real database.

#include "models/sessionValues.h"
#include "myApp.h"
#include "screen/sync_loader.h"
#include "services/bookingService.h"
#include "services/commonService.h"
#include "services/connectivity.h"
#include "services/databaseServices.h"
#include "services/reportViews.h"
#include "services/signOutService.h"
#include "support/testEnv.h"
#include "support/widgetHelpers.h"
#include "testing/fakeConnectivity.h"
#include "testing/storeRows.h"
#include "widgets/alertDailog.h"
#include "widgets/customAppBar.h"
#include "widgets/customNoOfVisitorSelection.h"
#include "widgets/customToggleButton.h"
#include "widgets/customtextfeild.h"
#include "widgets/dateRangePicker.h"
#include "widgets/displayPieces.h"
#include "widgets/footer.h"
#include "widgets/history_openoverlay.h"
#include "widgets/logoCarousel.h"
#include "widgets/modalDialog.h"
#include "widgets/navigator.h"
#include "widgets/openOverlayList.h"
#include "widgets/overlayLayer.h"
#include "widgets/profile.h"
#include "widgets/reportPieces.h"
#include "widgets/textController.h"
#include "widgets/theme.h"
#include "widgets/toster.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCalendarWidget>
#include <QCheckBox>
#include <QDir>
#include <QHeaderView>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollBar>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <QVariantAnimation>

namespace {

// The argument is the expiry in whole seconds since the epoch, the same unit as nowSecs(), so
// callers write a lifetime as nowSecs() plus an offset. nowSecs() + 42 gives a token with 42
// seconds left on the test clock, whatever the real time is.
QString jwtWithExpiry(qint64 exp)
{
    return unsignedJwt(exp);
}

// Base fixture for the widget tests: one shown, active 1200 by 800 window that serves as parent
// for what a test builds. Widgets made on the stack are destroyed when the test body ends, before
// TearDown deletes the window. Widgets made with new and parented to the window are left for the
// window to delete.
class WidgetTest : public StoreTest
{
protected:
    // The order matters: the base fixture sets up the store before the database is initialised in
    // it, and connectivity is in place before a widget can ask for it. The window comes last, and
    // a failed wait for it is a fatal failure, so the test body is not run.
    void SetUp() override
    {
        StoreTest::SetUp();
        DatabaseService::instance().initializeDatabase();
        // Tests start offline. The state is set before the fake is installed, so whoever reads
        // connectivity first sees false. Tests that need a network call m_net.set(true)
        // themselves.
        m_net.set(false);
        Connectivity::install(&m_net);
        m_window = std::make_unique<QWidget>();
        m_window->resize(1200, 800);
        // The program's looks, as the application applies them.
        theme::applyLightTheme(*qApp);
        m_window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(m_window.get()));
        // Activation is needed as well as exposure. QApplication::focusWidget() and the key events
        // sent to the window handle depend on an active window, so the focus and keyboard tests
        // would find no focus without it.
        m_window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(m_window.get()));
    }
    // Teardown runs against the order of setup. The window and its widgets go first, while the
    // connectivity fake and the store they may still use exist, and settle() follows so that
    // pending work ends. The fake is then uninstalled, because it was installed by address and
    // m_net dies with the fixture.
    void TearDown() override
    {
        m_window.reset();
        settle();
        Connectivity::install(nullptr);
        StoreTest::TearDown();
    }
    // The fixture clock counts microseconds, and the integer division drops the fraction:
    // 5,900,000 microseconds is 5 seconds. Tokens built from this value and the footer's countdown
    // therefore follow the same controllable time.
    qint64 nowSecs() const { return m_clock.nowMicros() / 1000000; }

    FakeConnectivity m_net;
    std::unique_ptr<QWidget> m_window;
};

// ---- Toggle row, drop-down list, text field, display pieces ------------------------------------

QList<CustomToggleButtonMenu> payment()
{
    // One enabled and one disabled option. The fields that follow the disabled flag, left at their
    // defaults here, make an option open a list and give the list's items, as the drop-down tests
    // below use them.
    return { { "Cash", "Cash" }, { "Credit/Debit card", "Credit/Debit card", /*disabled=*/true } };
}

// The row compares its options with the controller's text when it is built and again on each
// change of the controller. The callback is reserved for presses, so the counter has to stay at
// zero throughout.
TEST_F(WidgetTest, ToggleRowTakesItsSelectionFromTheController)
{
    struct Case
    {
        QString controller;
        QList<bool> marks;
        QString controllerAfter;
    };
    // marks holds one flag per option of payment(), in order. Being disabled stops an option from
    // being pressed but not from being selected by the controller: the last case marks the
    // disabled card option.
    const QList<Case> cases = {
        { "", { true, false }, "Cash" }, // no match: the first option, written silently
        { "cash", { true, false }, "cash" }, // letter case ignored, controller untouched
        { "Unknown", { true, false }, "Cash" },
        { "CREDIT/DEBIT CARD", { false, true }, "CREDIT/DEBIT CARD" },
    };
    for (const Case &c : cases) {
        TextController controller(c.controller);
        int calls = 0;
        CustomToggleButton row(
            "Payment", 1.0, payment(), &controller, [&](const QString &) { ++calls; }, false,
            m_window.get());
        EXPECT_EQ(row.selectionMarks(), c.marks) << c.controller.toStdString();
        EXPECT_EQ(controller.text(), c.controllerAfter);
        EXPECT_EQ(calls, 0) << "the automatic choice calls nobody";

        // A later change of the controller redraws the marks.
        controller.setText("credit/debit card");
        EXPECT_EQ(row.selectionMarks(), QList<bool>({ false, true }));
    }
}

// Three rules are checked on one controller: a press moves the mark and calls the callback, a
// disabled option ignores presses, and a read-only row ignores them on all of its options,
// including one that would open a list.
TEST_F(WidgetTest, ToggleRowPressesFollowTheDisabledAndReadOnlyRules)
{
    TextController controller("Indian");
    QStringList changes;
    QList<CustomToggleButtonMenu> options
        = { { "Indian", "Indian" }, { "Foreigner", "Foreigner" }, { "Card", "Card", true } };
    CustomToggleButton row(
        "Visitor", 1.0, options, &controller, [&](const QString &v) { changes << v; }, false,
        m_window.get());
    row.show();
    click(row.button(1));
    EXPECT_EQ(changes, QStringList { "Foreigner" });
    EXPECT_EQ(row.selectionMarks(), QList<bool>({ false, true, false }));
    EXPECT_EQ(controller.text(), "Indian")
        << "the row never writes the controller after its first show";

    click(row.button(2)); // disabled
    EXPECT_EQ(changes, QStringList { "Foreigner" });
    EXPECT_EQ(row.selectionMarks(), QList<bool>({ false, true, false }));

    // The added option carries a list. With it the read-only row covers both kinds of press, a
    // plain choice and opening a drop-down, and the shared changes list shows if either gets
    // through.
    options.append({ "More", "More", false, true, { "A", "B" } });
    CustomToggleButton readOnly(
        "Visitor", 1.0, options, &controller, [&](const QString &v) { changes << v; }, true,
        m_window.get());
    readOnly.show();
    for (int i = 0; i < options.size(); ++i)
        click(readOnly.button(i));
    EXPECT_EQ(changes, QStringList { "Foreigner" });
    EXPECT_FALSE(readOnly.overlayList().isShown());
    // This row took its mark from the controller, which still says "Indian" because the press on
    // the first row moved that row's mark without writing the text. The two rows therefore show
    // different selections over one controller.
    EXPECT_EQ(readOnly.selectionMarks(), QList<bool>({ true, false, false, false }));

    CustomToggleButton single("One", 1.5, { { "Only", "Only" } }, &controller, {}, false,
                              m_window.get());
    single.show();
    EXPECT_GE(single.button(0)->width(), 225);
}

// Follows one list option through its whole life: open, closed by a second press, closed by a
// choice, closed by a tap outside, and removed together with its row. The changes list shows that
// of these steps just the choice reaches the callback.
TEST_F(WidgetTest, ListOptionOpensAndClosesItsDropDownUnderTheRow)
{
    TextController controller("Cash");
    QStringList changes;
    QStringList items;
    for (int i = 0; i < 12; ++i)
        items << QStringLiteral("Monument %1").arg(i);
    CustomToggleButton row(
        "Monument", 1.0, { { "Cash", "Cash" }, { "", "Other", false, true, items } }, &controller,
        [&](const QString &v) { changes << v; }, false, m_window.get());
    row.move(40, 60);
    row.resize(500, row.sizeHint().height());
    row.show();

    click(row.button(1));
    ASSERT_TRUE(row.overlayList().isShown());
    const QList<QWidget *> panels = visible<QWidget>(m_window.get(), "dropDownPanel");
    ASSERT_EQ(panels.size(), 1);
    const QPoint rowAt = row.buttonRow()->mapTo(m_window.get(), QPoint(0, 0));
    // The panel is as wide as the button row, 150 high, and overlaps the row's lower edge by 5
    // pixels. A row whose buttons start at y 60 and are 40 high would put the panel's top at 60 +
    // 40 - 5 = 95. Both sides are in window coordinates, hence the mapTo above.
    EXPECT_EQ(
        panels[0]->geometry(),
        QRect(rowAt.x(), rowAt.y() + row.buttonRow()->height() - 5, row.buttonRow()->width(), 150));
    auto *list = panels[0]->findChild<QListWidget *>();
    ASSERT_NE(list, nullptr);
    EXPECT_GT(list->verticalScrollBar()->maximum(), 0)
        << "12 items scroll inside the 150-high panel";
    EXPECT_TRUE(changes.isEmpty());

    click(row.button(1)); // a second press closes the list
    EXPECT_FALSE(row.overlayList().isShown());
    // isShown() is already false right after the press, but the panel widget is checked after
    // settle(), which gives the window time to finish removing it.
    settle();
    EXPECT_TRUE(visible<QWidget>(m_window.get(), "dropDownPanel").isEmpty());

    click(row.button(1));
    // The list is looked up again because the earlier pointer belongs to the panel that was closed
    // above. It must not be used once that panel is gone.
    list = visible<QWidget>(m_window.get(), "dropDownPanel").value(0)->findChild<QListWidget *>();
    // An item view receives its mouse events on its viewport, and visualItemRect() answers in
    // viewport coordinates. Clicking the list widget itself would use the wrong target and could
    // miss the item.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                      list->visualItemRect(list->item(2)).center());
    settle();
    EXPECT_EQ(changes, QStringList { "Monument 2" });
    // The option began with an empty value. Choosing the item at index 2 writes that item into the
    // option, so the row keeps the choice after the list has closed.
    EXPECT_EQ(row.options()[1].value, "Monument 2");
    EXPECT_FALSE(row.overlayList().isShown());

    // A tap outside the list closes it and picks nothing.
    click(row.button(1));
    // An open list lies in an overlay layer of its own. Exactly one is expected, which also shows
    // that the layers of the earlier openings are gone. The point used for the tap, x 5, is left
    // of the row, which starts at x 40, and so is outside the panel.
    auto layers = visible<OverlayLayer>(m_window.get());
    ASSERT_EQ(layers.size(), 1);
    click(layers[0], QPoint(5, 700));
    settle();
    EXPECT_FALSE(row.overlayList().isShown());
    EXPECT_EQ(changes, QStringList { "Monument 2" });

    // A row that leaves the screen takes its open list with it.
    auto *leaving = new CustomToggleButton("Monument", 1.0, { { "", "Other", false, true, items } },
                                           &controller, {}, false, m_window.get());
    // This row is made with new so that it can be deleted while its list is open. The deletion has
    // to take the overlay layer along, since a layer left behind would go on covering the window
    // after the row that can close it is gone.
    leaving->show();
    click(leaving->button(0));
    ASSERT_EQ(visible<OverlayLayer>(m_window.get()).size(), 1);
    delete leaving;
    settle();
    EXPECT_TRUE(visible<OverlayLayer>(m_window.get()).isEmpty());
}

// The offset is relative to the window and not to the direct parent, so the positions of all the
// parents add up: 30 + 12 = 42 across and 40 + 7 = 47 down. Overlays are placed with this result,
// as the download menu test does.
TEST_F(WidgetTest, FindOffsetAndHeightGivesWindowPositionAndSize)
{
    auto *holder = new QWidget(m_window.get());
    holder->setGeometry(30, 40, 300, 200);
    auto *key = new QWidget(holder);
    key->setGeometry(12, 7, 90, 33);
    holder->show();
    const QVariantMap where = BaseServices::findOffsetAndHeight(key);
    EXPECT_EQ(where.value("offset").toPoint(), QPoint(42, 47));
    EXPECT_EQ(where.value("size").toSize(), QSize(90, 33));
}

// A password field starts masked and each press of the eye button changes the echo mode. Typing
// goes through to both the controller and the callback. The second field shows the other settings:
// no eye button, plain text, and a read-only line that still shows the controller's text.
TEST_F(WidgetTest, PasswordFieldStartsHiddenAndTheEyeFlipsIt)
{
    TextController controller;
    QStringList changes;
    // The two flags are password and then read-only; the plain field further down passes them the
    // other way round.
    CustomTextField password(
        "Enter password", &controller, true, false, [&](const QString &t) { changes << t; },
        m_window.get());
    password.show();
    EXPECT_EQ(password.lineEdit()->echoMode(), QLineEdit::Password);
    ASSERT_NE(password.eyeButton(), nullptr);
    click(password.eyeButton());
    EXPECT_EQ(password.lineEdit()->echoMode(), QLineEdit::Normal);
    click(password.eyeButton());
    EXPECT_EQ(password.lineEdit()->echoMode(), QLineEdit::Password);

    QTest::keyClicks(password.lineEdit(), "pw");
    EXPECT_EQ(controller.text(), "pw");
    // The callback runs once per key and receives the whole text so far, not the added character:
    // "p" first and then "pw".
    EXPECT_EQ(changes, QStringList({ "p", "pw" }));

    TextController name("ravi");
    CustomTextField plain("Enter user name", &name, false, true, {}, m_window.get());
    EXPECT_EQ(plain.eyeButton(), nullptr);
    EXPECT_EQ(plain.lineEdit()->echoMode(), QLineEdit::Normal);
    EXPECT_EQ(plain.lineEdit()->text(), "ravi");
    EXPECT_TRUE(plain.lineEdit()->isReadOnly());
    EXPECT_EQ(plain.hint(), "Enter user name");
}

// The number of squares is the width divided by four with the remainder dropped: 10 gives 2, 3
// gives 0 and 41 gives 10. The test compares this both with the reported count and with what is
// really painted.
TEST_F(WidgetTest, DottedLineDrawsAQuarterOfItsWidthInSquares)
{
    for (const auto &[width, squares] :
         { std::pair { 10, 2 }, std::pair { 3, 0 }, std::pair { 41, 10 } }) {
        DottedLine line(m_window.get());
        line.setFixedWidth(width);
        line.show();
        EXPECT_EQ(line.dotCount(), squares);
        // Count the gold squares actually drawn along the top row of pixels.
        const QImage image = line.grab().toImage();
        // A square begins where a gold pixel follows one that is not gold, so counting these
        // starts gives the number of squares whatever their width. The pixels gold, gold, white,
        // gold count as 2. The colour must match exactly, so a blended edge pixel would end a run.
        int runs = 0;
        bool inside = false;
        for (int x = 0; x < image.width(); ++x) {
            const bool gold = image.pixelColor(x, 0) == QColor(0xCC, 0xA3, 0x52);
            runs += gold && !inside;
            inside = gold;
        }
        EXPECT_EQ(runs, squares) << "width " << width;
    }
}

TEST_F(WidgetTest, TicketAndTwoColumnRowsShowLabelsOverValues)
{
    TwoColumnRow row("Visit Date", "01-May-2024", "Amount", "₹ 50.0", m_window.get());
    row.resize(400, row.sizeHint().height());
    row.show();
    const auto labels = row.findChildren<QLabel *>("rowLabel");
    const auto values = row.findChildren<QLabel *>("rowValue");
    ASSERT_EQ(labels.size(), 2);
    ASSERT_EQ(values.size(), 2);
    EXPECT_EQ(values[1]->text(), "₹ 50.0");
    EXPECT_LT(labels[0]->geometry().bottom(), values[0]->geometry().top());
    // Widths are taken from the column widgets that hold the labels, not from the labels. A
    // difference of one pixel is allowed because an odd width cannot be split into two equal
    // halves.
    const int left = labels[0]->parentWidget()->width();
    const int right = labels[1]->parentWidget()->width();
    EXPECT_LE(std::abs(left - right), 1) << "two halves of equal width";
    // QRect::right() is the last pixel inside the rectangle, x + width - 1, so another 1 is
    // subtracted to get the empty space. A left column at 0 that is 192 wide has right() 191; with
    // the right one at 208 the gap is 208 - 191 - 1 = 16.
    EXPECT_EQ(labels[1]->parentWidget()->x() - labels[0]->parentWidget()->geometry().right() - 1,
              16);
}

// ---- Messages ----------------------------------------------------------------------------------

TEST_F(WidgetTest, ToastOrSnackBarShowsTheRightTextInTheRightColour)
{
    // objectName tells which of the two kinds of message appeared, and text is the complete
    // wording expected. filePath is optional because a message may have no file to report.
    struct Case
    {
        bool useSnackBar;
        bool success;
        std::optional<QString> filePath;
        QString objectName;
        QString text;
    };
    // The path is added to the text in the case of a successful snack bar. The toast gets a path
    // too and is also a success, yet shows the plain message, and the failed snack bar has no path
    // at all.
    const QList<Case> cases = {
        { false, true, QString("/x/Report.csv"), "toast", "Download complete!" },
        { true, false, std::nullopt, "snackBar", "Download complete!" },
        { true, true, QString("/home/op/Documents/exports/Report.csv"), "snackBar",
          "Download complete. File saved at:\n/home/op/Documents/exports/Report.csv" },
    };
    for (const Case &c : cases) {
        auto *screen = new QWidget(m_window.get());
        showToastOrSnackBar(screen, "Download complete!", c.success, c.useSnackBar, c.filePath);
        const auto shown = visible<TransientMessage>(m_window.get());
        ASSERT_EQ(shown.size(), 1);
        EXPECT_EQ(shown[0]->objectName(), c.objectName);
        EXPECT_EQ(shown[0]->text(), c.text);
        if (c.useSnackBar) {
            saveShot(m_window.get(), c.success ? "snack_bar_success" : "snack_bar_failure");
            EXPECT_EQ(shown[0]->success(), c.success);
            // The pixel near the corner is taken to stay clear of the letters. Comparing green
            // with red checks the meaning of the colour, success or failure, without fixing its
            // exact shade.
            const QColor fill = shown[0]->grab().toImage().pixelColor(2, 2);
            EXPECT_EQ(c.success ? fill.green() > fill.red() : fill.red() > fill.green(), true);
            EXPECT_EQ(shown[0]->width(), m_window->width()) << "along the bottom of the screen";
            // bottom() is the last row inside the rectangle, so a bar that touches the lower edge
            // of an 800-high window ends at 799.
            EXPECT_EQ(shown[0]->geometry().bottom(), m_window->height() - 1);
        }
        // The message is deleted by hand because it would otherwise stay in the window, and the
        // next pass expects to find exactly one message there.
        delete shown[0];
        delete screen;
    }
}

TEST_F(WidgetTest, TextsFromOutsideAreShownAsTheyStandInMessagesDialogsAndNames)
{
    // A service message, a name from the store: read as rich text, "<user>" would vanish and the
    // picture would be drawn.
    const QString markup = "Password for <b>x</b> must not contain <user> <img "
                           "src=\":/lib/assets/zor_print.png\"> &amp;";

    for (const bool snackBar : { false, true }) {
        auto *screen = new QWidget(m_window.get());
        showToastOrSnackBar(screen, markup, false, snackBar);
        const auto messages = visible<TransientMessage>(m_window.get());
        ASSERT_EQ(messages.size(), 1);
        EXPECT_EQ(messages[0]->textFormat(), Qt::PlainText);
        // The "&amp;" at the end of the text is a check of its own: a label that read the text as
        // rich text would show a single "&" there, and the comparison with the unchanged string
        // would fail.
        EXPECT_EQ(displayedText(messages[0]), markup) << (snackBar ? "snack bar" : "toast");
        delete messages[0];
        delete screen;
    }

    // ShowAlertDialog returns while the dialog is still open, and its task becomes ready when the
    // dialog closes. The task is kept in a variable so that this can be checked after the press on
    // OK.
    QCoro::Task<void> alert = CustomAlertDailog::ShowAlertDialog(m_window.get(), markup);
    settle();
    auto *dialog = shown<ModalDialog>(m_window.get(), "alertDialog");
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(displayedText(dialog->findChild<QLabel *>("alertMessage")), markup);
    EXPECT_EQ(labelsReadingMarkup(dialog), QStringList());
    click(dialog->findChild<QPushButton *>("alertOk"));
    settle();
    EXPECT_TRUE(alert.isReady());

    UserProfileWidget profile(markup, m_window.get());
    EXPECT_EQ(displayedText(profile.findChild<QLabel *>("profileName")), markup);
    EXPECT_EQ(labelsReadingMarkup(&profile), QStringList());

    // The footer's blocks are the labels with markup of their own; the counter name in them is
    // escaped, so it too shows as it stands.
    CustomFooter footer("ravi", markup, m_window.get());
    footer.resize(1200, footer.sizeHint().height());
    footer.show();
    settle();
    // The helper names the labels that still interpret markup. Exactly the three footer blocks are
    // accepted, so a new label in the footer that reads markup would change the list and fail
    // here.
    EXPECT_EQ(labelsReadingMarkup(&footer),
              (QStringList { "footerBlock0", "footerBlock1", "footerBlock2" }));
    const auto blocks = visible<QLabel>(&footer, "footerBlock1");
    ASSERT_EQ(blocks.size(), 1);
    EXPECT_EQ(displayedText(blocks[0]), "Counter\n" + markup);
}

// The same long alert is closed in two ways, by its button and by a tap beside the panel, and both
// must finish the task and remove the dialog. The layout is checked in both passes before closing.
TEST_F(WidgetTest, AlertDialogClosesOnOkAndOnATapOutside)
{
    // Six repetitions make the text far longer than one line of the 350-pixel panel. The checks
    // for wrapping, for full height and for the button's place below the text would prove little
    // with a short message.
    const QString longText = QString("The session has expired, please sign in again. ").repeated(6);
    for (const bool outside : { false, true }) {
        QCoro::Task<void> task = CustomAlertDailog::ShowAlertDialog(m_window.get(), longText);
        settle();
        const auto dialogs = visible<ModalDialog>(m_window.get(), "alertDialog");
        ASSERT_EQ(dialogs.size(), 1);
        ModalDialog *dialog = dialogs[0];
        EXPECT_EQ(dialog->panel()->width(), 350);
        auto *message = dialog->findChild<QLabel *>("alertMessage");
        auto *ok = dialog->findChild<QPushButton *>("alertOk");
        EXPECT_EQ(ok->text(), "OK");
        EXPECT_TRUE(message->wordWrap());
        EXPECT_TRUE(message->font().bold());
        EXPECT_LE(message->width(), 350);
        // heightForWidth() is the height the wrapped text needs at the label's present width. A
        // label lower than that would cut off its last lines.
        EXPECT_GE(message->height(), message->heightForWidth(message->width()))
            << "the whole text is shown";
        EXPECT_TRUE(dialog->panel()->rect().contains(ok->geometry()));
        EXPECT_GT(ok->geometry().top(), message->geometry().bottom())
            << "the button stays below the text";
        EXPECT_FALSE(task.isReady());
        if (!outside)
            saveShot(m_window.get(), "alert_dialog");
        // The point (3, 3) lies in the dialog's own area but outside its centred panel, so the
        // dialog receives the press as a tap outside.
        if (outside)
            click(dialog, QPoint(3, 3));
        else
            click(ok);
        settle();
        EXPECT_TRUE(task.isReady());
        EXPECT_TRUE(visible<ModalDialog>(m_window.get()).isEmpty());
    }
}

// ---- Download menu ------------------------------------------------------------------------------

TEST_F(WidgetTest, DownloadMenuTogglesPicksOnceAndSwallowsTapsBeside)
{
    // The two buttons give the menu a known place to attach to and a target beside it. The counter
    // on the second one shows whether a tap meant to close the menu also reaches what lies
    // beneath.
    auto *download = new QPushButton("Download", m_window.get());
    download->setGeometry(900, 100, 160, 40);
    auto *beside = new QPushButton("Beside", m_window.get());
    beside->setGeometry(100, 400, 100, 40);
    download->show();
    beside->show();
    int besideClicks = 0;
    QObject::connect(beside, &QPushButton::clicked, [&] { ++besideClicks; });

    HistoryOpenoverlay menu;
    menu.removeOverlay(); // harmless with nothing open
    EXPECT_FALSE(menu.isOpen());
    QStringList chosen;
    // Does what a press on the download button would do: measure the button and call the menu.
    // Calling it while the menu is open closes the menu, so every use below depends on whether the
    // menu was open before.
    const auto open = [&] {
        const QVariantMap where = BaseServices::findOffsetAndHeight(download);
        menu.showHistoryOpenoverlay(
            m_window.get(), { "XLSX", "CSV", "PDF" },
            [&](const QString &item) {
                // The order is part of the contract: the menu is already closed when the callback
                // runs. An export that opens a dialog or takes long would otherwise run with the
                // menu still covering the window.
                EXPECT_FALSE(menu.isOpen()) << "closed before the export runs";
                chosen << item;
            },
            where["offset"].toPoint(), where["size"].toSize());
    };
    open();
    ASSERT_TRUE(menu.isOpen());
    // The button is at y 100 and 40 high, and the panel overlaps it by 5: 100 + 40 - 5 = 135. Left
    // edge and width are those of the button, and the height is 150 as for the toggle row's list.
    EXPECT_EQ(visible<QWidget>(m_window.get(), "dropDownPanel").value(0)->geometry(),
              QRect(900, 135, 160, 150));
    open();
    EXPECT_FALSE(menu.isOpen()) << "two calls in a row leave it closed";

    open();
    auto *list
        = visible<QWidget>(m_window.get(), "dropDownPanel").value(0)->findChild<QListWidget *>();
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                      list->visualItemRect(list->item(1)).center());
    settle();
    EXPECT_EQ(chosen, QStringList { "CSV" });
    EXPECT_FALSE(menu.isOpen());

    open();
    const auto layers = visible<OverlayLayer>(m_window.get());
    ASSERT_EQ(layers.size(), 1);
    // The press goes to the overlay layer at the place where the other button lies beneath it, as
    // a real press would. The layer uses it up to close the menu, so the button's counter stays at
    // zero.
    QTest::mouseClick(layers[0], Qt::LeftButton, {}, beside->geometry().center());
    settle();
    EXPECT_FALSE(menu.isOpen());
    EXPECT_EQ(besideClicks, 0) << "the tap only closes the menu";
    EXPECT_EQ(chosen, QStringList { "CSV" });
}

// ---- Navigator and MyApp ---------------------------------------------------------------------

TEST_F(WidgetTest, NavigatorKeepsOneBaseScreenAndAtMostOneOverIt)
{
    // The navigator's stack holds a base screen and at most one more. replace() clears everything
    // and leaves the new screen alone, while push() adds the second screen or takes its place. The
    // test follows both, and the deletion of the screens that leave.
    MyApp app(new QLabel("sign-in"));
    EXPECT_EQ(app.locale().name(), "en_US");
    EXPECT_TRUE(qApp->styleSheet().contains("QMenu { background: white;"));
    Navigator *nav = app.navigator();
    EXPECT_EQ(nav->currentRouteName(), "");
    // A QPointer becomes null when its object is deleted, which makes the deletion visible without
    // touching freed memory. The check comes after settle(), because the old screen need not be
    // deleted within the call itself.
    QPointer<QWidget> signIn(nav->currentScreen());
    auto *home = new QLabel("home");
    nav->replace(home, "/home");
    settle();
    EXPECT_EQ(nav->depth(), 1);
    EXPECT_TRUE(signIn.isNull()) << "a screen that leaves is deleted";
    EXPECT_EQ(nav->currentRouteName(), "/home");

    auto *history = new QWidget;
    auto *inner = new QLabel("deep", history);
    nav->push(history, "/history");
    EXPECT_EQ(nav->depth(), 2);
    // Both lookups start from a label inside the screen and not from the screen, so a widget deep
    // in a page can find its route and its navigator through its parents.
    EXPECT_EQ(Navigator::routeNameOf(inner), "/history");
    EXPECT_EQ(Navigator::of(inner), nav);

    // A second push replaces the screen over the base instead of piling up.
    QPointer<QWidget> gone(history);
    nav->push(new QLabel("report"), "/report");
    settle();
    EXPECT_EQ(nav->depth(), 2);
    EXPECT_TRUE(gone.isNull());
    // The base stays the same object when the screen above it is exchanged, so its state survives
    // visits to other screens.
    EXPECT_EQ(nav->widget(0), home);

    // Replacing leaves the new screen alone: nothing of the old stack is left.
    QPointer<QWidget> base(home);
    nav->replace(new QLabel("login"), "/Login");
    settle();
    EXPECT_EQ(nav->depth(), 1);
    EXPECT_TRUE(base.isNull());
    EXPECT_EQ(nav->currentRouteName(), "/Login");
    EXPECT_NE(nav->currentRouteName(), "/login");

    // No key walks back.
    for (const QKeySequence &keys :
         { QKeySequence(QKeySequence::Back), QKeySequence(Qt::ALT | Qt::Key_Left),
           QKeySequence(Qt::Key_Back), QKeySequence(Qt::Key_Backspace) }) {
        // The stack holds a single screen here, so a key that walked back would empty it. The
        // sequences cover the platform's own "back" shortcut, Alt+Left, the Back key and
        // Backspace.
        QTest::keySequence(nav, keys);
        settle();
        EXPECT_EQ(nav->depth(), 1) << keys.toString().toStdString();
    }
}

// ---- Navigation bar ---------------------------------------------------------------------------

class AppBarTest : public WidgetTest
{
protected:
    // The base fixture goes first because the navigator needs its window. The screens are
    // registered in a static table, not in the navigator, and the factories capture this fixture;
    // TearDown has to take them out again.
    void SetUp() override
    {
        WidgetTest::SetUp();
        m_nav = new Navigator(m_window.get());
        m_nav->resize(m_window->size());
        m_nav->show();
        for (const QString &route :
             { QStringLiteral("/home"), QStringLiteral("/history"), QStringLiteral("/report") })
            Navigator::registerScreen(route, [this](const SessionValues &session, bool online) {
                // Each opening through the registered factories is noted with the user name and
                // the connectivity flag it was given. Screens that a test pushes directly do not
                // pass through here and leave no entry.
                m_opened.append({ session.userName, online });
                return screen(session);
            });
    }
    // Empty factories replace the ones that captured this fixture. Without that, the static table
    // would keep calling into a destroyed object in later tests. It is done before the base
    // teardown deletes the window and the navigator in it.
    void TearDown() override
    {
        for (const QString &route :
             { QStringLiteral("/home"), QStringLiteral("/history"), QStringLiteral("/report") })
            Navigator::registerScreen(route, {});
        WidgetTest::TearDown();
    }
    // The smallest screen that carries a navigation bar. With the margins at zero the bar is
    // exactly as wide as the screen, which the layout test relies on when it compares the bar's
    // width with the window's. The stretch keeps the bar at the top.
    static QWidget *screen(const SessionValues &s)
    {
        auto *w = new QWidget;
        auto *column = new QVBoxLayout(w);
        column->setContentsMargins(0, 0, 0, 0);
        column->addWidget(new CustomAppBar(s, w));
        column->addStretch(1);
        return w;
    }
    CustomAppBar *barOf(QWidget *screen) { return screen->findChild<CustomAppBar *>(); }

    Navigator *m_nav = nullptr;
    QList<std::pair<QString, bool>> m_opened;
};

// A link to the current route does nothing, a link to another screen opens it with the same
// session, and HOME leaves a new booking screen as the only one. The first screen is pushed
// directly, so m_opened is still empty until the first link works.
TEST_F(AppBarTest, LinksPushOtherScreensAndIgnoreTheCurrentOne)
{
    const SessionValues session { "101", "Agra", "ravi", "digest", "Counter 7" };
    m_nav->push(screen(session), "/home");
    CustomAppBar *bar = barOf(m_nav->currentScreen());
    EXPECT_EQ(bar->underlinedRoute(), "/home");

    click(bar->linkButton("/home"));
    EXPECT_EQ(m_nav->depth(), 1) << "no second copy of the current screen";
    EXPECT_TRUE(m_opened.isEmpty());

    click(bar->linkButton("/history"));
    EXPECT_EQ(m_nav->depth(), 2);
    EXPECT_EQ(m_nav->currentRouteName(), "/history");
    // The factory received the session's user and the connectivity at that moment, which is false
    // because the fixture starts offline.
    EXPECT_EQ(m_opened, (QList<std::pair<QString, bool>> { { "ravi", false } }));
    CustomAppBar *historyBar = barOf(m_nav->currentScreen());
    EXPECT_EQ(historyBar->underlinedRoute(), "/history");
    EXPECT_EQ(historyBar->session().counterName, "Counter 7");

    click(historyBar->linkButton("/home"));
    settle();
    // HOME replaces the whole stack instead of going back to the screen beneath. The depth falls
    // from 2 to 1, and the new entry in m_opened shows that the screen was built afresh.
    EXPECT_EQ(m_nav->depth(), 1)
        << "HOME from the history screen opens a fresh booking screen alone";
    EXPECT_EQ(m_nav->currentRouteName(), "/home");
    EXPECT_EQ(m_opened.last(), std::make_pair(QString("ravi"), false));
}

// The limit belongs to the compact side: 951 is wide and 950 is not. The widths go wide, narrow,
// wide, narrow, so the bar must switch in both directions and not just take its layout once.
TEST_F(AppBarTest, LayoutSwitchesAtNineHundredFifty)
{
    m_nav->push(screen({ "1", "c", "ravi", "d", "C" }), "/report");
    CustomAppBar *bar = barOf(m_nav->currentScreen());
    for (const auto &[width, wide] : { std::pair { 951, true }, std::pair { 950, false },
                                       std::pair { 1400, true }, std::pair { 400, false } }) {
        // The navigator was sized by hand and is in no layout, so it has to be resized along with
        // the window. The bar follows through its screen's layout.
        m_window->resize(width, 700);
        m_nav->resize(width, 700);
        settle();
        EXPECT_EQ(bar->width(), width);
        EXPECT_EQ(bar->isWideLayout(), wide) << width;
        EXPECT_EQ(bar->linkButton("/home")->isVisible(), wide);
        EXPECT_EQ(bar->menuButton()->isVisible(), !wide);
        EXPECT_EQ(bar->carousel()->isVisible(), !wide);
        EXPECT_TRUE(bar->globeButton()->isVisible());
    }
    EXPECT_EQ(bar->carousel()->height(), 35);
}

// The timer's signal is set off directly, so five steps need no 25 seconds of waiting; the
// interval is checked separately. With four pictures the index after each step is the next one
// modulo 4, which gives 1, 2, 3, 0, 1.
TEST_F(AppBarTest, CarouselAdvancesEveryFiveSecondsAndWraps)
{
    LogoCarousel carousel({ ":/lib/assets/Lumar_logo.png", ":/lib/assets/Tallix_logo.png",
                            ":/lib/assets/zor_print.png", ":/lib/assets/Veltra_logo.png" },
                          m_window.get());
    EXPECT_EQ(carousel.timer()->interval(), 5000);
    EXPECT_TRUE(carousel.timer()->isActive());
    EXPECT_EQ(carousel.transition()->duration(), 800);
    QList<int> seen;
    for (int i = 0; i < 5; ++i) {
        QMetaObject::invokeMethod(carousel.timer(), "timeout");
        seen << carousel.currentIndex();
    }
    EXPECT_EQ(seen, QList<int>({ 1, 2, 3, 0, 1 }));
}

// Bars read the state when they open and then follow each change. The first bar lies beneath the
// second screen and is still expected to follow, so that the globe is right when its screen is
// seen again.
TEST_F(AppBarTest, GlobeFollowsConnectivityOnEveryOpenBar)
{
    m_net.set(true);
    m_nav->push(screen({ "1", "c", "ravi", "d", "C" }), "/home");
    CustomAppBar *first = barOf(m_nav->currentScreen());
    m_nav->push(screen({ "1", "c", "ravi", "d", "C" }), "/history");
    CustomAppBar *second = barOf(m_nav->currentScreen());
    EXPECT_TRUE(first->isConnected()) << "the state at opening";

    m_net.set(false);
    for (CustomAppBar *bar : { first, second }) {
        EXPECT_FALSE(bar->isConnected());
        // The globe's colour is published as a property, so the test need not look at pixels.
        // Names are compared because they show readable values on failure.
        EXPECT_EQ(bar->globeButton()->property("globeColor").value<QColor>().name(),
                  QColor(0xC6, 0x28, 0x28).name());
    }
    m_net.set(true);
    for (CustomAppBar *bar : { first, second })
        EXPECT_EQ(bar->globeButton()->property("globeColor").value<QColor>().name(),
                  QColor(0x2E, 0x7D, 0x32).name());

    click(second->globeButton());
    EXPECT_EQ(m_nav->depth(), 2) << "the globe does nothing";
    // A removed bar no longer listens.
    m_nav->push(screen({ "1", "c", "ravi", "d", "C" }), "/report");
    settle();
    m_net.set(false);
    // Only the first bar may be asked here. The second was deleted with its screen when "/report"
    // took that place over the base, and a connection it had left behind would be hit by this last
    // change.
    EXPECT_FALSE(first->isConnected());
}

// The initial is the upper-cased first letter, while the shown name keeps its own letter case. An
// empty name has no first letter and falls back to "User" with the initial "U".
TEST_F(AppBarTest, ProfileFaceUpperCasesTheInitial)
{
    for (const auto &[name, initial, shown] :
         { std::tuple { QString("ravi"), QString("R"), QString("ravi") },
           std::tuple { QString(""), QString("U"), QString("User") },
           std::tuple { QString("Asha K"), QString("A"), QString("Asha K") } }) {
        UserProfileWidget face(name);
        EXPECT_EQ(face.initial(), initial);
        EXPECT_EQ(face.shownName(), shown);
    }
}

TEST_F(AppBarTest, MenuActionsRunTheirHandlers)
{
    // "Sync with Server" starts a run: without a network it says so; with one and nothing
    // waiting it sends nothing and says that.
    auto syncSaid = [&](const QString &text) {
        // The loop does not stop at a match, because it also deletes each message it finds. That
        // way the next call cannot be satisfied by a text left over from an earlier action.
        settle();
        bool said = false;
        for (TransientMessage *m : m_window->findChildren<TransientMessage *>()) {
            said = said || m->text() == text;
            delete m;
        }
        return said;
    };
    m_net.set(false);
    m_nav->push(screen({ "1", "c", "ravi", "d", "Counter 7" }), "/home");
    CustomAppBar *bar = barOf(m_nav->currentScreen());

    click(bar->profileButton());
    QMenu *menu = visible<QMenu>(bar, "profileMenu").value(0);
    ASSERT_NE(menu, nullptr);
    QStringList labels;
    for (QAction *a : menu->actions()) {
        if (!a->isSeparator())
            labels << a->text();
    }
    EXPECT_EQ(labels, CustomAppBar::menuEntries());
    // The separators stand between the entries and not after the last one: four entries and three
    // separators make 7 actions. The loops around this line skip the separators when they read
    // labels and heights.
    EXPECT_EQ(menu->actions().size(), 7) << "entries separated by dividers";
    for (QAction *a : menu->actions()) {
        if (!a->isSeparator()) {
            EXPECT_GE(menu->actionGeometry(a).height(), 48) << a->text().toStdString();
        }
    }
    // The menu is a window of its own, so its position and the main window's are both turned into
    // screen coordinates before they are subtracted. Its top must lie 50 pixels below the window's
    // top.
    EXPECT_EQ(menu->mapToGlobal(QPoint(0, 0)).y() - m_window->mapToGlobal(QPoint(0, 0)).y(), 50);
    for (QAction *a : menu->actions()) {
        if (a->text() == "Logout")
            a->trigger();
    }
    // Triggering an action from code does not close a popup menu as a mouse press would, so the
    // menu is closed explicitly before the dialog beneath is looked for.
    menu->close();
    settle();
    // Sign-out starts with the reconciliation; "Close" leaves everything as it was.
    auto closeReconciliation = [&] {
        // Closes the sign-out dialog by its "Close" button. The fatal check leaves this lambda and
        // not the whole test; it guards the use of the dialog pointer on the next line.
        ModalDialog *reconciliation = visible<ModalDialog>(m_window.get(), "logoutDialog").value(0);
        ASSERT_NE(reconciliation, nullptr);
        click(reconciliation->findChild<QPushButton *>("logoutClose"));
        settle();
        EXPECT_TRUE(visible<ModalDialog>(m_window.get(), "logoutDialog").isEmpty());
    };
    closeReconciliation();

    // The entries are run by name here. The sync leaves its offline message in the window, where
    // the check below collects it, the forced sign-out opens the same dialog as "Logout", and the
    // unknown name has no visible result.
    bar->handleProfileMenuAction("Sync with Server");
    bar->handleProfileMenuAction("Force Logout");
    settle();
    closeReconciliation();
    bar->handleProfileMenuAction("Something else");
    EXPECT_TRUE(syncSaid("No internet connection. Please try again later."));
    m_net.set(true);

    // The compact menu's profile entry expands to the same actions.
    m_window->resize(900, 700);
    // A width of 900 is below the bar's 950 limit, so the bar switches to its compact layout and
    // the menu button becomes usable.
    m_nav->resize(900, 700);
    settle();
    click(bar->menuButton());
    QMenu *compact = visible<QMenu>(bar, "compactMenu").value(0);
    ASSERT_NE(compact, nullptr);
    QStringList links;
    for (QAction *a : compact->actions())
        links << a->text();
    // The first action holds the profile entry, which is tested through its widgets just below, so
    // the comparison of the links starts at index 1.
    EXPECT_EQ(links.mid(1), QStringList({ "HOME", "HISTORY", "REPORTS" }));
    auto *actions = compact->findChild<QWidget *>("compactProfileActions");
    EXPECT_FALSE(actions->isVisible());
    click(compact->findChild<QToolButton *>("compactProfileHeader"));
    EXPECT_TRUE(actions->isVisible());
    click(compact->findChild<QPushButton *>("compactAction0"));
    // The network was switched on above and nothing waits to be sent, so the same action now gives
    // a different message. This also shows that the first compact button is the sync action.
    EXPECT_TRUE(syncSaid("All data is synced"));
}

// ---- Date-range picker ------------------------------------------------------------------------

class PickerTest : public WidgetTest
{
protected:
    // Settles first, because a dialog opened by a picker task or by a press need not be visible
    // straight away. When no dialog of that name is visible, value(0) on the empty list gives a
    // null pointer, so callers can compare with nullptr.
    ModalDialog *dialog(const QString &name)
    {
        settle();
        return visible<ModalDialog>(m_window.get(), name).value(0);
    }
    // The date of the fixture's clock, 2024-05-01 when a test starts. The fixed dates written into
    // the picker tests depend on it.
    QDate today() const { return m_clock.nowLocal().date(); }
};

// Walks through both dialogs and checks the range each calendar allows. The start may lie up to 30
// days back and not after today; the end may lie between the chosen start and today. The result is
// the pair of chosen days.
TEST_F(PickerTest, StartAndEndCalendarsKeepTheirLimits)
{
    auto task = DateRangePicker::pick(m_window.get(), today(), today());
    ModalDialog *start = dialog("startDateDialog");
    ASSERT_NE(start, nullptr);
    EXPECT_EQ(start->panel()->size(), QSize(450, 400));
    EXPECT_EQ(start->findChild<QLabel *>("pickerTitle")->text(), "Select Start Date");
    EXPECT_EQ(start->findChild<QPushButton *>("pickerConfirm")->text(), "Next");
    auto *calendar = start->findChild<QCalendarWidget *>();
    EXPECT_EQ(calendar->minimumDate(), QDate(2024, 4, 1)) << "30 days before 2024-05-01";
    EXPECT_EQ(calendar->maximumDate(), QDate(2024, 5, 1));
    EXPECT_EQ(calendar->selectedDate(), today());
    saveShot(m_window.get(), "picker_start");

    click(start, QPoint(3, 3));
    EXPECT_NE(dialog("startDateDialog"), nullptr) << "a tap outside the start dialog does nothing";

    calendar->setSelectedDate(QDate(2024, 3, 31)); // outside: held at the first day
    EXPECT_EQ(calendar->selectedDate(), QDate(2024, 4, 1));
    // This choice becomes the lower limit of the second calendar, which is why 19 April is moved
    // up to 20 April there although the first calendar would accept it.
    calendar->setSelectedDate(QDate(2024, 4, 20));
    click(start->findChild<QPushButton *>("pickerConfirm"));

    ModalDialog *end = dialog("endDateDialog");
    ASSERT_NE(end, nullptr);
    EXPECT_EQ(end->findChild<QLabel *>("pickerTitle")->text(), "Select End Date");
    EXPECT_EQ(end->findChild<QPushButton *>("pickerConfirm")->text(), "Submit");
    auto *endCalendar = end->findChild<QCalendarWidget *>();
    EXPECT_EQ(endCalendar->minimumDate(), QDate(2024, 4, 20)) << "no day before the chosen start";
    EXPECT_EQ(endCalendar->maximumDate(), today());
    endCalendar->setSelectedDate(QDate(2024, 4, 19));
    EXPECT_EQ(endCalendar->selectedDate(), QDate(2024, 4, 20));
    endCalendar->setSelectedDate(QDate(2024, 4, 25));
    saveShot(m_window.get(), "picker_end");
    click(end->findChild<QPushButton *>("pickerConfirm"));
    settle();
    // The task is checked before its value is fetched. waitFor() on a task that is still open
    // would wait for a dialog nobody closes, and the test would hang instead of failing.
    ASSERT_TRUE(task.isReady());
    EXPECT_EQ(QCoro::waitFor(task), (DateRange { QDate(2024, 4, 20), QDate(2024, 4, 25) }));
}

// Three ways out give no range: closing the first dialog, closing the second, and a tap outside
// the second. A tap outside the first is missing from the list because that dialog ignores it. The
// start chosen before a cancelled end is dropped too.
TEST_F(PickerTest, CancelPathsReturnNothing)
{
    enum class How { CloseStart, CloseEnd, TapOutsideEnd };
    for (How how : { How::CloseStart, How::CloseEnd, How::TapOutsideEnd }) {
        auto task = DateRangePicker::pick(m_window.get(), today(), today());
        ModalDialog *start = dialog("startDateDialog");
        ASSERT_NE(start, nullptr);
        if (how == How::CloseStart) {
            click(start->findChild<QToolButton *>("pickerClose"));
        } else {
            click(start->findChild<QPushButton *>("pickerConfirm"));
            ModalDialog *end = dialog("endDateDialog");
            ASSERT_NE(end, nullptr);
            if (how == How::CloseEnd)
                click(end->findChild<QToolButton *>("pickerClose"));
            else
                click(end, QPoint(3, 3));
        }
        settle();
        ASSERT_TRUE(task.isReady());
        EXPECT_EQ(QCoro::waitFor(task), std::nullopt);
        EXPECT_TRUE(visible<ModalDialog>(m_window.get()).isEmpty());
    }
}

// The picker used by keyboard alone. Keys are sent to the window handle, so they arrive wherever
// the focus is, as real ones do, and the test fails if a dialog did not take the focus.
TEST_F(PickerTest, ArrowsMoveTheDayEnterTakesItAndEscIsATapOutside)
{
    auto press = [&](Qt::Key k) {
        QTest::keyClick(m_window->windowHandle(), k);
        settle();
    };
    auto task = DateRangePicker::pick(m_window.get(), today(), today());
    ModalDialog *start = dialog("startDateDialog");
    ASSERT_NE(start, nullptr);
    auto *calendar = start->findChild<QCalendarWidget *>();
    press(Qt::Key_Escape);
    EXPECT_EQ(dialog("startDateDialog"), start) << "Esc, like a tap outside, keeps the start";
    press(Qt::Key_Right);
    EXPECT_EQ(calendar->selectedDate(), today()) << "no day after today";
    // Up goes back one week and Left one day, 7 + 1 = 8 days in all. From 1 May that is 23 April,
    // well inside the 30 days allowed.
    press(Qt::Key_Up);
    press(Qt::Key_Left);
    EXPECT_EQ(calendar->selectedDate(), today().addDays(-8));

    // The day the keys are on stands out in the accent colour, white on maroon.
    auto *days = calendar->findChild<QAbstractItemView *>();
    // The day view must hold the focus, since the accent colour is expected on the day the keys
    // are on. visualRect() gives that day's cell in viewport coordinates for the pixel count that
    // follows.
    ASSERT_EQ(QApplication::focusWidget(), days);
    const QRect cell = days->visualRect(days->currentIndex());
    const QImage shot = days->grab().toImage();
    int maroon = 0;
    for (int y = cell.top(); y <= cell.bottom(); ++y)
        for (int x = cell.left(); x <= cell.right(); ++x) {
            const QColor c = shot.pixelColor(x, y);
            // Counts pixels that are clearly red with little green or blue. More than half of the
            // cell must qualify, so the day's fill passes while maroon text on white would not,
            // and the white digits have room.
            maroon += c.red() > 90 && c.green() < 70 && c.blue() < 70;
        }
    EXPECT_GT(maroon, cell.width() * cell.height() / 2);

    press(Qt::Key_Return);
    ModalDialog *end = dialog("endDateDialog");
    ASSERT_NE(end, nullptr) << "Enter takes the day and goes on";
    EXPECT_EQ(end->findChild<QCalendarWidget *>()->minimumDate(), today().addDays(-8));
    press(Qt::Key_Left);
    press(Qt::Key_Enter);
    ASSERT_TRUE(task.isReady());
    // The end calendar opened on today, so one press of Left makes it yesterday. The result is 23
    // April to 30 April.
    EXPECT_EQ(QCoro::waitFor(task), (DateRange { today().addDays(-8), today().addDays(-1) }));

    auto cancelled = DateRangePicker::pick(m_window.get(), today(), today());
    ASSERT_NE(dialog("startDateDialog"), nullptr);
    press(Qt::Key_Return);
    ASSERT_NE(dialog("endDateDialog"), nullptr);
    press(Qt::Key_Escape);
    ASSERT_TRUE(cancelled.isReady()) << "Esc, like a tap outside, cancels the end";
    EXPECT_EQ(QCoro::waitFor(cancelled), std::nullopt);
    EXPECT_TRUE(visible<ModalDialog>(m_window.get()).isEmpty());
}

// The bar opens the picker with the range confirmed last time. The range is observed through the
// export that follows each confirmed picking, so the test counts files and reads the bar's
// remembered dates whenever a new one appears.
TEST_F(PickerTest, NavigationBarRemembersItsLastRange)
{
    CustomAppBar bar(SessionValues { "1", "c", "ravi", "d", "C" }, m_window.get());
    // Each confirmed picking saves one file in the export folder.
    auto exportedFiles = [&] {
        return QDir(m_root.filePath("exports")).entryList({ "Activity Logs Report *.csv" }).size();
    };
    int exportedCount = 0;
    QList<DateRange> exported;
    // Adds an entry if the number of export files has grown since the last call, so calling it
    // after a cancelled picking changes nothing. The dates come from the bar's memory, not from
    // the file.
    auto noteExport = [&] {
        if (exportedFiles() > exportedCount) {
            exportedCount = exportedFiles();
            exported << DateRange { bar.rememberedStart(), bar.rememberedEnd() };
        }
        // The clock moves on by a second so that the next export does not get the same file name.
        // A second file of the same name would replace the first, and the count would not grow.
        m_clock.advanceSecs(1); // the next file gets a name of its own
    };

    bar.handleProfileMenuAction("Activity Logs");
    click(dialog("startDateDialog")->findChild<QPushButton *>("pickerConfirm"));
    click(dialog("endDateDialog")->findChild<QPushButton *>("pickerConfirm"));
    settle();
    noteExport();
    ASSERT_EQ(exported.size(), 1);
    EXPECT_EQ(exported[0], (DateRange { today(), today() })) << "Next and Submit alone give today";

    bar.handleProfileMenuAction("Activity Logs");
    auto *calendar = dialog("startDateDialog")->findChild<QCalendarWidget *>();
    calendar->setSelectedDate(QDate(2024, 4, 10));
    click(dialog("startDateDialog")->findChild<QPushButton *>("pickerConfirm"));
    dialog("endDateDialog")->findChild<QCalendarWidget *>()->setSelectedDate(QDate(2024, 4, 12));
    click(dialog("endDateDialog")->findChild<QPushButton *>("pickerConfirm"));
    settle();
    noteExport();
    ASSERT_EQ(exported.size(), 2);

    bar.handleProfileMenuAction("Activity Logs");
    // The two dialogs open on 10 and 12 April, the days confirmed in the previous round, and not
    // on today. The picking is then given up in the second dialog, which must leave the remembered
    // range as it was.
    EXPECT_EQ(dialog("startDateDialog")->findChild<QCalendarWidget *>()->selectedDate(),
              QDate(2024, 4, 10));
    click(dialog("startDateDialog")->findChild<QPushButton *>("pickerConfirm"));
    EXPECT_EQ(dialog("endDateDialog")->findChild<QCalendarWidget *>()->selectedDate(),
              QDate(2024, 4, 12));
    click(dialog("endDateDialog")->findChild<QToolButton *>("pickerClose"));
    settle();
    noteExport();
    EXPECT_EQ(exported.size(), 2) << "a cancelled picking exports nothing";
    EXPECT_EQ(bar.rememberedStart(), QDate(2024, 4, 10));
}

// ---- Footer -----------------------------------------------------------------------------------

class FooterTest : public WidgetTest
{
protected:
    // Stores an account under its user name with the given access token, so that a footer made for
    // that name finds it. The other values are fixed, since the tests here vary just the name and
    // the token.
    void storeAccount(const QString &user, const QString &token)
    {
        // As an online sign-in stores it: the token kept encrypted.
        DatabaseService::instance().insertUserData("1", "City", "C1", "refresh", token, 0, user,
                                                   "secret", "OPERATOR");
    }
    // The tickets differ in their booking day alone, so a count that depends on the day can be
    // tested without other influences.
    void storeTicket(const QString &day)
    {
        store_rows::addTicket({ .ticketNo = "T", .bookingDate = day });
    }
};

// Covers the countdown's wording. Above 800 pixels it is spelled out, at 800 and below it is
// short, and both drop leading zeros. Missing, unreadable and expired tokens each have their own
// text in place of a time.
TEST_F(FooterTest, CountdownTextsByWidthAndTokenState)
{
    // 3 * 3600 + 7 seconds are 3 hours, 0 minutes and 7 seconds. The zero minutes in the middle
    // show that a part is written even when it is empty: "3:0:7".
    storeAccount("ravi", jwtWithExpiry(nowSecs() + 3 * 3600 + 7));
    storeAccount("soon", jwtWithExpiry(nowSecs() + 42));
    storeAccount("broken", "not-a-jwt");
    struct Case
    {
        QString user;
        int width;
        QString text;
    };
    const QList<Case> cases = {
        { "ravi", 801, "3Hrs 0Min 7Sec" },
        { "ravi", 800, "3:0:7" },
        { "soon", 1200, "0Hrs 0Min 42Sec" },
        { "nobody", 1200, "Token not found." },
    };
    for (const Case &c : cases) {
        CustomFooter footer(c.user, "Counter 7", m_window.get());
        footer.resize(c.width, footer.sizeHint().height());
        footer.show();
        EXPECT_EQ(footer.isWideLayout(), c.width > 800);
        // Called directly instead of waiting for the timer's next second. The text then depends on
        // the fixture's clock, which stands still, and not on how fast the test runs.
        footer._decodeToken();
        EXPECT_EQ(footer.countdownText(), c.text) << c.user.toStdString() << " at " << c.width;
    }

    CustomFooter broken("broken", "Counter 7", m_window.get());
    broken._decodeToken();
    // Only the beginning is compared, because the rest of the message describes the decoding error
    // and may be worded differently.
    EXPECT_TRUE(broken.countdownText().startsWith("Error decoding token: "))
        << broken.countdownText().toStdString();

    // 42 s left, then the first tick after "exp".
    CustomFooter soon("soon", "Counter 7", m_window.get());
    soon.resize(1200, 80);
    // After 42 seconds the clock stands exactly at the expiry, which still counts as valid with
    // zero seconds left. One second later the token is expired, so the limit is "later than exp"
    // and not "at exp".
    m_clock.advanceSecs(42);
    soon._decodeToken();
    EXPECT_EQ(soon.countdownText(), "0Hrs 0Min 0Sec");
    EXPECT_FALSE(soon.isExpired());
    m_clock.advanceSecs(1);
    soon._decodeToken();
    EXPECT_EQ(soon.countdownText(), "The token has already expired.");
    EXPECT_TRUE(soon.isExpired());

    // The account removed (a forced sign-out) while the footer is shown.
    DatabaseService::instance().exec("DELETE FROM user_auth WHERE ua_user_name = ?", { "soon" });
    // The account is read again at each call. Once its row is gone the footer reports a missing
    // token instead of staying with the expired text.
    soon._decodeToken();
    EXPECT_EQ(soon.countdownText(), "Token not found.");
}

// Two accounts are stored and the other one comes last, so a footer that took the latest or just
// any row would show 7 hours. 3600 + 5 * 60 + 9 seconds give 1 hour, 5 minutes and 9 seconds.
TEST_F(FooterTest, TheCountdownIsOfTheSignedInOperatorsOwnToken)
{
    storeAccount("ravi", jwtWithExpiry(nowSecs() + 3600 + 5 * 60 + 9));
    storeAccount("meena", jwtWithExpiry(nowSecs() + 7 * 3600));
    CustomFooter footer("ravi", "Counter 7", m_window.get());
    footer.resize(1000, 80);
    footer._decodeToken();
    EXPECT_EQ(footer.countdownText(), "1Hrs 5Min 9Sec");
}

// The database counts the tickets booked for the current day, 2 of the 3 stored here. The footer
// reads that number once when it is built, so a ticket added later appears in the next footer and
// not in the one on screen.
TEST_F(FooterTest, TicketCountIsTodaysAndReadOnce)
{
    storeTicket("2024-05-01");
    storeTicket("2024-05-01");
    storeTicket("2024-04-30");
    EXPECT_EQ(DatabaseService::instance().getTicketCount(), 2);

    CustomFooter footer("ravi", "Counter 7", m_window.get());
    EXPECT_EQ(footer.ticketCount(), 2);
    storeTicket("2024-05-01");
    footer._decodeToken();
    EXPECT_EQ(footer.ticketCount(), 2) << "not refreshed while the footer lives";
    CustomFooter next("ravi", "Counter 7", m_window.get());
    EXPECT_EQ(next.ticketCount(), 3);

    // Just after midnight only the new day counts.
    m_clock.set(QDateTime(QDate(2024, 5, 2), QTime(0, 0, 1)));
    // At one second past midnight on 2 May none of the stored tickets belongs to the current day
    // any more, so the count falls to zero without a row being changed.
    EXPECT_EQ(DatabaseService::instance().getTicketCount(), 0);
}

// Two limits apply to the version text: the long form needs more than 800 pixels, and the font
// drops from 15 to 12 pixels below 600. Each limit is tested on both sides. The second half ties
// the timer's life to the screen that holds the footer.
TEST_F(FooterTest, VersionTextAndTimerLifetime)
{
    for (const auto &[width, text, size] :
         { std::tuple { 801, QString("Ticketing system: v0.1.10"), 15 },
           std::tuple { 800, QString("v0.1.10"), 15 }, std::tuple { 600, QString("v0.1.10"), 15 },
           std::tuple { 599, QString("v0.1.10"), 12 } }) {
        CustomFooter footer("ravi", "Counter 7", m_window.get());
        footer.resize(width, 100);
        footer.show();
        EXPECT_EQ(footer.versionLabel()->text(), text) << width;
        EXPECT_EQ(footer.versionLabel()->font().pixelSize(), size) << width;
    }

    Navigator nav(m_window.get());
    auto *screen = new QWidget;
    auto *footer = new CustomFooter("ravi", "Counter 7", screen);
    nav.push(new QLabel("home"), "/home");
    nav.push(screen, "/history");
    EXPECT_TRUE(footer->timer()->isActive());
    EXPECT_EQ(footer->timer()->interval(), 1000);
    // Watches the timer itself, because the footer pointer must not be used after the next push:
    // that push takes the place of the screen holding the footer, and the footer is deleted with
    // it.
    QPointer<QTimer> timer(footer->timer());
    nav.push(new QLabel("report"), "/report");
    settle();
    EXPECT_TRUE(timer.isNull()) << "leaving the screen stops its footer's timer";
}

// ---- Screenshots of the bar and the footer ------------------------------------------------------

TEST_F(FooterTest, ScreenshotsOfBarAndFooterWideAndNarrow)
{
    // Takes pictures of the bar and the footer together, once wide and once narrow. 1280 and 700
    // lie on the same side of both limits, 950 for the bar and 800 for the footer, so each picture
    // shows one consistent layout.
    storeAccount("ravi", jwtWithExpiry(nowSecs() + 3 * 3600 + 7));
    storeTicket("2024-05-01");
    m_net.set(true);
    for (const auto &[width, name] : { std::pair { 1280, QString("shell_wide") },
                                       std::pair { 700, QString("shell_narrow") } }) {
        // A top-level widget of its own instead of a child of the fixture's window, so that it can
        // be given the width wanted. It lives on the stack and takes the bar, the footer and the
        // footer's timer with it at the end of each pass.
        QWidget screen;
        screen.setObjectName("screen");
        auto *column = new QVBoxLayout(&screen);
        column->setContentsMargins(0, 0, 0, 0);
        auto *bar
            = new CustomAppBar(SessionValues { "101", "Agra", "ravi", "d", "Counter 7" }, &screen);
        auto *footer = new CustomFooter("ravi", "Counter 7", &screen);
        column->addWidget(bar);
        column->addStretch(1);
        column->addWidget(footer);
        screen.resize(width, 420);
        screen.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&screen));
        // Fills in the countdown now, so that the picture shows it without waiting for the first
        // tick.
        footer->_decodeToken();
        settle();
        EXPECT_EQ(bar->isWideLayout(), width > 950);
        EXPECT_EQ(footer->isWideLayout(), width > 800);
        saveShot(&screen, name);
    }
}

} // namespace

// ---- Looks: the application style sheet ------------------------------------------------------

namespace {

// Pixels that carry colour (gold, maroon, green), as opposed to white, greys and black.
int colouredPixels(const QImage &image)
{
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            // Both limits are on a scale of 0 to 255. Greys have no saturation and fall out at the
            // first test; almost black pixels can have a high one and fall out at the second. The
            // gold (204, 163, 82) has a saturation of about 152 and a value of 204, so it counts.
            n += c.hsvSaturation() > 80 && c.value() > 60;
        }
    return n;
}

// The box of pixels that differ from `background` by more than `threshold` in lightness,
// inside `area`.
QRect inkBox(const QImage &image, QRect area, int threshold = 40)
{
    // The pixel in the area's top left corner is taken as the background. Callers must therefore
    // choose an area that starts on empty background, clear of borders and letters.
    const int base = QColor(image.pixelColor(area.topLeft())).lightness();
    // Starts as a null rectangle and grows by one pixel at a time through the union below. If no
    // pixel differs enough it stays null, so callers can test isEmpty() and the width is 0.
    QRect box;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x) {
            if (std::abs(image.pixelColor(x, y).lightness() - base) > threshold)
                box |= QRect(x, y, 1, 1);
        }
    return box;
}

} // namespace

// Checks the look of the three roles by their pixels: when a role is set on a visible button, when
// a button has the focus, and when it is disabled. The colours are compared with those of the
// theme, so both have to agree.
TEST_F(WidgetTest, ButtonRolesTakeTheirLookFromTheApplicationStyleSheet)
{
    auto *host = new QWidget(m_window.get());
    host->setGeometry(0, 0, 600, 100);
    auto *layout = new QHBoxLayout(host);
    auto *primary = new QPushButton("Login");
    auto *secondary = new QPushButton("Close");
    auto *link = new QPushButton("Can't log in?");
    for (QPushButton *b : { primary, secondary, link })
        layout->addWidget(b);
    host->show();
    settle();
    // A role set after the button is shown changes its look at once.
    theme::setRole(primary, "primary");
    theme::setRole(secondary, "secondary");
    theme::setRole(link, "link");
    settle();
    // The sample is taken in the middle of the width but only 4 pixels below the top, between the
    // border and the label. The next helper reads the topmost row instead and so gets the outline.
    auto fillOf = [](QPushButton *b) { return b->grab().toImage().pixelColor(b->width() / 2, 4); };
    auto edgeOf = [](QPushButton *b) { return b->grab().toImage().pixelColor(b->width() / 2, 0); };

    EXPECT_EQ(fillOf(primary), theme::accent());
    EXPECT_TRUE(primary->font().bold() || primary->fontInfo().bold());
    EXPECT_EQ(fillOf(secondary), QColor(Qt::white));
    EXPECT_EQ(edgeOf(secondary), theme::accent()) << "an accent outline";
    // The link is cut out of a picture of the whole window. Grabbing the button by itself would
    // not show what lies behind it, and its missing fill could not be told from a white one.
    const QImage linkOnWindow
        = m_window->grab(QRect(link->mapTo(m_window.get(), QPoint()), link->size())).toImage();
    EXPECT_EQ(linkOnWindow.pixelColor(2, link->height() / 2), QColor(Qt::white))
        << "no fill: the window shows through";
    EXPECT_GT(colouredPixels(link->grab().toImage()), 0) << "accent text";

    // Focus draws an outline of its own.
    secondary->setFocus();
    // The focus was just given to another button, so this is the outline without focus. It is the
    // reference for the comparison after the focus has moved here.
    const QColor unfocused = edgeOf(primary);
    primary->setFocus();
    settle();
    EXPECT_NE(edgeOf(primary), unfocused);

    primary->setEnabled(false);
    secondary->setEnabled(false);
    link->setEnabled(false);
    settle();
    EXPECT_EQ(fillOf(primary), theme::disabledFill());
    for (QPushButton *b : { secondary, link })
        EXPECT_EQ(colouredPixels(b->grab().toImage()), 0)
            << b->text().toStdString() << " is grey when disabled";
}

// Grey is tested as the absence of coloured pixels. First one option of an enabled row is
// disabled, then the whole row, and in the second state presses must reach neither the callback
// nor the controller.
TEST_F(WidgetTest, DisabledToggleRowsAndOptionsAreGreyAndDoNotReact)
{
    TextController controller("Cash");
    QStringList changes;
    CustomToggleButton row(
        "Payment", 1.0, payment(), &controller, [&](const QString &v) { changes << v; }, false,
        m_window.get());
    row.show();
    settle();
    EXPECT_GT(colouredPixels(row.button(0)->grab().toImage()), 0)
        << "gold border and label when enabled";
    EXPECT_EQ(colouredPixels(row.button(1)->grab().toImage()), 0) << "the disabled option is grey";

    row.setEnabled(false);
    settle();
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(colouredPixels(row.button(i)->grab().toImage()), 0) << "option " << i;
        click(row.button(i));
    }
    EXPECT_TRUE(changes.isEmpty());
    EXPECT_EQ(controller.text(), "Cash");
}

// Font sizes are compared by what is painted, since the hint's size cannot be read from the line's
// font. Width grows roughly with the size, so the ratio should be near 14 / 16 = 0.875, and the
// tolerance leaves room for rounding to whole pixels.
TEST_F(WidgetTest, TextFieldHintIsSmallerThanTheTypedText)
{
    // The same words as a hint and as typed text: the hint is drawn at 14 pixels, the text at 16.
    TextController empty;
    TextController typed("Enter user name");
    CustomTextField hinted("Enter user name", &empty, false, false, {}, m_window.get());
    CustomTextField filled("Enter user name", &typed, false, false, {}, m_window.get());
    for (CustomTextField *field : { &hinted, &filled }) {
        field->resize(400, field->sizeHint().height());
        field->show();
    }
    settle();
    auto inkWidth = [](CustomTextField &field) {
        const QImage image = field.lineEdit()->grab().toImage();
        // Cuts 6 pixels off each side so that the field's frame is not measured as ink and the
        // area starts on the field's background, as inkBox() requires.
        return inkBox(image, image.rect().adjusted(6, 6, -6, -6)).width();
    };
    const double ratio = double(inkWidth(hinted)) / inkWidth(filled);
    EXPECT_NEAR(ratio, 14.0 / 16.0, 0.05);
    EXPECT_EQ(filled.lineEdit()->font().pixelSize(), 16);
}

// ---- Visitor count selector -------------------------------------------------------------------

class VisitorTest : public WidgetTest
{
protected:
    // The monument and its fee are stored before the booking reads its list from the database. The
    // counts 3 and 2 are given both to the controllers and to the booking, because the selector
    // knows the controllers alone and tells its owner about changes through the callback.
    void SetUp() override
    {
        WidgetTest::SetUp();
        store_rows::addMonument({ .name = "Fort" });
        store_rows::addFee({ .nationality = "indian", .childAmount = 20 });
        m_booking.fetchMonumentListFromDatabase();
        m_adults.setText("3");
        m_children.setText("2");
        m_booking.adultsText = "3";
        m_booking.childrenText = "2";
        // The owner does what the booking form does with the counts.
        m_selector = new VisitorDropdown(
            &m_adults, &m_children,
            [this](const QString &a, const QString &c) {
                m_calls << a + "/" + c;
                m_booking.adultsText = a;
                m_booking.childrenText = c;
            },
            false, 1.0, m_window.get());
        m_selector->move(20, 20);
        m_selector->show();
        settle();
    }
    // A press where the operator sees the field, delivered as the window would deliver it.
    void tapField(QPoint at)
    {
        // The press is given to the window, which finds the widget under that point itself. A
        // child lying over the field and keeping presses for itself would thus be noticed, which a
        // press sent straight to the field would hide.
        QTest::mouseClick(m_window->windowHandle(), Qt::LeftButton, {},
                          m_selector->field()->mapTo(m_window.get(), at));
        settle();
    }
    QPushButton *apply() const { return m_window->findChild<QPushButton *>("visitorApply"); }

    TextController m_adults;
    TextController m_children;
    // Plays the part of the selector's owner. It is changed through the callback alone once the
    // selector exists, so its counts and amounts show what the callback delivered.
    BookingState m_booking { QStringLiteral("op1") };
    QStringList m_calls;
    VisitorDropdown *m_selector = nullptr;
};

// The panel must open from the centre, from a quarter of the width and from the corner, and by
// Space and both Enter keys. Apply closes it after each opening, so every pass starts with a
// closed panel.
TEST_F(VisitorTest, TheWholeFieldOpensThePanelByMouseAndKeyboard)
{
    const QRect field = m_selector->field()->rect();
    for (const QPoint at :
         { field.center(), QPoint(field.width() / 4, field.height() / 2), QPoint(3, 3) }) {
        tapField(at);
        ASSERT_TRUE(m_selector->isPanelOpen()) << "pressed at " << at.x() << "," << at.y();
        click(apply());
        ASSERT_FALSE(m_selector->isPanelOpen());
    }
    for (const Qt::Key key : { Qt::Key_Space, Qt::Key_Return, Qt::Key_Enter }) {
        m_selector->field()->setFocus(Qt::TabFocusReason);
        ASSERT_TRUE(m_selector->field()->hasFocus());
        QTest::keyClick(m_window->windowHandle(), key);
        settle();
        ASSERT_TRUE(m_selector->isPanelOpen()) << "key " << key;
        click(apply());
    }

    // A second, disabled selector beside the first one, far enough to the right not to lie over
    // it. The same press that opens the first must leave this one closed.
    VisitorDropdown disabled(&m_adults, &m_children, {}, true, 1.0, m_window.get());
    disabled.move(300, 20);
    disabled.show();
    settle();
    QTest::mouseClick(m_window->windowHandle(), Qt::LeftButton, {},
                      disabled.field()->mapTo(m_window.get(), disabled.field()->rect().center()));
    settle();
    EXPECT_FALSE(disabled.isPanelOpen());
    EXPECT_EQ(colouredPixels(disabled.field()->grab().toImage()), 0) << "greyed";
}

TEST_F(VisitorTest, ApplyHandsAnEmptiedCountToTheOwnerAndTheBookingCountsItAsTheMinimum)
{
    // The children's price of 20 is set in SetUp and the adults' price is 40, so the start amount
    // is 3 * 40 + 2 * 20 = 160.
    EXPECT_EQ(m_booking.amounts().baseAmount, 3 * 40 + 2 * 20);
    struct Case
    {
        const char *edit;
        QString call;
        int adults;
        int children;
    };
    // The cases build on each other. First the adults are emptied: the callback gets "/2" and the
    // booking counts one adult, 40 + 2 * 20 = 80. Then the children are emptied as well: "/" means
    // one adult and no child, which is 40.
    for (const Case &c : { Case { "AdultEdit", "/2", 1, 2 }, Case { "ChildEdit", "/", 1, 0 } }) {
        tapField(m_selector->field()->rect().center());
        auto *edit = m_window->findChild<QLineEdit *>(c.edit);
        ASSERT_NE(edit, nullptr);
        edit->selectAll();
        QTest::keyClick(edit, Qt::Key_Backspace);
        click(apply());
        EXPECT_FALSE(m_selector->isPanelOpen());
        EXPECT_EQ(m_calls.value(m_calls.size() - 1), c.call) << c.edit;
        EXPECT_EQ(m_booking.adults(), c.adults);
        EXPECT_EQ(m_booking.children(), c.children);
        EXPECT_EQ(m_booking.amounts().baseAmount, c.adults * 40 + c.children * 20);
    }
    EXPECT_EQ(m_adults.text(), "") << "Apply repairs nothing";

    // A tap outside still repairs.
    tapField(m_selector->field()->rect().center());
    click(visible<OverlayLayer>(m_window.get()).value(0), QPoint(5, 700));
    settle();
    // Closing by a tap outside puts the minimum, 1 adult and 0 children, into the empty fields and
    // reports it, where Apply had passed the empty texts on as they were.
    EXPECT_EQ(m_calls.last(), "1/0");
    EXPECT_EQ(m_adults.text(), "1");
}

// A digit that would take a count past its limit is refused, and the range beside the count says
// so in red; within the range the caption stays grey, and a step clears the warning.
TEST_F(VisitorTest, ADigitPastTheLimitIsRefusedAndTheRangeIsSaid)
{
    struct Case
    {
        const char *edit;
        QString typed;
        QString kept;
        bool warned;
    };
    const QList<Case> cases = {
        // Typed over the whole field, one digit at a time: a refused digit leaves what was there.
        { "AdultEdit", "40", "40", false }, { "AdultEdit", "50", "50", false },
        { "AdultEdit", "51", "5", true },   { "AdultEdit", "0", "5", true },
        { "AdultEdit", "999", "9", true },  { "ChildEdit", "20", "2", true },
        { "ChildEdit", "10", "10", false }, { "ChildEdit", "07", "7", false },
        { "ChildEdit", "0", "0", false },
    };
    tapField(m_selector->field()->rect().center());
    ASSERT_TRUE(m_selector->isPanelOpen());
    EXPECT_EQ(m_selector->adultsRange()->text(), "1-50");
    EXPECT_EQ(m_selector->childrenRange()->text(), "0-10");
    // All cases run in one open panel and in this order. The "0" refused for the adults leaves the
    // "5" of the case before, so moving or removing a case can change what a later one should
    // keep.
    for (const Case &c : cases) {
        auto *edit = m_window->findChild<QLineEdit *>(c.edit);
        ASSERT_NE(edit, nullptr);
        QLabel *range = edit == m_selector->adultsEdit() ? m_selector->adultsRange()
                                                         : m_selector->childrenRange();
        edit->setFocus();
        edit->selectAll();
        // Typed digit by digit over the selected text. With "51" the 5 replaces everything and is
        // accepted, then 51 exceeds 50 and is refused, so "5" stays with a warning. With "07" the
        // 0 is accepted and the 7 turns it into "7".
        QTest::keyClicks(edit, c.typed);
        settle();
        const std::string what = std::string(c.edit) + " " + c.typed.toStdString();
        EXPECT_EQ(edit->text(), c.kept) << what;
        EXPECT_EQ(
            (edit == m_selector->adultsEdit() ? m_booking.adultsText : m_booking.childrenText),
            c.kept)
            << what << ": the booking takes what the field shows";
        EXPECT_EQ(range->property("warning").toBool(), c.warned) << what;
        EXPECT_EQ(edit->property("warning").toBool(), c.warned) << what;
        EXPECT_TRUE(range->isVisible()) << what;
        // Compares the painted caption with the property: a caption with coloured pixels is the
        // red one, and one without is grey. A property that changed without the look being
        // refreshed would fail here.
        EXPECT_EQ(colouredPixels(range->grab().toImage()) > 0, c.warned) << what << ": red or grey";
    }
    QTest::keyClicks(m_selector->childrenEdit(), "50"); // "0" then "05" (5), "050" refused
    ASSERT_TRUE(m_selector->childrenRange()->property("warning").toBool());
    // The field holds 5 after the refused digit, so one step down gives 4. The step reaches the
    // booking like typing does, and the warning goes because the count is within the range.
    QTest::keyClick(m_selector->childrenEdit(), Qt::Key_Down);
    EXPECT_EQ(m_booking.childrenText, "4");
    EXPECT_FALSE(m_selector->childrenRange()->property("warning").toBool()) << "a step clears it";
}

// ---- Modal dialogs own the keyboard ----------------------------------------------------------

class ModalKeyboardTest : public WidgetTest
{
protected:
    // Puts a focused field and a link beneath the dialogs to be opened. The final check makes sure
    // the field really has the focus, since the tests compare against it when a dialog gives the
    // focus back.
    void SetUp() override
    {
        WidgetTest::SetUp();
        // The screen beneath: a field with the focus and a link.
        m_below = new QLineEdit(m_window.get());
        m_below->setObjectName("fieldBeneath");
        m_below->setGeometry(20, 20, 200, 30);
        m_link = new QPushButton("link", m_window.get());
        m_link->setGeometry(20, 60, 200, 30);
        m_below->show();
        m_link->show();
        m_below->setFocus();
        settle();
        ASSERT_EQ(QApplication::focusWidget(), m_below);
    }
    // Sends the key to the window and not to a chosen widget, so that it takes the way of a real
    // key press, including whatever an open dialog does with it.
    void key(Qt::Key k, Qt::KeyboardModifiers mods = {})
    {
        QTest::keyClick(m_window->windowHandle(), k, mods);
        settle();
    }
    // The dialog itself counts as inside, because a dialog without any control to focus keeps the
    // focus itself. A null widget, meaning no focus at all, counts as outside.
    static bool inside(QWidget *dialog, QWidget *w)
    {
        return w && (w == dialog || dialog->isAncestorOf(w));
    }

    QLineEdit *m_below = nullptr;
    QPushButton *m_link = nullptr;
};

// Runs each dialog through the same sequence: it takes the focus, keeps typed keys and Tab to
// itself, answers Esc by its own rule, and on closing returns the focus to the field beneath,
// which then accepts typing again.
TEST_F(ModalKeyboardTest, EveryDialogTakesTheFocusKeepsTabInsideAndGivesItBack)
{
    struct Case
    {
        QString name;
        std::function<void(QWidget *)> open;
        QString firstFocus; // object name, or "" for the dialog itself
        bool escCloses;
    };
    CustomAlertDailog dialogs;
    // The tasks are collected here, one list per result type, so that they outlive the lambda that
    // opens the dialog. Each dialog stays open over many steps after its lambda has returned.
    std::vector<QCoro::Task<void>> voids;
    std::vector<QCoro::Task<bool>> bools;
    std::vector<QCoro::Task<QString>> texts;
    std::vector<QCoro::Task<std::optional<DateRange>>> ranges;
    const QDate today = m_clock.nowLocal().date();
    const QList<Case> cases = {
        { "alertDialog",
          [&](QWidget *w) { voids.push_back(dialogs.ShowAlertDialog(w, "Session Expired")); },
          "alertOk", true },
        { "startDateDialog",
          [&](QWidget *w) { ranges.push_back(DateRangePicker::pick(w, today, today)); },
          "qt_calendar_calendarview", false },
        { "logoutDialog", [&](QWidget *w) { bools.push_back(dialogs.showLogoutPopUp(w, {}, {})); },
          "logoutConfirm", false },
        // Enter confirms the printed tickets: the usual answer, at the end of every sale.
        { "ticketConfirmationDialog",
          [&](QWidget *w) { bools.push_back(dialogs.showTicketConfirmationDialog(w, {}, {})); },
          "confirmTicketsButton", false },
        { "cancelReasonDialog",
          [&](QWidget *w) { texts.push_back(dialogs.showCancelReasonDialog(w)); },
          "cancelReasonField", false },
        { "syncPrompt", [&](QWidget *w) { voids.push_back(dialogs.showSyncAlertModal(w, {})); },
          "syncPromptButton", false },
        { "syncProgress", [&](QWidget *w) { SyncScreen::startSync(w); }, "", false },
        { "syncSuccess", [&](QWidget *w) { SyncSuccessDialog::show(w); }, "syncOkay", false },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        m_below->clear();
        m_below->setFocus();
        settle();
        c.open(m_window.get());
        settle();
        ModalDialog *dialog = visible<ModalDialog>(m_window.get(), c.name).value(0);
        ASSERT_NE(dialog, nullptr);
        QWidget *focus = QApplication::focusWidget();
        ASSERT_NE(focus, nullptr);
        EXPECT_EQ(focus->objectName(),
                  c.firstFocus.isEmpty() ? dialog->objectName() : c.firstFocus);

        // Nothing typed reaches the field beneath; Tab and Shift+Tab stay inside.
        for (const char ch : QByteArray("ab")) {
            QTest::keyClick(m_window->windowHandle(), ch);
            settle();
        }
        QTest::keyClicks(m_below, "cd"); // even when aimed at it
        EXPECT_EQ(m_below->text(), "");
        // Two steps forward and one back, repeated: of the 12 keys 8 go forward and 4 back. This
        // passes the end of the focus chain in small dialogs, where the focus would otherwise slip
        // to the screen beneath.
        for (int i = 0; i < 12; ++i) {
            key(i % 3 == 2 ? Qt::Key_Backtab : Qt::Key_Tab,
                i % 3 == 2 ? Qt::ShiftModifier : Qt::NoModifier);
            ASSERT_TRUE(inside(dialog, QApplication::focusWidget())) << "after key " << i;
        }

        key(Qt::Key_Escape);
        EXPECT_EQ(visible<ModalDialog>(m_window.get(), c.name).isEmpty(), c.escCloses);
        // Dialogs that ignore Esc are closed from code, so that the check of the returned focus
        // applies to all cases and the next case starts without a dialog over it.
        if (!c.escCloses)
            dialog->done(0);
        settle();
        EXPECT_EQ(QApplication::focusWidget(), m_below) << "the focus goes back where it was";
        // The screen beneath has its keyboard again.
        QTest::keyClick(m_window->windowHandle(), 'z');
        EXPECT_EQ(m_below->text(), "z");
    }
}

// Typing reaches the reason field without a click, Tab leaves the field instead of inserting a
// tab, and Space presses Submit. The result comes back without the blanks at both ends, although
// the field itself still shows them.
TEST_F(ModalKeyboardTest, TheReasonFieldTakesTheTypingAndTabReachesSubmit)
{
    QCoro::Task<QString> reason = CustomAlertDailog::showCancelReasonDialog(m_window.get());
    settle();
    auto *field = m_window->findChild<QPlainTextEdit *>("cancelReasonField");
    ASSERT_NE(field, nullptr);
    for (const char ch : QByteArray(" Printer jam "))
        QTest::keyClick(m_window->windowHandle(), ch);
    settle();
    EXPECT_EQ(field->toPlainText(), " Printer jam ");
    key(Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget()->objectName(), "cancelReasonSubmit");
    key(Qt::Key_Space);
    ASSERT_TRUE(reason.isReady());
    EXPECT_EQ(QCoro::waitFor(reason), "Printer jam");
}

// Enter submits a reason just as the button does, for both Enter keys. A reason of blanks alone is
// refused: the dialog stays open, shows its error and gets no line break from the key. Shift+Enter
// is the way to break a line.
TEST_F(ModalKeyboardTest, EnterInTheReasonFieldSubmitsAsSubmitDoes)
{
    struct Case
    {
        QByteArray typed;
        Qt::Key enter;
        bool closes;
    };
    for (const Case &c :
         { Case { " Paper jam ", Qt::Key_Return, true }, Case { "Paper jam", Qt::Key_Enter, true },
           Case { "   ", Qt::Key_Return, false } }) {
        SCOPED_TRACE(c.typed.toStdString());
        QCoro::Task<QString> reason = CustomAlertDailog::showCancelReasonDialog(m_window.get());
        settle();
        auto *field = m_window->findChild<QPlainTextEdit *>("cancelReasonField");
        ASSERT_EQ(QApplication::focusWidget(), field);
        for (const char ch : c.typed)
            QTest::keyClick(m_window->windowHandle(), ch);
        key(c.enter);
        ASSERT_EQ(reason.isReady(), c.closes);
        if (c.closes) {
            EXPECT_EQ(QCoro::waitFor(reason), "Paper jam");
            continue;
        }
        EXPECT_EQ(field->toPlainText(), QString::fromLatin1(c.typed)) << "no line break";
        EXPECT_TRUE(m_window->findChild<QLabel *>("cancelReasonError")->isVisible());
        key(Qt::Key_Return, Qt::ShiftModifier);
        EXPECT_EQ(field->toPlainText().count(QLatin1Char('\n')), 1)
            << "Shift+Enter breaks the line";
        // In the refused case the dialog is still open, so it is closed from code before the next
        // pass. Otherwise its task would end while its dialog still waits.
        ModalDialog::top()->done(0);
        settle();
    }
}

// Enter has to press the button that has the focus. This is tried with the main Enter key on the
// alert's OK and with the keypad's on Submit, which is reached by Tab after typing the reason.
TEST_F(ModalKeyboardTest, EnterPressesTheFocusedButton)
{
    QCoro::Task<void> alert = CustomAlertDailog::ShowAlertDialog(m_window.get(), "Saved");
    settle();
    ASSERT_NE(ModalDialog::top(), nullptr);
    ASSERT_EQ(QApplication::focusWidget()->objectName(), "alertOk");
    key(Qt::Key_Return);
    EXPECT_EQ(ModalDialog::top(), nullptr) << "Enter on \"OK\" closes the alert";

    QCoro::Task<QString> reason = CustomAlertDailog::showCancelReasonDialog(m_window.get());
    settle();
    for (const char ch : QByteArray("Paper jam"))
        QTest::keyClick(m_window->windowHandle(), ch);
    key(Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget()->objectName(), "cancelReasonSubmit");
    key(Qt::Key_Enter);
    ASSERT_TRUE(reason.isReady());
    EXPECT_EQ(QCoro::waitFor(reason), "Paper jam");
}

TEST_F(ModalKeyboardTest, StackedDialogsHandTheKeyboardDownInTurn)
{
    // A dialog with a field, and an alert opened over it.
    auto *first = new ModalDialog(m_window.get(), false, 12);
    auto *inner = new QLineEdit;
    inner->setObjectName("innerField");
    first->body()->addWidget(inner);
    first->body()->addWidget(new QPushButton("Go"));
    // The dialog built by hand gets its content before its size. Its field is the first control,
    // so it is the one expected to take the focus.
    first->setPanelSize(300);
    settle();
    ASSERT_EQ(QApplication::focusWidget(), inner);

    QCoro::Task<void> alert = CustomAlertDailog::ShowAlertDialog(m_window.get(), "Over the first");
    settle();
    ModalDialog *top = visible<ModalDialog>(m_window.get(), "alertDialog").value(0);
    ASSERT_NE(top, nullptr);
    // top() names the dialog that owns the keyboard. With two open it is the one opened last, and
    // it is null again once both are closed.
    EXPECT_EQ(ModalDialog::top(), top);
    key(Qt::Key_X);
    EXPECT_EQ(inner->text(), "") << "the dialog beneath is beneath too";
    for (int i = 0; i < 4; ++i) {
        key(Qt::Key_Tab);
        EXPECT_TRUE(inside(top, QApplication::focusWidget()));
    }
    // Esc reaches the alert alone. The focus then returns to the field of the first dialog and not
    // to the screen beneath, and a second Esc leaves the first dialog open.
    key(Qt::Key_Escape);
    EXPECT_TRUE(alert.isReady());
    EXPECT_EQ(QApplication::focusWidget(), inner);
    key(Qt::Key_X);
    EXPECT_EQ(inner->text(), "x");
    for (int i = 0; i < 4; ++i) {
        key(Qt::Key_Tab);
        EXPECT_TRUE(inside(first, QApplication::focusWidget()));
    }
    key(Qt::Key_Escape);
    EXPECT_TRUE(first->isOpen()) << "not dismissible";
    first->done(0);
    settle();
    EXPECT_EQ(QApplication::focusWidget(), m_below);
    EXPECT_EQ(ModalDialog::top(), nullptr);
}

// The link keeps its handler while the picker is open. If Space still reached the link, each press
// would start another picking, so the number of collected tasks is the measure.
TEST_F(ModalKeyboardTest, SpaceOnTheLinkBeneathAnOpenPickerOpensNoSecondPicker)
{
    std::vector<QCoro::Task<std::optional<DateRange>>> pickings;
    QObject::connect(m_link, &QPushButton::clicked, m_window.get(), [&] {
        pickings.push_back(DateRangePicker::pick(m_window.get(), m_clock.nowLocal().date(),
                                                 m_clock.nowLocal().date()));
    });
    m_link->setFocus();
    key(Qt::Key_Space);
    ASSERT_EQ(visible<ModalDialog>(m_window.get(), "startDateDialog").size(), 1);
    // Space is tried with the focus on the day view and again after a Tab. Neither may reach the
    // link beneath, and neither may start a second picking.
    key(Qt::Key_Space);
    key(Qt::Key_Tab);
    key(Qt::Key_Space);
    EXPECT_EQ(pickings.size(), 1u);
    EXPECT_EQ(visible<ModalDialog>(m_window.get()).size(), 1);
    // Closed, so that the picking ends with the test instead of waiting on a deleted dialog.
    ModalDialog *picker = ModalDialog::top();
    ASSERT_NE(picker, nullptr);
    QTest::mouseClick(picker->findChild<QToolButton *>("pickerClose"), Qt::LeftButton);
    settle();
    ASSERT_EQ(pickings.size(), 1u);
    EXPECT_TRUE(pickings.front().isReady());
}

// ---- Looks of the pickers, dialogs and tables
// ----------------------------------------------------

TEST_F(PickerTest, CalendarArrowsAreWhiteAndDaysThatCannotBeChosenAreGrey)
{
    auto task = DateRangePicker::pick(m_window.get(), today(), today());
    ModalDialog *start = dialog("startDateDialog");
    ASSERT_NE(start, nullptr);
    auto *calendar = start->findChild<QCalendarWidget *>();
    for (const char *name : { "qt_calendar_prevmonth", "qt_calendar_nextmonth" }) {
        auto *arrow = calendar->findChild<QToolButton *>(name);
        ASSERT_NE(arrow, nullptr);
        // The arrow is read from the button's icon and not from a grab of the calendar, so the
        // colour of the bar behind it plays no part.
        const QImage icon = arrow->icon().pixmap(24, 24).toImage();
        int white = 0;
        int other = 0;
        for (int y = 0; y < icon.height(); ++y)
            for (int x = 0; x < icon.width(); ++x) {
                const QColor c = icon.pixelColor(x, y);
                // Half-transparent pixels at the edges of the arrow are left out. Those that
                // remain are sorted by lightness, and none may fall on the side that is not white.
                if (c.alpha() > 200)
                    (c.lightness() > 240 ? white : other)++;
            }
        EXPECT_GT(white, 10) << name;
        EXPECT_EQ(other, 0) << name << ": nothing but white";
    }

    // Shown month May 2024 (today is 2024-05-01, the first day 2024-04-01): the grid starts in
    // April and ends in June. Only 1 May can be chosen.
    auto *view = calendar->findChild<QTableView *>("qt_calendar_calendarview");
    ASSERT_NE(view, nullptr);
    QAbstractItemModel *model = view->model();
    int greyed = 0;
    // Row 0 of the calendar's model holds the names of the weekdays, so the days start at row 1.
    for (int row = 1; row < model->rowCount(); ++row)
        for (int column = 0; column < model->columnCount(); ++column) {
            const QModelIndex index = model->index(row, column);
            const int day = index.data().toInt();
            // The model gives the day number without its month, so the month is worked out from
            // the position: a number above 20 in the first week belongs to April, and one below 15
            // from the fourth row on belongs to June. This keeps 1 June from being taken for the
            // choosable 1 May.
            const bool otherMonth = (row <= 1 && day > 20) || (row >= 4 && day < 15);
            const bool choosable = !otherMonth && day == 1;
            const QColor ink = index.data(Qt::ForegroundRole).value<QColor>();
            if (choosable)
                EXPECT_LT(ink.lightness(), 100) << "day " << day;
            else
                EXPECT_GT(ink.lightness(), 130) << "row " << row << " day " << day << " is grey";
            greyed += !choosable;
        }
    // Six weeks of seven days are 42 cells, 41 of which cannot be chosen. The check makes sure
    // that the loop really visited the days, since an empty grid would pass every check inside it.
    EXPECT_GT(greyed, 30);
}

// Checks the drawn symbols by their pixels: a light ticket picture in the confirmation, a white
// tick on a green circle for success, and a spinner that turns while the progress dialog is shown.
TEST_F(WidgetTest, TicketConfirmationShowsATicketPictureAndSyncDialogsDrawTheirSymbols)
{
    QCoro::Task<bool> confirm
        = CustomAlertDailog::showTicketConfirmationDialog(m_window.get(), {}, {});
    settle();
    auto *icon = m_window->findChild<QLabel *>("ticketConfirmationIcon");
    ASSERT_NE(icon, nullptr);
    const QImage ticket = icon->pixmap().toImage();
    ASSERT_FALSE(ticket.isNull()) << "a picture, not a glyph the font may lack";
    int opaque = 0;
    for (int y = 0; y < ticket.height(); ++y)
        for (int x = 0; x < ticket.width(); ++x)
            if (ticket.pixelColor(x, y).alpha() > 200) {
                ++opaque;
                EXPECT_GT(ticket.pixelColor(x, y).lightness(), 240);
            }
    // The ticket has to fill more than a third of the picture. This rules out an empty or nearly
    // empty pixmap, for which the lightness check in the loop would have nothing to test.
    EXPECT_GT(opaque, ticket.width() * ticket.height() / 3);
    click(m_window->findChild<QPushButton *>("cancelTicketsButton"));
    settle();

    // Success: a 70-pixel white tick on a green circle.
    ModalDialog *success = SyncSuccessDialog::show(m_window.get());
    settle();
    auto *badge = success->findChild<QWidget *>("syncCheck");
    ASSERT_NE(badge, nullptr);
    const QImage look = badge->grab().toImage();
    EXPECT_EQ(look.pixelColor(look.width() / 2, 4), theme::successGreen())
        << "a filled green circle";
    // Collects the box around the light pixels inside the circle. The radius is reduced by 2 so
    // that the light corners and the blended rim do not count, and 0.5 is added because a pixel's
    // centre lies half a pixel from its corner.
    QRect tick;
    const QPointF centre = QRectF(look.rect()).center();
    for (int y = 0; y < look.height(); ++y)
        for (int x = 0; x < look.width(); ++x)
            if (QLineF(centre, QPointF(x + 0.5, y + 0.5)).length() < look.width() / 2.0 - 2
                && look.pixelColor(x, y).lightness() > 235)
                tick |= QRect(x, y, 1, 1);
    EXPECT_NEAR(tick.width(), 70, 3);
    success->done(1);

    // Progress: a spinning indicator, not a bar.
    ModalDialog *progress = SyncScreen::startSync(m_window.get());
    settle();
    EXPECT_EQ(progress->findChild<QProgressBar *>(), nullptr);
    auto *spinner = progress->findChild<BusySpinner *>("syncSpinner");
    ASSERT_NE(spinner, nullptr);
    EXPECT_EQ(spinner->animation()->state(), QAbstractAnimation::Running);
    // The animation is set to two fixed times instead of being waited for. Two different pictures
    // then show that the drawing follows the animation, whatever the speed of the machine.
    spinner->animation()->setCurrentTime(0);
    const QImage first = spinner->grab().toImage();
    spinner->animation()->setCurrentTime(250);
    EXPECT_NE(spinner->grab().toImage(), first) << "it turns";
    progress->done(0); // hidden at once, deleted later
    // The spinner is asked before settle(), while the closed dialog still exists. After settle()
    // the pointer may no longer be valid.
    EXPECT_EQ(spinner->animation()->state(), QAbstractAnimation::Stopped)
        << "no turning while not shown";
    settle();
}

// Heading and value of each column are compared by the ink that is painted, so differences in
// alignment or padding show up even when the settings look alike.
TEST_F(WidgetTest, ReportTableValuesStandUnderTheirHeadings)
{
    report_views::Table table;
    table.headers
        = { "Counter Name", "Ticket Count ", "Synced Count", "Unsynced Count", "Percentage" };
    table.rows = { { "C1", "3", "1", "2", "33.3%" } };
    auto *view = new ReportTable(table, m_window.get());
    view->setGeometry(0, 0, 1200, 300);
    view->show();
    settle();
    const QImage image = view->grab().toImage();
    const QRect header = view->horizontalHeader()->geometry();
    for (int column = 0; column < table.headers.size(); ++column) {
        // The header counts section positions from the edge of its own viewport. Adding the x of
        // the table's viewport turns them into coordinates of the grabbed picture; the cell
        // rectangles below are shifted for the same reason.
        const int left
            = view->horizontalHeader()->sectionViewportPosition(column) + view->viewport()->x();
        const int width = view->columnWidth(column);
        const QRect cell
            = view->visualRect(view->model()->index(0, column)).translated(view->viewport()->pos());
        // The area is drawn in by 2 pixels at the left, right and top and by more at the bottom,
        // so that grid lines and borders are not taken for text. The threshold of 60 is higher
        // than the default 40 for the same purpose.
        const QRect headingInk
            = inkBox(image, QRect(left + 2, header.top() + 2, width - 4, header.height() - 6), 60);
        const QRect valueInk
            = inkBox(image, QRect(left + 2, cell.top() + 2, width - 4, cell.height() - 6), 60);
        ASSERT_FALSE(headingInk.isEmpty() || valueInk.isEmpty()) << "column " << column;
        // The centres of both texts may differ by up to 4 pixels. Comparing centres works for
        // texts of different length, such as "Percentage" over "33.3%", where comparing left edges
        // would not.
        EXPECT_NEAR(headingInk.center().x(), valueInk.center().x(), 4)
            << table.headers[column].toStdString();
    }
}

// ---- Connectivity ------------------------------------------------------------------------------

TEST(Connectivity, PlatformStatesGiveTheFlagOnOpeningAndOnChange)
{
    using connectivity::Medium;
    using connectivity::Reach;
    struct Case
    {
        Reach reach;
        Medium medium;
        NetworkState state;
        // An empty value means that the state at opening gives no answer, as in the cases where
        // the medium is another kind or unknown. A change, in contrast, gives a definite flag in
        // every case.
        std::optional<bool> onOpening;
        bool onChange;
        QString text;
    };
    // A lost connection outweighs the medium: disconnected Wi-Fi is offline. A known medium in
    // turn outweighs an unclear reach, so cellular with unknown reach counts as online. On a
    // change, the offline state is the one that gives false, and even the unknown state gives
    // true.
    const QList<Case> cases = {
        { Reach::Online, Medium::WiFi, NetworkState::WiFi, true, true, "Online (Wi-Fi)" },
        { Reach::Local, Medium::Ethernet, NetworkState::Ethernet, true, true, "Online (Ethernet)" },
        { Reach::Unknown, Medium::Cellular, NetworkState::Mobile, true, true, "Online (Mobile)" },
        { Reach::Disconnected, Medium::WiFi, NetworkState::None, false, false, "Offline" },
        { Reach::Disconnected, Medium::Unknown, NetworkState::None, false, false, "Offline" },
        { Reach::Online, Medium::Bluetooth, NetworkState::Other, std::nullopt, true, "Online" },
        { Reach::Site, Medium::Unknown, NetworkState::Other, std::nullopt, true, "Online" },
        // No backend (no NetworkManager) or nothing known yet.
        { Reach::Unknown, Medium::Unknown, NetworkState::Unknown, std::nullopt, true,
          "Checking..." },
    };
    for (const Case &c : cases) {
        const NetworkState state = connectivity::stateOf(c.reach, c.medium);
        EXPECT_EQ(state, c.state) << c.text.toStdString();
        EXPECT_EQ(connectivity::flagOnOpening(state), c.onOpening) << c.text.toStdString();
        EXPECT_EQ(connectivity::flagOnChange(state), c.onChange) << c.text.toStdString();
        EXPECT_EQ(connectivity::describe(state), c.text);
    }
}
