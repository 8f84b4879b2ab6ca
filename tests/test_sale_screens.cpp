// The booking and confirmation screens driven offscreen through whole sales, over a real store.

#include "screen/confirm_page.h"
#include "screen/home_page.h"
#include "services/databaseServices.h"
#include "services/printBackend.h"
#include "support/testEnv.h"
#include "support/widgetHelpers.h"
#include "testing/fakeConnectivity.h"
#include "testing/storeRows.h"
#include "testing/unsignedJwt.h"
#include "utils/rangeValueFormatter.h"
#include "widgets/customNoOfVisitorSelection.h"
#include "widgets/customToggleButton.h"
#include "widgets/navigator.h"
#include "widgets/overlayLayer.h"
#include "widgets/textController.h"
#include "widgets/theme.h"
#include "widgets/ticketCard.h"

#include <QApplication>
#include <QDir>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSemaphore>
#include <QTest>
#include <QTimer>
#include <atomic>

namespace {

// Screens, sheets and dialogs here open, close and replace one another over a few turns of the
// event loop; every step lets three run.
constexpr int kTurns = 3;

// Returns the texts of the labels with this object name that are visible at the moment, in the
// order findChildren() gives them. A label inside a hidden parent is left out, so tests that
// expect a single text also prove that no second label of that name is showing.
QStringList shownTexts(QWidget *root, const QString &name)
{
    QStringList out;
    for (QLabel *l : root->findChildren<QLabel *>(name))
        if (l->isVisible())
            out << l->text();
    return out;
}

// Sets up a store with one operator, two monuments and the fees, and a Navigator in a shown
// window, with a fake connection and a printer that writes a PDF. The tests then work as an
// operator does: openHome(), chooseMonument(), proceedFrom() to reach the confirmation screen,
// printAll(), and an answer to the question that follows. What the screens show is compared with
// orders(), which reads the store afresh at each call.
class SaleScreens : public StoreTest
{
protected:
    // Works from the store upwards: the database before its rows, and the connection, printer and
    // routes before the window, so a screen finds them in place when it opens. The window must be
    // exposed before a test starts, because the tests click in it, grab its pixels and ask which
    // widgets are visible.
    void SetUp() override
    {
        StoreTest::SetUp();
        DatabaseService &db = DatabaseService::instance();
        db.initializeDatabase();
        // Agrees with the false that openHome() passes to HomePage.
        m_net.set(false);
        Connectivity::install(&m_net);
        // Both monuments belong to the same user, so the form opens with none chosen. With a
        // single one it would choose that one itself.
        store_rows::addMonument({ .name = "Red Fort", .code = "0123", .userName = "ravi" });
        store_rows::addMonument({ .name = "Qutub Minar", .code = "0456", .userName = "ravi" });
        // Both categories carry the same charges.
        const auto addFee = [](const char *nationality, qint64 code, qint64 child, qint64 adult) {
            store_rows::addFee({ .nationality = nationality,
                                 .nationalityCode = code,
                                 .childAmount = child,
                                 .adultAmount = adult,
                                 .ldaCharge = 2.0,
                                 .museumCharge = 5.0,
                                 .acCharge = 10.0,
                                 .splCharge = 1.0 });
        };
        addFee("Foreigner", 102, 300, 600);
        // The child amount comes before the adult amount, so for Indian visitors a child costs 0
        // and an adult 40. Most of the expected totals in this file start from these two figures.
        addFee("Indian", 101, 0, 40);
        // The token ends 3600 seconds after the test clock's present time, which is why tests add
        // 3601 seconds to end the session. The clock counts in microseconds and a JWT in seconds,
        // hence the division.
        db.insertUserData("1", "Agra", "C01", "refresh",
                          unsignedJwt(m_clock.nowMicros() / 1000000 + 3600), 0, "ravi", "secret",
                          "OPERATOR");
        // The session is given the password column as the store holds it, not the "secret" passed
        // in above, so it can only be read after the insert.
        const QString digest
            = RawDb(dbFile()).scalar("SELECT ua_user_pass FROM user_auth").toString();
        m_session = { "1", "Agra", "ravi", digest, "C01" };

        m_pdf = m_root.filePath("print.pdf");
        // The installed backend is a bare pointer to an object this fixture owns, so TearDown()
        // has to uninstall it before the member is destroyed.
        m_printer = std::make_unique<PdfFilePrintBackend>(m_pdf);
        PrintBackend::install(m_printer.get());
        // A plain label takes the place of the sign-in screen. Tests recognise it by its object
        // name.
        Navigator::registerScreen("/Login", [](const SessionValues &, bool) -> QWidget * {
            auto *w = new QLabel("sign-in");
            w->setObjectName("signInScreen");
            return w;
        });
        Navigator::registerScreen("/home",
                                  [](const SessionValues &session, bool online) -> QWidget * {
                                      return new HomePage(session, online);
                                  });

        m_window = std::make_unique<QWidget>();
        m_window->resize(1300, 800);
        m_nav = new Navigator(m_window.get());
        m_nav->resize(m_window->size());
        m_window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(m_window.get()));
    }
    // The window goes first, together with its screens, and the event loop then runs while the
    // printer and the connection are still installed, so work left over from a screen can still
    // reach them. After that the routes and pointers are taken out, and the base class comes last.
    void TearDown() override
    {
        m_window.reset();
        settle(kTurns);
        Navigator::registerScreen("/Login", {});
        Navigator::registerScreen("/home", {});
        PrintBackend::install(nullptr);
        Connectivity::install(nullptr);
        StoreTest::TearDown();
    }
    // The Navigator is not in a layout, so it is resized by hand along with the window. The width
    // decides which layout the screens use.
    void resize(int w, int h)
    {
        m_window->resize(w, h);
        m_nav->resize(w, h);
        settle(kTurns);
    }
    // Creates the screen directly and not through the registered route, so the test keeps a
    // pointer to it. The session is passed at this moment: a test that needs another one must
    // change m_session first.
    HomePage *openHome()
    {
        auto *home = new HomePage(m_session, false);
        m_nav->push(home, "/home");
        settle(kTurns);
        return home;
    }
    // Opens the drop-down of the desktop layout's toggle and clicks the row with exactly this
    // name. The compact layout is served by its sheets instead. A failed ASSERT in a helper leaves
    // only the helper, so a caller that must stop as well has to check for it.
    void chooseMonument(const QString &name)
    {
        auto *toggle = shown<CustomToggleButton>(m_window.get(), "monumentToggle");
        ASSERT_NE(toggle, nullptr);
        clickEnabled(toggle->button(0), kTurns);
        auto *list = shown<QWidget>(m_window.get(), "dropDownPanel")->findChild<QListWidget *>();
        ASSERT_NE(list, nullptr);
        const QList<QListWidgetItem *> items = list->findItems(name, Qt::MatchExactly);
        ASSERT_EQ(items.size(), 1);
        // Item rectangles are in the coordinates of the list's viewport, so the click goes there
        // and not to the list itself.
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                          list->visualItemRect(items[0]).center());
        settle(kTurns);
    }
    // Returns the orders oldest first, by om_id. The tests pick columns by position: 0 is the
    // order number, 1 the status, 2 the cancellation reason, 3 who updated it, 4 the adults, 5 the
    // children and 6 the amount. Changing the SELECT list shifts these indexes in all of them.
    std::vector<RawDb::Row> orders() const
    {
        return RawDb(dbFile()).query(
            "SELECT om_order_no, om_status, om_cancellation_reason, om_updated_by, "
            "om_adult_count, om_child_count, om_amount FROM order_mstr ORDER BY om_id");
    }
    // A sale at Red Fort on its confirmation screen, the keyboard on "Print All".
    void confirmationOnPrintAll(ConfirmPage *&confirm)
    {
        // The screen is handed back through the reference parameter because ASSERT macros only
        // work in a function that returns void. Callers wrap the call in ASSERT_NO_FATAL_FAILURE,
        // so they do not go on with a null screen.
        HomePage *home = openHome();
        chooseMonument("Red Fort");
        confirm = proceedFrom(home);
        ASSERT_NE(confirm, nullptr);
        settle(kTurns);
        QPushButton *print = shown<QPushButton>(confirm, "printAllButton");
        // Keys sent to the window go to the widget that has the focus, so a test must not type
        // before the button has it.
        ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::focusWidget() == print; }, 5000));
    }
    // "Print All", then the events until the print has ended (it is painted on a worker): the
    // question after printing is shown, or the screen has gone (a cancelled or failed print, an
    // ended session).
    void printAll(ConfirmPage *confirm)
    {
        // The pointer turns null by itself when the screen is deleted, which lets the wait below
        // go on asking after a cancelled print or an ended session has removed it.
        QPointer<ConfirmPage> page(confirm);
        clickEnabled(shown<QPushButton>(confirm, "printAllButton"), kTurns);
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                return !page || m_nav->currentScreen() != page
                    || shown<QWidget>(m_window.get(), "ticketConfirmationPanel");
            },
            10000));
        settle(kTurns);
    }
    // "Print All", then "Cancel Tickets" with a reason, as the operator answers the dialogs.
    void printAndCancelWith(ConfirmPage *confirm, const QString &reason)
    {
        printAll(confirm);
        clickEnabled(shown<QPushButton>(m_window.get(), "cancelTicketsButton"), kTurns);
        auto *field = shown<QPlainTextEdit>(m_window.get(), "cancelReasonField");
        ASSERT_NE(field, nullptr);
        QTest::keyClicks(field, reason);
        clickEnabled(shown<QPushButton>(m_window.get(), "cancelReasonSubmit"), kTurns);
        settle(kTurns);
    }
    // Clicks Proceed and returns the screen that is then on top, or null if that is not a
    // confirmation screen, as when the sale was refused. A sale that goes through has stored its
    // order by then, with the status QRGENERATED.
    ConfirmPage *proceedFrom(QWidget *root)
    {
        clickEnabled(shown<QPushButton>(root, "proceedButton"), kTurns);
        return qobject_cast<ConfirmPage *>(m_nav->currentScreen());
    }

    FakeConnectivity m_net;
    // Read by openHome(). Some tests change it before they open the form, to sell as another user
    // or under another counter name.
    SessionValues m_session;
    QString m_pdf;
    std::unique_ptr<PdfFilePrintBackend> m_printer;
    std::unique_ptr<QWidget> m_window;
    // A child of m_window and deleted with it, so it must not be used once the window has been
    // reset.
    Navigator *m_nav = nullptr;
};

} // namespace

// Follows one sale from the empty form to the printed order and compares screen and store at each
// stage. The figures stay the same throughout: 3 adults and 1 child at Red Fort cost 178.0 on the
// form and in the stored order, and give four tickets.
TEST_F(SaleScreens, DesktopSaleConfirmedAfterPrinting)
{
    HomePage *home = openHome();
    ASSERT_TRUE(home->isDesktopLayout());
    EXPECT_TRUE(shownTexts(home, "selectMonumentHint").contains("Kindly select a monument."));
    EXPECT_FALSE(shown<QPushButton>(home, "proceedButton")->isEnabled());
    auto *visitors = shown<VisitorDropdown>(home, "visitorDropdown");
    clickEnabled(visitors->field(), kTurns);
    EXPECT_FALSE(visitors->isPanelOpen()) << "disabled until a monument is chosen";
    saveShot(m_window.get(), "home_desktop_no_monument");
    // The counts are written grey while the field waits, near black once it can be used.
    const auto darkPixels = [&](QWidget *w) {
        // The region is cut out of the whole window, so it holds what the operator sees at that
        // place, with anything that lies under or over the label. mapTo() turns the label's corner
        // into window coordinates.
        const QImage look
            = m_window->grab(QRect(w->mapTo(m_window.get(), QPoint(0, 0)), w->size())).toImage();
        int n = 0;
        // A lightness under 70 out of 255 counts as dark, which grey text does not reach.
        for (int y = 0; y < look.height(); ++y)
            for (int x = 0; x < look.width(); ++x)
                n += look.pixelColor(x, y).lightness() < 70;
        return n;
    };
    EXPECT_EQ(darkPixels(visitors->field()->findChild<QLabel *>("visitorSummary")), 0);

    chooseMonument("Red Fort");
    EXPECT_EQ(home->booking().visitorTypeText, "Indian");
    // Looked up again, so the test does not depend on the same widget having survived the choice
    // of a monument.
    visitors = shown<VisitorDropdown>(home, "visitorDropdown");
    EXPECT_GT(darkPixels(visitors->field()->findChild<QLabel *>("visitorSummary")), 20);
    clickEnabled(visitors->field(), kTurns);
    ASSERT_TRUE(visitors->isPanelOpen());
    clickEnabled(shown<QPushButton>(m_window.get(), "AdultPlus"), kTurns);
    clickEnabled(shown<QPushButton>(m_window.get(), "AdultPlus"), kTurns);
    // Typed: "07" is out of range for children and is refused; "1" is taken.
    QLineEdit *childEdit = visitors->childrenEdit();
    childEdit->selectAll();
    QTest::keyClicks(childEdit, "1");
    settle(kTurns);
    EXPECT_EQ(childEdit->text(), "1");
    // The 7 lands behind the 1 and would make 17, which is over the limit of 10 for children, so
    // the field keeps its old text.
    QTest::keyClicks(childEdit, "7");
    EXPECT_EQ(childEdit->text(), "1");
    clickEnabled(visitors->overlay(), kTurns); // tap outside
    EXPECT_FALSE(visitors->isPanelOpen());
    EXPECT_EQ(home->booking().adultsText, "3");
    EXPECT_EQ(home->booking().childrenText, "1");
    // 3 adults at 40, 1 child at 0, and the charges each ticket carries: the total is what the
    // order will store and the operator must collect.
    EXPECT_EQ(shownTexts(home, "totalAmount"), QStringList { "₹178.0" });
    // This and the three amounts below add up to the total: 120 + 20 + 30 + 8 = 178. The AC Fee is
    // taken for the 3 adults only, the other two charges for all 4 visitors, and the splCharge of
    // 1.0 is not part of the sum.
    EXPECT_EQ(shownTexts(home, "amount0"), QStringList { "₹120" });
    EXPECT_EQ(shownTexts(home, "amount2"), QStringList { "₹20.0" }) << "MSM Fee, 4 x 5.0";
    EXPECT_EQ(shownTexts(home, "amount3"), QStringList { "₹30.0" }) << "AC Fee, 3 x 10.0";
    EXPECT_EQ(shownTexts(home, "amount4"), QStringList { "₹8.0" }) << "LDA Fee, 4 x 2.0";
    EXPECT_TRUE(shownTexts(home, "summaryCaption").contains("Adults"));
    EXPECT_TRUE(shownTexts(home, "summaryCaption").contains("Child"));
    saveShot(m_window.get(), "home_desktop_with_monument");

    ConfirmPage *confirm = proceedFrom(home);
    ASSERT_NE(confirm, nullptr);
    settle(kTurns);
    ASSERT_EQ(orders().size(), 1u);
    const QString orderNo = orders()[0][0].toString();
    // The order is written at Proceed, before anything is printed, and keeps this status until the
    // question after printing has been answered.
    EXPECT_EQ(orders()[0][1].toString(), "QRGENERATED");
    EXPECT_EQ(orders()[0][6].toDouble(), 178.0) << "the amount the summary showed";
    ASSERT_EQ(confirm->tickets().size(), 4);
    EXPECT_EQ(confirm->displayTexts(), (QStringList { "Red Fort", "Indian", "3", "1", "Cash" }));
    EXPECT_TRUE(confirm->atStart());
    EXPECT_FALSE(shown<QPushButton>(confirm, "stripBack")->isEnabled());
    EXPECT_TRUE(shown<QPushButton>(confirm, "stripForward")->isEnabled());
    // The disabled arrow does not look like the enabled one: nothing of the dark red in it.
    auto accentPixels = [&](QWidget *w) {
        const QImage look
            = m_window->grab(QRect(w->mapTo(m_window.get(), QPoint(0, 0)), w->size())).toImage();
        int n = 0;
        for (int y = 0; y < look.height(); ++y)
            for (int x = 0; x < look.width(); ++x) {
                const QColor c = look.pixelColor(x, y);
                // Strong red with weak green and blue picks out the dark red. A grey never passes,
                // because its three parts are equal.
                n += c.red() > 90 && c.green() < 70 && c.blue() < 70;
            }
        return n;
    };
    EXPECT_EQ(accentPixels(shown<QPushButton>(confirm, "stripBack")), 0);
    EXPECT_GT(accentPixels(shown<QPushButton>(confirm, "stripForward")), 10);

    // Card amounts: AC for adults only, the special charge never.
    QStringList acValues, totals;
    // The expected lists below rely on the cards coming in the order of the tickets, the three
    // adults before the child.
    for (const TicketCard *card : confirm->findChildren<TicketCard *>())
        for (const TicketCard::Line &line : card->lines()) {
            if (line.caption == "AC Fee:")
                acValues << line.value;
            if (line.caption == "Total Fee:")
                totals << line.value;
        }
    EXPECT_EQ(acValues, (QStringList { "₹ 10.0", "₹ 10.0", "₹ 10.0", "₹ 0.0" }));
    // An adult's card adds 40 + 5 + 10 + 2 = 57, a child's 0 + 5 + 0 + 2 = 7.
    EXPECT_EQ(totals, (QStringList { "₹ 57.0", "₹ 57.0", "₹ 57.0", "₹ 7.0" }));
    const double storedAdultTotal
        = RawDb(dbFile())
              .scalar("SELECT tm_total_fee FROM ticket_mstr WHERE tm_type = 'ADULT' LIMIT 1")
              .toDouble();
    // One more than the 57.0 on the card: the stored total includes the splCharge of 1.0, which
    // the card leaves out.
    EXPECT_DOUBLE_EQ(storedAdultTotal, 58.0);
    for (QWidget *card : confirm->findChildren<QWidget *>("ticketCard"))
        EXPECT_FALSE(card->property("qrText").toString().isEmpty());
    saveShot(m_window.get(), "confirm_desktop");

    // The strip moves to its end and back.
    clickEnabled(shown<QPushButton>(confirm, "stripForward"), kTurns);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !confirm->atStart(); }, 5000))
        << "the strip moved from its start";
    EXPECT_TRUE(shown<QPushButton>(confirm, "stripBack")->isEnabled());

    printAll(confirm);
    EXPECT_EQ(m_printer->jobs(), 1);
    ASSERT_TRUE(QFile::exists(m_pdf));
    // The question is written in white: the panel under it must be the accent colour.
    QWidget *panel = shown<QWidget>(m_window.get(), "ticketConfirmationPanel");
    ASSERT_NE(panel, nullptr);
    const QImage look = panel->grab().toImage();
    // The point lies near the left edge at half height, so it is expected to hit the panel's fill
    // and not the text on it.
    EXPECT_EQ(look.pixelColor(12, look.height() / 2), theme::accent());
    QPushButton *confirmButton = shown<QPushButton>(m_window.get(), "confirmTicketsButton");
    ASSERT_NE(confirmButton, nullptr);
    clickEnabled(confirmButton, kTurns);
    settle(kTurns);
    // Only the answer to the question moves the order on. Confirming leaves the reason empty and
    // records the user of the session as the one who updated it.
    EXPECT_EQ(orders()[0][1].toString(), "PRINTED");
    EXPECT_EQ(orders()[0][2].toString(), "");
    EXPECT_EQ(orders()[0][3].toString(), "ravi");
    auto *fresh = qobject_cast<HomePage *>(m_nav->currentScreen());
    ASSERT_NE(fresh, nullptr);
    EXPECT_EQ(fresh, home) << "the booking screen beneath, cleared, not a new one";
    // The confirmation screen was taken off the stack. A second form laid over it would give a
    // greater depth.
    EXPECT_EQ(m_nav->depth(), 1);
    EXPECT_EQ(m_nav->currentRouteName(), "/home");
    EXPECT_EQ(fresh->booking().monumentText, "");
    EXPECT_EQ(fresh->booking().adultsText, "1");
    EXPECT_EQ(fresh->booking().childrenText, "0");
    EXPECT_EQ(shown<VisitorDropdown>(fresh, "visitorDropdown")->field()->focusPolicy(), Qt::NoFocus)
        << "the form waits for a monument again";
    // Confirming changed the order stored at Proceed and did not put another in its place.
    EXPECT_EQ(orderNo, orders()[0][0].toString());
}

// A reason made of blanks is refused and the dialog stays open with its error. The same field then
// takes more text and holds three blanks, "paper jam" and two blanks; the order gets "paper jam"
// alone, so both ends are trimmed.
TEST_F(SaleScreens, CancelAfterPrintingNeedsARealReason)
{
    HomePage *home = openHome();
    chooseMonument("Red Fort");
    ConfirmPage *confirm = proceedFrom(home);
    ASSERT_NE(confirm, nullptr);
    printAll(confirm);
    clickEnabled(shown<QPushButton>(m_window.get(), "cancelTicketsButton"), kTurns);
    auto *field = shown<QPlainTextEdit>(m_window.get(), "cancelReasonField");
    ASSERT_NE(field, nullptr);
    QTest::keyClicks(field, "   ");
    clickEnabled(shown<QPushButton>(m_window.get(), "cancelReasonSubmit"), kTurns);
    ASSERT_NE(shown<QLabel>(m_window.get(), "cancelReasonError"), nullptr);
    EXPECT_EQ(shown<QLabel>(m_window.get(), "cancelReasonError")->text(),
              "Please provide a reason for cancellation");
    EXPECT_EQ(orders()[0][1].toString(), "QRGENERATED");

    QTest::keyClicks(field, "paper jam  ");
    clickEnabled(shown<QPushButton>(m_window.get(), "cancelReasonSubmit"), kTurns);
    settle(kTurns);
    EXPECT_EQ(orders()[0][1].toString(), "CANCELLED");
    EXPECT_EQ(orders()[0][2].toString(), "paper jam");
    EXPECT_NE(qobject_cast<HomePage *>(m_nav->currentScreen()), nullptr);
}

// The trigger aborts just the change to CANCELLED, so storing the order works as usual. The same
// confirmation screen is then taken through print and cancel twice: refused the first time,
// accepted once the trigger has been dropped.
TEST_F(SaleScreens, AFailedCancellationKeepsTheConfirmationScreen)
{
    HomePage *home = openHome();
    chooseMonument("Red Fort");
    ConfirmPage *confirm = proceedFrom(home);
    ASSERT_NE(confirm, nullptr);
    // The store refuses the status change, as a full or locked disk would.
    RawDb(dbFile(), false)
        .exec("CREATE TRIGGER refuse_cancel BEFORE UPDATE OF om_status ON order_mstr "
              "WHEN NEW.om_status = 'CANCELLED' BEGIN SELECT RAISE(ABORT, 'disk I/O error'); END");
    // The macro ends the test if a step inside the helper fails, because the checks below mean
    // nothing unless the cancellation was really submitted.
    ASSERT_NO_FATAL_FAILURE(printAndCancelWith(confirm, "paper jam"));
    EXPECT_EQ(orders()[0][1].toString(), "QRGENERATED");
    EXPECT_EQ(m_nav->currentScreen(), confirm) << "the screen stays for another try";

    RawDb(dbFile(), false).exec("DROP TRIGGER refuse_cancel");
    ASSERT_NO_FATAL_FAILURE(printAndCancelWith(confirm, "paper jam"));
    EXPECT_EQ(orders()[0][1].toString(), "CANCELLED");
    EXPECT_NE(qobject_cast<HomePage *>(m_nav->currentScreen()), nullptr);
}

// Covers two ways out of a sale without a finished print: the printer reports that nothing was
// printed, and "Cancel Ticket" is pressed before printing. Neither marks the order as cancelled,
// so both orders keep the status from Proceed.
TEST_F(SaleScreens, CancelledPrintDialogAndCancelTicketLeaveTheOrderUnprinted)
{
    HomePage *home = openHome();
    chooseMonument("Red Fort");
    m_printer->setPrinted(false);
    // The wait in printAll() ends here because the confirmation screen is left, not because the
    // question appears. The next line checks that it did not.
    printAll(proceedFrom(home));
    EXPECT_EQ(shown<QPushButton>(m_window.get(), "confirmTicketsButton"), nullptr);
    home = qobject_cast<HomePage *>(m_nav->currentScreen());
    ASSERT_NE(home, nullptr);

    chooseMonument("Red Fort");
    clickEnabled(shown<QPushButton>(proceedFrom(home), "cancelTicketButton"), kTurns);
    EXPECT_EQ(qobject_cast<HomePage *>(m_nav->currentScreen()), home);
    EXPECT_TRUE(home->booking().monumentText.isEmpty());
    const auto rows = orders();
    ASSERT_EQ(rows.size(), 2u);
    for (const auto &row : rows)
        EXPECT_EQ(row[1].toString(), "QRGENERATED");
}

// The session is checked at two points of a sale. If it has ended at Proceed, no order is written;
// if it ends before "Print All", the order is already stored, so it keeps its status and the
// printer gets no job.
TEST_F(SaleScreens, AnExpiredSessionWritesNothingAndOpensSignIn)
{
    HomePage *home = openHome();
    chooseMonument("Red Fort");
    // The token lives for 3600 seconds, so this puts the clock one second past its end.
    m_clock.advanceSecs(3601);
    clickEnabled(shown<QPushButton>(home, "proceedButton"), kTurns);
    settle(kTurns);
    // The sign-in screen stands alone, without a route name, as after a sign-out.
    EXPECT_EQ(m_nav->currentScreen()->objectName(), "signInScreen");
    EXPECT_EQ(m_nav->currentRouteName(), "");
    EXPECT_EQ(m_nav->depth(), 1);
    EXPECT_TRUE(orders().empty());
    EXPECT_NE(shown<QLabel>(m_window.get(), "alertMessage"), nullptr);
    EXPECT_EQ(shown<QLabel>(m_window.get(), "alertMessage")->text(), "Session Expired");

    // Expiry between "Proceed" and "Print All": nothing printed, status unchanged.
    m_clock.advanceSecs(-3601);
    // This form lies on top of the sign-in screen left by the first half. The depth of 1 at the
    // end therefore shows that opening sign-in clears the whole stack.
    home = openHome();
    chooseMonument("Red Fort");
    ConfirmPage *confirm = proceedFrom(home);
    ASSERT_NE(confirm, nullptr);
    m_clock.advanceSecs(3601);
    printAll(confirm);
    EXPECT_EQ(m_printer->jobs(), 0);
    settle(kTurns);
    EXPECT_EQ(m_nav->currentScreen()->objectName(), "signInScreen");
    EXPECT_EQ(m_nav->depth(), 1);
    EXPECT_EQ(orders()[0][1].toString(), "QRGENERATED");
}

// At a width of 800 the form uses the compact layout: each choice opens a sheet of its own, and a
// summary step comes before Proceed.
TEST_F(SaleScreens, MobileSaleThroughTheSheets)
{
    resize(800, 900);
    HomePage *home = openHome();
    ASSERT_FALSE(home->isDesktopLayout());
    EXPECT_FALSE(shown<QPushButton>(home, "viewSummaryButton")->isEnabled());
    saveShot(m_window.get(), "home_mobile_no_monument");

    clickEnabled(shown<QPushButton>(home, "mobileMonument"), kTurns);
    auto *sheet = shown<OverlayLayer>(m_window.get(), "monumentSheet");
    ASSERT_NE(sheet, nullptr);
    QPushButton *redFort = nullptr;
    for (QPushButton *b : sheet->findChildren<QPushButton *>())
        if (b->text() == "Red Fort")
            redFort = b;
    clickEnabled(redFort, kTurns);
    EXPECT_EQ(home->booking().monumentText, "Red Fort");

    clickEnabled(shown<QPushButton>(home, "mobileVisitors"), kTurns);
    // The buttons in the sheet are "ChildrenPlus" and "AdultsMinus", while the desktop drop-down
    // has "ChildPlus" and "AdultMinus". A name from the wrong layout finds nothing.
    for (int i = 0; i < 3; ++i)
        clickEnabled(shown<QPushButton>(m_window.get(), "ChildrenPlus"), kTurns);
    clickEnabled(shown<QPushButton>(m_window.get(), "AdultsMinus"), kTurns); // at 1: no change
    clickEnabled(shown<QPushButton>(m_window.get(), "visitorsDone"), kTurns);
    EXPECT_EQ(home->booking().adultsText, "1");
    EXPECT_EQ(home->booking().childrenText, "3");

    clickEnabled(shown<QPushButton>(home, "mobilePayment"), kTurns);
    clickEnabled(shown<QPushButton>(m_window.get(), "paymentCard"),
                 kTurns); // only closes the sheet
    // Cash was the method from the start, so pressing the card entry has changed nothing.
    EXPECT_EQ(home->booking().paymentMethodText, "Cash");

    clickEnabled(shown<QPushButton>(home, "viewSummaryButton"), kTurns);
    ASSERT_TRUE(home->summaryStep());
    // 1 adult at 40 and 3 children at 0, with the museum, additional and LDA charges.
    EXPECT_EQ(shownTexts(home, "mobileTotal"), QStringList { "₹ 78.0" });
    saveShot(m_window.get(), "home_mobile_summary");

    ConfirmPage *confirm = proceedFrom(home);
    ASSERT_NE(confirm, nullptr);
    EXPECT_FALSE(confirm->isDesktopLayout());
    EXPECT_EQ(confirm->findChildren<QWidget *>("ticketCard").size(), 4);
    // 40 for the adult, 4 x 5 for the museum, 1 x 10 for AC and 4 x 2 for LDA make 78, the same
    // amount as on the summary.
    EXPECT_EQ(orders()[0][6].toDouble(), 78.0);
    // The compact layout has no "Cancel Ticket" button, unlike the desktop one.
    EXPECT_EQ(shown<QPushButton>(confirm, "cancelTicketButton"), nullptr);
    saveShot(m_window.get(), "confirm_mobile");
    printAll(confirm);
    clickEnabled(shown<QPushButton>(m_window.get(), "confirmTicketsButton"), kTurns);
    EXPECT_EQ(orders()[0][1].toString(), "PRINTED");
}

// Each case gives the text before an edit, the text the edit would make and the text that is kept,
// which is the new one if it is allowed and the old one if not.
TEST(RangeValueFormatterTest, KeepsTypedCountsInRange)
{
    struct Case
    {
        int min, max;
        QString old, proposed, kept;
    };
    // An emptied field is let through although it holds no number in range, so a user can clear it
    // before typing. "07" is kept as typed because its value of 7 lies between 1 and 50, while "0"
    // and "51" fall just outside.
    const QList<Case> cases = {
        { 1, 50, "5", "", "" },     { 1, 50, "5", "0", "5" },   { 1, 50, "5", "51", "5" },
        { 1, 50, "5", "50", "50" }, { 0, 10, "3", "11", "3" },  { 0, 10, "3", "10", "10" },
        { 0, 10, "3", "x", "3" },   { 1, 50, "5", "07", "07" },
    };
    for (const Case &c : cases)
        EXPECT_EQ(RangeValueFormatter(c.min, c.max).formatEditUpdate(c.old, c.proposed), c.kept)
            << c.proposed.toStdString();
    // digitsOnly() looks at the characters and not at a range. A sign or a blank brings the old
    // text back, even where the rest is a digit.
    EXPECT_EQ(RangeValueFormatter::digitsOnly("5", "-5"), "5");
    EXPECT_EQ(RangeValueFormatter::digitsOnly("5", " 5"), "5");
    EXPECT_EQ(RangeValueFormatter::digitsOnly("5", "15"), "15");
}

// The border between the layouts lies between 800 and 801 pixels, and the test looks at both sides
// of it.
TEST_F(SaleScreens, LayoutFollowsTheWidthAndCategoriesFollowTheFees)
{
    resize(801, 800);
    HomePage *home = openHome();
    EXPECT_TRUE(home->isDesktopLayout());
    chooseMonument("Qutub Minar"); // no fee rows
    auto *types = shown<CustomToggleButton>(home, "visitorTypeToggle");
    ASSERT_NE(types, nullptr);
    QStringList labels;
    for (const CustomToggleButtonMenu &o : types->options())
        labels << o.label;
    // A monument without fees still offers these four on the desktop. The compact sheet further
    // down shows none of them.
    EXPECT_EQ(labels, (QStringList { "Indian", "Foreigner", "SAARC", "BIMSTEC" }));
    // Button 1 is Foreigner in the list above. There is no fee to sell it at, so the category
    // stays empty and the price 0.
    clickEnabled(types->button(1), kTurns);
    EXPECT_EQ(home->booking().visitorTypeText, "");
    EXPECT_EQ(home->booking().adultPrice(), 0);

    resize(800, 800); // the state survives the switch
    EXPECT_FALSE(home->isDesktopLayout());
    EXPECT_EQ(home->booking().monumentText, "Qutub Minar");
    clickEnabled(shown<QPushButton>(home, "mobileVisitorType"), kTurns);
    auto *sheet = shown<OverlayLayer>(m_window.get(), "visitorTypeSheet");
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(sheet->findChildren<QPushButton *>().size(), 1)
        << "only the close icon: no fixed categories here";
}

TEST_F(SaleScreens, TheCompactCategorySheetShowsTheCurrentCategory)
{
    resize(700, 800);
    HomePage *home = openHome();
    ASSERT_FALSE(home->isDesktopLayout());
    // Calls the form itself, since the fixture's helper of the same name works on the desktop
    // toggle, which this width does not show.
    home->chooseMonument("Red Fort");
    settle(kTurns);
    ASSERT_EQ(home->booking().visitorTypeText, "Indian");
    clickEnabled(shown<QPushButton>(home, "mobileVisitorType"), kTurns);
    auto *sheet = shown<OverlayLayer>(m_window.get(), "visitorTypeSheet");
    ASSERT_NE(sheet, nullptr);
    settle(kTurns);
    QPushButton *current = nullptr;
    for (QPushButton *b : sheet->findChildren<QPushButton *>())
        if (b->text() == "Indian")
            current = b;
    ASSERT_NE(current, nullptr);
    // Highlighted: mostly the gold fill, with the label in a colour that stands out from it.
    // As the window shows it, not as the button alone would paint.
    const QImage look
        = m_window->grab(QRect(current->mapTo(m_window.get(), QPoint(0, 0)), current->size()))
              .toImage();
    // A pixel counts as gold when each colour part is less than 12 away from CC, A3, 52 in
    // hexadecimal, which allows for small differences in painting. Near-white pixels are counted
    // separately and stand for the label.
    int gold = 0, other = 0;
    for (int y = 0; y < look.height(); ++y)
        for (int x = 0; x < look.width(); ++x) {
            const QColor c = look.pixelColor(x, y);
            if (qAbs(c.red() - 0xCC) < 12 && qAbs(c.green() - 0xA3) < 12
                && qAbs(c.blue() - 0x52) < 12)
                ++gold;
            else if (c.lightness() > 230)
                ++other;
        }
    EXPECT_GT(gold, look.width() * look.height() / 2) << "the current category is filled";
    EXPECT_GT(other, 10) << "its white label shows on the fill";
    saveShot(m_window.get(), "home_mobile_category_sheet");
}

// With one monument left there is nothing to choose, so the form opens with it already selected.
// The total is one adult: 40 + 5 + 10 + 2 = 57. The other monument must be deleted before the form
// opens.
TEST_F(SaleScreens, ASingleMonumentUserStartsReadyToSell)
{
    DatabaseService::instance().exec("DELETE FROM monuments_dtls WHERE md_mnmt_code = '0456'");
    HomePage *home = openHome();
    EXPECT_EQ(home->booking().monumentText, "Red Fort");
    EXPECT_EQ(home->booking().visitorTypeText, "Indian");
    EXPECT_TRUE(shown<QPushButton>(home, "proceedButton")->isEnabled());
    EXPECT_EQ(shownTexts(home, "totalAmount"), QStringList { "₹57.0" });
    // The close icon of the summary resets the form and re-selects the single monument.
    clickEnabled(shown<QPushButton>(home, "resetButton"), kTurns);
    EXPECT_EQ(home->booking().monumentText, "Red Fort");
    EXPECT_EQ(home->booking().adultsText, "1");
}

TEST_F(SaleScreens, NamesWithMarkupAreShownAsTheyStandFromTheFormToTheTickets)
{
    // The monument's name comes with the service's master data, the counter's with the account.
    const QString monument = "<b>Red</b> Fort <img src=\":/lib/assets/zor_print.png\"> <user>";
    DatabaseService &db = DatabaseService::instance();
    db.exec("DELETE FROM monuments_dtls WHERE md_mnmt_code = '0456'");
    // Only one monument is left, so this needs no WHERE clause, and the form will select it
    // without a click in the drop-down.
    db.exec("UPDATE monuments_dtls SET md_mnmt_name = ?", { monument });
    m_session.counterName = "<u>C01</u> &amp;";
    // Every shown label that carries one of the names; each must show it whole.
    const auto labelsShowing = [&](QWidget *root) {
        // A label that shows plain text holds the name as it is, one that reads markup must hold
        // it escaped. Both forms are searched for, and in either case the text the label displays
        // has to contain the name unchanged.
        int found = 0;
        for (const QLabel *label : visible<QLabel>(root))
            for (const QString &name : { monument, m_session.counterName })
                if (label->text().contains(name) || label->text().contains(name.toHtmlEscaped())) {
                    ++found;
                    EXPECT_TRUE(displayedText(label).contains(name))
                        << label->objectName().toStdString() << ": "
                        << displayedText(label).toStdString();
                }
        return found;
    };

    HomePage *home = openHome();
    ASSERT_EQ(home->booking().monumentText, monument);
    EXPECT_GE(labelsShowing(home), 2) << "the summary's monument and the footer's counter";
    // The labels that read markup are pinned by name. If another one starts to do so, this fails,
    // as a reminder that names put into it have to be escaped.
    EXPECT_EQ(labelsReadingMarkup(m_window.get()),
              (QStringList { "footerBlock0", "footerBlock1", "footerBlock2", "visitorSummary" }));

    ConfirmPage *confirm = proceedFrom(home);
    ASSERT_NE(confirm, nullptr);
    settle(kTurns);
    EXPECT_TRUE(confirm->displayTexts().contains(monument));
    labelsShowing(confirm); // a label that carries a name shows it whole
    EXPECT_EQ(labelsReadingMarkup(confirm), QStringList { "visitorSummary" });
    // The cards draw their texts as plain text.
    const QList<TicketCard *> cards = confirm->findChildren<TicketCard *>();
    ASSERT_FALSE(cards.isEmpty());
    for (const TicketCard *card : cards) {
        // The caption is checked first, so a change in the order of the lines stops the test here
        // and does not look like a wrong name.
        ASSERT_EQ(card->lines().at(3).caption, "Monument Name:");
        EXPECT_EQ(card->lines().at(3).value, monument);
    }
}

// A token that cannot be decoded is treated differently from an expired one: the form stays open
// and no sign-in screen appears. The failure is found in the activity log under this user's name,
// and no order is stored.
TEST_F(SaleScreens, AnUndecodableTokenIsLoggedAndTheScreenStays)
{
    DatabaseService::instance().insertUserData("1", "Agra", "C01", "refresh", "not-a-jwt", 0,
                                               "broken", "secret", "OPERATOR");
    const QString digest
        = RawDb(dbFile())
              .scalar("SELECT ua_user_pass FROM user_auth WHERE ua_user_name = 'broken'")
              .toString();
    // Both monuments belonged to the other user, so without this the form would have none to
    // offer.
    DatabaseService::instance().exec("UPDATE monuments_dtls SET md_ua_user_name = 'broken'");
    m_session = { "1", "Agra", "broken", digest, "C01" };
    HomePage *home = openHome();
    chooseMonument("Red Fort");
    clickEnabled(shown<QPushButton>(home, "proceedButton"), kTurns);
    EXPECT_EQ(m_nav->currentScreen(), home);
    EXPECT_TRUE(orders().empty());
    // Entries with an empty al_error are left out, so that only failures are counted.
    const auto rows = RawDb(dbFile()).query(
        "SELECT al_module, al_op, al_who FROM activity_log WHERE al_error != ''");
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0][0].toString(), "HomePage");
    EXPECT_EQ(rows[0][1].toString(), "Proceed Click handler Function.");
    EXPECT_EQ(rows[0][2].toString(), "broken");
    // The handler is free again: a later Proceed is not ignored.
    clickEnabled(shown<QPushButton>(home, "proceedButton"), kTurns);
    EXPECT_EQ(
        RawDb(dbFile()).scalar("SELECT count(*) FROM activity_log WHERE al_error != ''").toInt(),
        2);
}

namespace {
// Stands in for the booking form around a visitor selector: the two controllers hold the counts
// the selector edits, and calls collects what its callback receives, written as adults/children,
// for example "25/7".
struct Counts
{
    TextController adults { "1" };
    TextController children { "0" };
    QStringList calls;
};
} // namespace

// Tests the selector on its own, with 1 to 50 adults and 0 to 10 children. A field may be empty
// while the user types. Apply closes the panel and leaves it empty; a tap outside puts the lowest
// allowed count back and reports it.
TEST_F(SaleScreens, VisitorSelectorRepairsOnTapOutsideButNotOnApply)
{
    Counts counts;
    auto *host = new QWidget(m_window.get());
    host->setGeometry(0, 0, 400, 100);
    auto *selector = new VisitorDropdown(
        &counts.adults, &counts.children,
        [&](const QString &a, const QString &c) { counts.calls << a + "/" + c; }, false, 1.0, host);
    host->show();
    settle(kTurns);

    clickEnabled(selector->field(), kTurns);
    ASSERT_TRUE(selector->isPanelOpen());
    QLineEdit *adults = selector->adultsEdit();
    adults->selectAll();
    QTest::keyClick(adults, Qt::Key_Backspace); // emptied: allowed while typing, no callback
    EXPECT_EQ(counts.adults.text(), "");
    EXPECT_TRUE(counts.calls.isEmpty());
    clickEnabled(shown<QPushButton>(m_window.get(), "AdultMinus"),
                 kTurns); // empty counts as 1: nothing to take away
    EXPECT_EQ(counts.adults.text(), "");
    clickEnabled(shown<QPushButton>(m_window.get(), "visitorApply"), kTurns);
    EXPECT_FALSE(selector->isPanelOpen());
    EXPECT_EQ(counts.adults.text(), "") << "Apply repairs nothing";

    clickEnabled(selector->field(), kTurns);
    clickEnabled(shown<QPushButton>(m_window.get(), "AdultPlus"), kTurns); // empty counts as 1
    EXPECT_EQ(counts.adults.text(), "2");
    // The panel was closed and opened again in between, so the field is fetched anew and the first
    // pointer is not used further.
    adults = selector->adultsEdit();
    adults->selectAll();
    // The whole text is selected, so a single accepted character would replace the 2.
    QTest::keyClicks(adults, "-x ");
    EXPECT_EQ(adults->text(), "2") << "signs, letters and blanks never get in";
    QTest::keyClicks(adults, "5");
    EXPECT_EQ(counts.adults.text(), "25");
    QTest::keyClicks(adults, "1"); // 251 is beyond 50
    EXPECT_EQ(counts.adults.text(), "25");
    adults->selectAll();
    QTest::keyClicks(adults, "0"); // below 1
    EXPECT_EQ(counts.adults.text(), "25");
    QLineEdit *children = selector->childrenEdit();
    children->selectAll();
    // Typed as 0 and then 7. RangeValueFormatter itself would keep "07", so the plain 7 comes from
    // the selector writing the count back.
    QTest::keyClicks(children, "07");
    EXPECT_EQ(children->text(), "7") << "written back in plain form";
    EXPECT_EQ(counts.calls.last(), "25/7");
    // Three clicks take the count from 7 to the limit of 10, and the other eight must leave it
    // there.
    for (int i = 0; i < 11; ++i)
        clickEnabled(shown<QPushButton>(m_window.get(), "ChildPlus"), kTurns);
    EXPECT_EQ(counts.children.text(), "10");
    const qsizetype before = counts.calls.size();
    clickEnabled(shown<QPushButton>(m_window.get(), "ChildPlus"),
                 kTurns); // at the limit: no change, still a callback
    EXPECT_EQ(counts.calls.size(), before + 1);
    EXPECT_EQ(counts.calls.last(), "25/10");

    // The count is emptied through the controller this time and not by typing; the tap outside has
    // to repair it all the same.
    counts.children.setText("");
    clickEnabled(selector->overlay(), kTurns); // tap outside repairs
    EXPECT_FALSE(selector->isPanelOpen());
    EXPECT_EQ(counts.children.text(), "0");
    EXPECT_EQ(counts.calls.last(), "25/0");
}

// Esc is the operator's "never mind": the counts go back to what they were when the panel
// opened, whatever was typed. A tap outside keeps what was typed and repairs an emptied count.
TEST_F(SaleScreens, EscPutsTheCountsBackATapOutsideKeepsThem)
{
    HomePage *home = openHome();
    chooseMonument("Red Fort");
    auto *visitors = shown<VisitorDropdown>(home, "visitorDropdown");
    ASSERT_NE(visitors, nullptr);
    // The keys below are sent to the window and not to a widget, so it has to be the active window
    // for shortcuts and focus to work as they do for an operator.
    m_window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(m_window.get()));
    const auto keys = [&](const QList<Qt::Key> &sequence) {
        for (Qt::Key k : sequence) {
            // Goes through the window's handle, so F5, Tab, Esc and F12 find their own way to a
            // shortcut or to the widget with the focus.
            QTest::keyClick(m_window->windowHandle(), k);
            settle(kTurns);
        }
    };
    const auto tapOutside = [&] {
        ASSERT_TRUE(visitors->isPanelOpen());
        clickEnabled(visitors->overlay(), kTurns); // the overlay's middle: below the panel
    };
    // The counts every case starts from: 3 adults, 2 children.
    keys({ Qt::Key_F5, Qt::Key_3, Qt::Key_Tab, Qt::Key_2, Qt::Key_Return });
    // F5 opens the panel with the adult count ready to be replaced: typing 3 over the starting 1
    // gives 3 and not 13. Tab moves on to the children, and Return closes the panel with both
    // counts kept.
    ASSERT_EQ(home->booking().adultsText, "3");
    ASSERT_EQ(home->booking().childrenText, "2");

    struct Case
    {
        const char *name;
        QList<Qt::Key> typed; // after F5
        bool esc; // else a tap outside
        QString adults;
        QString children;
    };
    // The cases build on one another, so their order matters. The four Esc cases leave 3 and 2 as
    // they were, the first tap outside leaves 9, the second repairs the emptied count to 1 and not
    // back to 9, and the last Esc returns to that 1.
    const QList<Case> cases = {
        { "9, Esc", { Qt::Key_9 }, true, "3", "2" },
        { "9, Tab, 7, Esc", { Qt::Key_9, Qt::Key_Tab, Qt::Key_7 }, true, "3", "2" },
        { "emptied, Esc", { Qt::Key_Backspace }, true, "3", "2" },
        { "Up, Esc", { Qt::Key_Up }, true, "3", "2" },
        { "9, tap outside", { Qt::Key_9 }, false, "9", "2" },
        { "emptied, tap outside", { Qt::Key_Backspace }, false, "1", "2" },
        { "5, Esc after the tap", { Qt::Key_5 }, true, "1", "2" },
    };
    for (const Case &c : cases) {
        keys({ Qt::Key_F5 });
        ASSERT_TRUE(visitors->isPanelOpen()) << c.name;
        keys(c.typed);
        if (c.esc)
            keys({ Qt::Key_Escape });
        else
            ASSERT_NO_FATAL_FAILURE(tapOutside());
        EXPECT_FALSE(visitors->isPanelOpen()) << c.name;
        EXPECT_EQ(home->booking().adultsText, c.adults) << c.name;
        EXPECT_EQ(home->booking().childrenText, c.children) << c.name;
        // The text on the closed field has to follow the counts as well. If no summary is visible,
        // value(0) gives an empty text and the check fails without reading past the end of the
        // list.
        EXPECT_TRUE(shownTexts(visitors, "visitorSummary")
                        .value(0)
                        .startsWith("<b>" + c.adults + "</b> Adult"))
            << c.name;
    }

    // The sale F12 stores after Esc has the counts from before the panel opened.
    keys({ Qt::Key_F5, Qt::Key_9, Qt::Key_Escape, Qt::Key_F12 });
    ASSERT_TRUE(QTest::qWaitFor([&] { return !orders().empty(); }, 5000));
    // The last case left 1 adult and 2 children. The 9 typed before Esc must not reach the order.
    EXPECT_EQ(orders()[0][4].toInt(), 1);
    EXPECT_EQ(orders()[0][5].toInt(), 2);
}

// A PDF printer whose painting waits (at most 10 s) for the window's thread to open its gate: a
// painting done on the window's thread would wait in vain.
class GatedPrinter : public PrintBackend
{
public:
    explicit GatedPrinter(QString path)
        : m_file(std::move(path))
    {
    }
    // Passes the job on to the PDF printer with a wrapped painting step that first waits at the
    // gate. Jobs are counted on entry, so a second print shows even while the first one is
    // waiting. If the gate stays shut for 10 seconds the painting goes ahead anyway, and the flag
    // tells the test about it instead of the test hanging.
    QCoro::Task<bool> print(QString jobName, Render render) override
    {
        ++m_jobs;
        // The painting function is captured by value, so it lives as long as the wrapper. The
        // captured this means that the printer must outlive the job.
        QCoro::Task<bool> printing
            = m_file.print(std::move(jobName), [this, render](QPagedPaintDevice &device) {
                  m_openedMeanwhile = m_gate.tryAcquire(1, 10000);
                  render(device);
              });
        co_return co_await std::move(printing);
    }
    void open() { m_gate.release(); }
    bool openedMeanwhile() const { return m_openedMeanwhile; }
    int jobs() const { return m_jobs; }

private:
    PdfFilePrintBackend m_file;
    // Starts without a permit, so the painting waits until open() releases one.
    QSemaphore m_gate;
    // Set by the painting, which may run on a worker thread, and read by the test on the window's
    // thread.
    std::atomic<bool> m_openedMeanwhile { false };
    int m_jobs = 0;
};

// The tickets are painted while the window goes on serving its events; a second "Print All" or
// F12 meanwhile prints nothing more, and the order cannot be left while it prints.
TEST_F(SaleScreens, PrintingLeavesTheWindowFreeAndASecondPrintIsIgnored)
{
    GatedPrinter printer(m_pdf);
    // Takes the place of the fixture's printer for this test only; it is a local object, so it is
    // swapped out again at the end.
    PrintBackend::install(&printer);
    HomePage *home = openHome();
    chooseMonument("Red Fort");
    ConfirmPage *confirm = proceedFrom(home);
    ASSERT_NE(confirm, nullptr);
    settle(kTurns);
    // One turn is enough to start the print, and while the gate is shut it does not finish. The
    // checks that follow therefore run in the middle of it.
    clickEnabled(shown<QPushButton>(confirm, "printAllButton"), 1);
    EXPECT_FALSE(shown<QPushButton>(confirm, "cancelTicketButton")->isEnabled());
    clickEnabled(shown<QPushButton>(confirm, "printAllButton"), 1);
    QTest::keyClick(m_window->windowHandle(), Qt::Key_F12);
    // The gate is opened by a timer, which fires only if this thread goes on serving events.
    // Painting on this thread would keep the timer waiting until tryAcquire() gave up, and
    // openedMeanwhile() would be false.
    QTimer::singleShot(0, confirm, [&] { printer.open(); });
    // Longer than the 10 seconds at the gate, so a print that blocked the window still ends within
    // the wait and is caught by the check below with its own message.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return shown<QPushButton>(m_window.get(), "confirmTicketsButton") != nullptr; },
        15000));
    EXPECT_TRUE(printer.openedMeanwhile()) << "the window's thread stood still while printing";
    EXPECT_EQ(printer.jobs(), 1);
    EXPECT_TRUE(QFile::exists(m_pdf));
    clickEnabled(shown<QPushButton>(m_window.get(), "confirmTicketsButton"), kTurns);
    EXPECT_EQ(orders()[0][1].toString(), "PRINTED");
    // The local printer is about to go out of scope, so the fixture's own one is put back first.
    PrintBackend::install(m_printer.get());
}

// Enter on the focused "Print All", then on the dialog's "Confirm Tickets", ends the sale.
TEST_F(SaleScreens, EnterCarriesTheSaleThroughPrintingAndConfirmation)
{
    ConfirmPage *confirm = nullptr;
    ASSERT_NO_FATAL_FAILURE(confirmationOnPrintAll(confirm));
    // The key goes to the window, so it starts the print only because "Print All" holds the focus.
    QTest::keyClick(m_window->windowHandle(), Qt::Key_Return);
    QPushButton *confirmButton = nullptr;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            confirmButton = shown<QPushButton>(m_window.get(), "confirmTicketsButton");
            return confirmButton != nullptr;
        },
        10000));
    // The button can be visible before it has the focus. Enter sent too early would go to another
    // widget.
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return QApplication::focusWidget() == confirmButton; }, 5000));
    QTest::keyClick(m_window->windowHandle(), Qt::Key_Return);
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return qobject_cast<HomePage *>(m_nav->currentScreen()) != nullptr; }, 5000))
        << "still on "
        << (m_nav->currentScreen() ? m_nav->currentScreen()->objectName().toStdString() : "");
    EXPECT_EQ(orders()[0][1].toString(), "PRINTED");
}

// Tab from "Print All" reaches "Cancel Ticket" and then the strip's arrows (a disabled one is
// passed over); Shift+Tab goes back the same way.
TEST_F(SaleScreens, TabGoesFromPrintAllToCancelTicketAndThenTheStrip)
{
    ConfirmPage *confirm = nullptr;
    ASSERT_NO_FATAL_FAILURE(confirmationOnPrintAll(confirm));
    auto walk = [&](Qt::Key key, Qt::KeyboardModifiers mods, int steps) {
        QStringList names;
        for (int i = 0; i < steps; ++i) {
            QTest::keyClick(m_window->windowHandle(), key, mods);
            settle(1);
            names << (QApplication::focusWidget() ? QApplication::focusWidget()->objectName()
                                                  : QString());
        }
        return names;
    };
    // The strip stands at its start, so its back arrow is disabled and Tab passes straight on to
    // the forward arrow.
    EXPECT_EQ(walk(Qt::Key_Tab, {}, 2), (QStringList { "cancelTicketButton", "stripForward" }));
    // Qt reports Shift+Tab as a key of its own, Backtab, so both that key and the modifier are
    // sent. The walk starts from the forward arrow, where the one before ended.
    EXPECT_EQ(walk(Qt::Key_Backtab, Qt::ShiftModifier, 2),
              (QStringList { "cancelTicketButton", "printAllButton" }));
}

// A large order: the screen comes with the first cards, the others follow on the next turns,
// each ticket's card once and in the order of its tickets, and the strip reaches the last one.
TEST_F(SaleScreens, ALargeOrderShowsEveryTicketCardOnceInOrder)
{
    HomePage *home = openHome();
    chooseMonument("Red Fort");
    auto *visitors = shown<VisitorDropdown>(home, "visitorDropdown");
    ASSERT_NE(visitors, nullptr);
    visitors->openPanel();
    visitors->adultsEdit()->selectAll();
    // 50 adults and 10 children are the upper limits of the two fields, so 60 tickets is the
    // largest order the form can make.
    QTest::keyClicks(visitors->adultsEdit(), "50");
    visitors->childrenEdit()->selectAll();
    QTest::keyClicks(visitors->childrenEdit(), "10");
    visitors->apply();
    settle(kTurns);
    ASSERT_EQ(home->booking().adultsText, "50");

    clickEnabled(shown<QPushButton>(home, "proceedButton"), 1); // the screen comes in the next turn
    auto *confirm = qobject_cast<ConfirmPage *>(m_nav->currentScreen());
    ASSERT_NE(confirm, nullptr);
    ASSERT_EQ(confirm->tickets().size(), 60);
    // Counted after a single turn of the event loop. Letting more turns run first could bring in
    // the remaining cards and spoil the check that not all of them are there at once.
    const qsizetype atOnce = confirm->findChildren<QWidget *>("ticketCard").size();
    EXPECT_GE(atOnce, 3) << "the strip's first view is there with the screen";
    EXPECT_LT(atOnce, 60);
    // Waits for at least 60, so a card made twice also ends the wait and is then found by
    // comparing the numbers.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return confirm->findChildren<QWidget *>("ticketCard").size() >= 60; }, 5000));
    settle(kTurns);

    QStringList shownNumbers, storedNumbers;
    QWidget *row = confirm->findChild<QWidget *>("ticketRow");
    ASSERT_NE(row, nullptr);
    // Reads the cards by their place in the layout, which is the order the operator sees;
    // findChildren() follows the order of the child objects instead. Items that hold no widget, or
    // a widget that is not a card, are passed over.
    for (int i = 0; i < row->layout()->count(); ++i)
        if (QWidget *w = row->layout()->itemAt(i)->widget(); w && w->objectName() == "ticketCard")
            shownNumbers << w->property("ticketNo").toString();
    for (const TicketsList &t : confirm->tickets())
        storedNumbers << t.ticketNo;
    EXPECT_EQ(shownNumbers, storedNumbers);
    for (QWidget *card : confirm->findChildren<QWidget *>("ticketCard"))
        EXPECT_FALSE(card->property("qrText").toString().isEmpty());

    // At the strip's end the last card stands in view.
    auto *strip = confirm->findChild<QScrollArea *>("ticketStrip");
    ASSERT_NE(strip, nullptr);
    // The maximum depends on the width of all the cards, so it is read only after the wait for the
    // last of them.
    strip->horizontalScrollBar()->setValue(strip->horizontalScrollBar()->maximum());
    settle(kTurns);
    QWidget *last = confirm->findChildren<QWidget *>("ticketCard").last();
    // Puts the card's rectangle into the coordinates of the strip's visible part. The whole card
    // must lie inside it, so one cut off at the edge fails.
    const QRect inView(last->mapTo(strip->viewport(), QPoint(0, 0)), last->size());
    EXPECT_TRUE(strip->viewport()->rect().contains(inView)) << "the last card at x " << inView.x();
}
