// The history and reports screens driven offscreen over a seeded store: loads and their order,
// status switches, the date range, both layouts, the download menu and sheet, and the files
// read back with independent readers.

#include "Mobile_screen/Report_screen.h"
#include "Mobile_screen/history_mobile_screen.h"
#include "screen/History_page.h"
#include "screen/Report_page.h"
#include "services/databaseServices.h"
#include "services/dayReportPages.h"
#include "services/reportViews.h"
#include "support/fileReaders.h"
#include "support/testEnv.h"
#include "support/widgetHelpers.h"
#include "testing/fakeConnectivity.h"
#include "testing/storeRows.h"
#include "widgets/customToggleButton.h"
#include "widgets/modalDialog.h"
#include "widgets/navigator.h"
#include "widgets/overlayLayer.h"
#include "widgets/reportPieces.h"
#include "widgets/theme.h"
#include "widgets/toster.h"

#include <QApplication>
#include <QCalendarWidget>
#include <QDir>
#include <QFile>
#include <QFontMetrics>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QScrollBar>
#include <QTabBar>
#include <QTest>
#include <QToolButton>

namespace {

// Long lists load a day at a time, each day on a turn of the event loop: every step lets enough
// turns run for a month.
constexpr int kMonthOfTurns = 40;

// Fixture for the history and reports screens: a fresh store with a small fixed set of orders, a
// shown window, and a Navigator that the screens are pushed on. Tests open a screen with open(),
// act on it, let the event loop turn with settle(), and then look at the widgets, the recorded
// loads or the written files. The expected counts in the tests are worked out from seed(), so a
// change to its rows changes them too.
class ScreenTest : public StoreTest
{
protected:
    // The store is created and seeded before a screen opens, since opening one starts its loads.
    // The window has to be exposed because the tests check isVisible() and measured geometry.
    void SetUp() override
    {
        StoreTest::SetUp();
        db().initializeDatabase();
        Connectivity::install(&m_net);
        m_window = std::make_unique<QWidget>();
        m_window->resize(1200, 800);
        m_nav = new Navigator(m_window.get());
        // The fixture puts no layout in the window, so the navigator does not follow its size.
        // Tests that resize m_window resize m_nav by the same amount for that reason.
        m_nav->resize(m_window->size());
        m_window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(m_window.get()));
        // Stands in for the home screen: it notes whom it was opened for and with which online
        // flag, so a test can tell that "back" arrived there and with what session.
        Navigator::registerScreen("/home",
                                  [this](const SessionValues &s, bool online) -> QWidget * {
                                      m_homeOpened.append({ s.userName, online });
                                      return new QLabel("home");
                                  });
        seed();
    }
    void TearDown() override
    {
        // The registered builder captures this fixture, so it is replaced by an empty one before
        // the fixture goes away. The window goes next, and the turns after it let queued work run
        // out while the store and the fake connectivity are still in place.
        Navigator::registerScreen("/home", {});
        m_window.reset();
        settle(kMonthOfTurns);
        Connectivity::install(nullptr);
        StoreTest::TearDown();
    }
    static DatabaseService &db() { return DatabaseService::instance(); }

    // Adds one order of adults only, with one ticket row per adult numbered from 0 ("O1-0",
    // "O1-1"). The fees are fixed and zorAmount takes the rest: for an amount of 50.0 it is 44.0,
    // and 44 + 1 + 2 + 3 gives 50 again, with splFee outside that sum. A null counter is stored as
    // no counter name, which the reports treat differently from a name.
    static void order(const QString &no, const QString &user, const QVariant &counter,
                      const QString &day, const QString &nationality, const QString &status,
                      int tickets, double amount = 50.0)
    {
        store_rows::addOrder(
            { .orderNo = no,
              .userId = user,
              .counterName = counter.isNull() ? std::nullopt : std::optional(counter.toString()),
              .monumentType = "MONUMENT",
              .bookedDate = day,
              .nationality = nationality,
              .adultCount = tickets,
              .childCount = 0,
              .zorAmount = amount - 6.0,
              .msmFee = 1.0,
              .acFee = 2.0,
              .ldaFee = 3.0,
              .splFee = 0.5,
              .amount = amount,
              .paymentMethod = "Cash",
              .status = status,
              .syncStatus = "",
              .createdAt = day + " 09:05:07.250" });
        for (int i = 0; i < tickets; ++i)
            store_rows::addTicket({ .ticketNo = no + "-" + QString::number(i),
                                    .type = "ADULT",
                                    .totalFee = 25.0,
                                    .orderNo = no });
    }
    // Five orders, four of them on 1 May 2024, the day the test clock shows. That day holds 2 + 1
    // + 1 + 3 = 7 tickets, and 28 April adds one more. Of ravi's orders on 1 May just O1 is
    // printed, so his cash summary for the day has a single row.
    void seed()
    {
        order("O1", "ravi", "C1", "2024-05-01", "Indian", "PRINTED", 2);
        order("O2", "ravi", "C1", "2024-05-01", "SAARC", "QRGENERATED", 1);
        order("O3", "ravi", "C1", "2024-05-01", "Foreigner", "CANCELLED", 1);
        order("O4", "anu", "C2", "2024-05-01", "Indian", "PRINTED", 3, 80.0);
        order("O5", "ravi", "C1", "2024-04-28", "BIMSTEC", "PRINTED", 1);
        db().exec("INSERT INTO sync_mstr (sm_btch_id, sm_ticket_id, sm_sync_status) VALUES ('B1', "
                  "'O1', 'Success')");
        // O1 is the one seeded order marked as sent, which gives the sync report its synced count.
        db().exec("UPDATE order_mstr SET om_sync_status = 'True' WHERE om_order_no = 'O1'");
        // One sign-in today that is still open, with an empty logout time, and an older one by
        // another operator that today's list must leave out.
        db().exec("INSERT INTO audit_log (adl_who, adl_login_at, adl_logout_at, adl_mode, "
                  "adl_create_date) VALUES "
                  "('ravi', '2024-05-01 08:00:01.000', '', 'Online', '2024-05-01'),"
                  "('anu', '2024-04-28 08:00:01.000', '2024-04-28 18:00:00.000', 'Offline', "
                  "'2024-04-28')");
    }

    // Opens a screen under its route and records the order in which its lists arrive.
    template <typename Screen> Screen *open(const QString &route)
    {
        auto *screen = new Screen(SessionValues { "101", "Agra", "ravi", "digest", "C1" });
        // Connected before the push, so that loads started by showing the screen are recorded as
        // well. A load that fails is noted under its name with " failed" after it.
        QObject::connect(
            screen, &ReportScreenFrame::listLoaded,
            [this](const QString &list, bool ok) { m_loads << list + (ok ? "" : " failed"); });
        m_nav->push(screen, route);
        settle(kMonthOfTurns);
        return screen;
    }
    // Looks in the body of the tab and layout now on screen. Fetch it again after changing either;
    // a null result means that body has no table.
    ReportTable *table(ReportScreenFrame *screen)
    {
        return screen->body()->findChild<ReportTable *>();
    }
    // Null on a tab that has no status switch, such as the day report; tests rely on that to show
    // the switch is absent.
    CustomToggleButton *statusSwitch(ReportScreenFrame *screen)
    {
        return screen->body()->findChild<CustomToggleButton *>("statusSwitch");
    }
    // Finds the one export that matches the pattern. None or several is a test failure but not a
    // fatal one, and with none the path comes back empty, so the reader that follows gets an empty
    // name.
    QString exported(const QString &pattern)
    {
        const QStringList files = QDir(m_root.filePath("exports")).entryList({ pattern });
        EXPECT_EQ(files.size(), 1) << pattern.toStdString();
        return files.isEmpty() ? QString() : m_root.filePath("exports/" + files[0]);
    }
    // Texts of the toasts visible at this moment; one that has already gone is not in the list.
    QStringList messages()
    {
        QStringList out;
        for (TransientMessage *m : visible<TransientMessage>(m_window.get()))
            out << m->text();
        return out;
    }
    // Chooses a range in the two-step picker that `open` starts.
    void pickRange(const std::function<void()> &openPicker, QDate start, QDate end)
    {
        openPicker();
        settle(kMonthOfTurns);
        ModalDialog *first = visible<ModalDialog>(m_window.get(), "startDateDialog").value(0);
        ASSERT_NE(first, nullptr);
        first->findChild<QCalendarWidget *>()->setSelectedDate(start);
        first->findChild<QPushButton *>("pickerConfirm")->click();
        settle(kMonthOfTurns);
        ModalDialog *second = visible<ModalDialog>(m_window.get(), "endDateDialog").value(0);
        ASSERT_NE(second, nullptr);
        second->findChild<QCalendarWidget *>()->setSelectedDate(end);
        second->findChild<QPushButton *>("pickerConfirm")->click();
        settle(kMonthOfTurns);
    }

    FakeConnectivity m_net;
    std::unique_ptr<QWidget> m_window;
    // Child of m_window and destroyed with it, so it must not be used after TearDown resets the
    // window.
    Navigator *m_nav = nullptr;
    // Names of the finished loads in order of arrival. Tests clear it just before an action to see
    // what that action alone reloaded.
    QStringList m_loads;
    QList<std::pair<QString, bool>> m_homeOpened;
};

} // namespace

// The first look at the history screen: its registered route, the order of its loads, what each
// tab shows when wide, and the way back to home.
TEST_F(ScreenTest, HistoryLoadsInOrderAndShowsEachTabWide)
{
    HistoryPage::registerRoute();
    ReportPage::registerRoute();
    const SessionValues session { "101", "Agra", "ravi", "digest", "C1" };
    for (const char *route : { "/history", "/report" }) {
        // Builds each screen through its route just to check its type, and destroys it at once.
        // The route is then emptied, because the rest of the test pushes its own page through
        // open().
        std::unique_ptr<QWidget> built(Navigator::screenBuilder(route)(session, false));
        EXPECT_NE(qobject_cast<ReportScreenFrame *>(built.get()), nullptr) << route;
        Navigator::registerScreen(route, {});
    }
    // Lets whatever the two short-lived screens queued run out before the page under test opens.
    settle(kMonthOfTurns);

    HistoryPage *page = open<HistoryPage>("/history");
    EXPECT_EQ(m_loads, QStringList({ "signIns", "cashSummary", "dayReport" }));
    ASSERT_TRUE(page->isWideLayout());
    EXPECT_EQ(page->dateLine()->text(), "Date: 01-May-2024 - 01-May-2024");

    ReportTable *cash = table(page);
    ASSERT_NE(cash, nullptr);
    // O1 alone qualifies: O2 and O3 have another status, O4 is anu's and O5 is from 28 April.
    EXPECT_EQ(cash->rowCount(), 1) << "ravi's printed orders only";
    EXPECT_EQ(cash->rowTexts(0).first(), "Indian");
    EXPECT_EQ(cash->rowTexts(0).last(), "₹ 50.0");
    ASSERT_NE(statusSwitch(page), nullptr);
    saveShot(m_window.get(), "history_wide_cash");

    page->tabBar()->setCurrentIndex(HistoryPage::DayReportTab);
    settle(kMonthOfTurns);
    // The rows are tickets, not orders: 2 for O1, 1 each for O2 and O3, and 3 for anu's O4.
    EXPECT_EQ(table(page)->rowCount(), 7) << "every ticket of the day, any status, any operator";
    EXPECT_EQ(statusSwitch(page), nullptr);
    EXPECT_TRUE(page->dateChooser()->isVisible());
    saveShot(m_window.get(), "history_wide_day");

    page->tabBar()->setCurrentIndex(HistoryPage::AuditReport);
    settle(kMonthOfTurns);
    EXPECT_EQ(table(page)->rowTexts(0),
              QStringList({ "ravi", "01-May-2024 08:00:01", "", "Online" }));
    EXPECT_FALSE(page->dateChooser()->isVisible()) << "no range on the audit tab";
    EXPECT_TRUE(page->downloadButton()->isVisible());
    saveShot(m_window.get(), "history_wide_audit");
    EXPECT_EQ(m_loads.size(), 3) << "changing tabs reloads nothing";

    // "Back": a white arrow beside the white text, on the accent colour.
    auto *back = visible<QPushButton>(page, "backButton").value(0);
    ASSERT_NE(back, nullptr);
    const QImage arrow = back->icon().pixmap(back->iconSize()).toImage();
    // Counts the pixels of the icon itself. Those less than half opaque are skipped, since they
    // are background or soft edges; of the rest, lightness above 235 out of 255 counts as white.
    // Asking for more than 10 white pixels keeps an empty icon from passing.
    int white = 0, coloured = 0;
    for (int y = 0; y < arrow.height(); ++y)
        for (int x = 0; x < arrow.width(); ++x) {
            const QColor c = arrow.pixelColor(x, y);
            if (c.alpha() < 128)
                continue;
            (c.lightness() > 235 ? white : coloured) += 1;
        }
    EXPECT_GT(white, 10);
    EXPECT_EQ(coloured, 0);
    QTest::mouseClick(back, Qt::LeftButton);
    settle(kMonthOfTurns);
    EXPECT_EQ(m_nav->currentRouteName(), "/home");
    // Home was opened once, for the session's user and with the online flag off.
    EXPECT_EQ(m_homeOpened, (QList<std::pair<QString, bool>> { { "ravi", false } }));
}

// The switch order is PRINTED, QRGENERATED, CANCELLED for buttons 0, 1 and 2. Only the cash
// summary depends on the status, so the other two lists must not be loaded again.
TEST_F(ScreenTest, StatusSwitchReloadsOnlyTheCashSummaryAndTheLastChoiceWins)
{
    HistoryPage *page = open<HistoryPage>("/history");
    m_loads.clear();
    CustomToggleButton *toggle = statusSwitch(page);
    // Two choices before either load has run: the list must belong to the second.
    toggle->button(2)->click();
    // No event loop turn comes between the two clicks, so the first load is still waiting when the
    // second choice replaces it. It must not report itself either: m_loads ends with one entry,
    // not two.
    toggle->button(1)->click();
    settle(kMonthOfTurns);
    EXPECT_EQ(page->status(), "QRGENERATED");
    EXPECT_EQ(m_loads, QStringList({ "cashSummary" })) << "the superseded load is dropped";
    ASSERT_EQ(page->cashSummary().size(), 1);
    // O2 is ravi's one QRGENERATED order of the day, so a SAARC row proves the list belongs to the
    // second choice.
    EXPECT_EQ(page->cashSummary()[0].nationality, "SAARC");
    EXPECT_EQ(table(page)->rowTexts(0).first(), "SAARC");
    EXPECT_EQ(statusSwitch(page)->selectionMarks(), QList<bool>({ false, true, false }));
    EXPECT_EQ(page->dayReport().size(), 7) << "the day report keeps every status";
}

TEST_F(ScreenTest, SubmittedRangeReloadsAllThreeAndKeepsTheStatus)
{
    HistoryPage *page = open<HistoryPage>("/history");
    statusSwitch(page)->button(0)->click();
    settle(kMonthOfTurns);
    m_loads.clear();
    // Kept to compare with the table after the reload: the same widget has to take the new rows
    // rather than be replaced.
    ReportTable *shown = table(page);
    ASSERT_NE(shown, nullptr);
    pickRange([&] { page->pickDateRange(); }, QDate(2024, 4, 28), QDate(2024, 5, 1));
    EXPECT_EQ(m_loads, QStringList({ "signIns", "cashSummary", "dayReport" }));
    // The table on screen takes the new rows, each column as wide as its widest text.
    EXPECT_EQ(table(page), shown);
    ASSERT_EQ(shown->rowCount(), 2);
    // The new rows bring longer texts such as "BIMSTEC", so a width left over from the first load
    // could cut them off.
    for (int c = 0; c < shown->headings().size(); ++c)
        for (int r = 0; r < shown->rowCount(); ++r)
            EXPECT_LE(shown->fontMetrics().horizontalAdvance(shown->rowTexts(r)[c]),
                      shown->columnWidth(c))
                << shown->headings()[c].toStdString() << " row " << r;
    EXPECT_EQ(page->dateLine()->text(), "Date: 28-Apr-2024 - 01-May-2024");
    // The chooser shows this four-day range under the label "Last 30 Days".
    EXPECT_EQ(page->dateChooser()->findChild<QLabel *>("chooserText")->text(), "Last 30 Days");
    EXPECT_EQ(page->status(), "PRINTED");
    EXPECT_EQ(page->cashSummary().size(), 2) << "Indian and BIMSTEC";
    // The day's 7 tickets and the one of O5 from 28 April.
    EXPECT_EQ(page->dayReport().size(), 8);
    // anu's sign-in of 28 April lies inside the chosen range and still does not appear.
    EXPECT_EQ(page->signIns().size(), 1) << "sign-ins stay today's";

    // A cancelled picker changes nothing.
    m_loads.clear();
    page->pickDateRange();
    settle(kMonthOfTurns);
    visible<ModalDialog>(m_window.get(), "startDateDialog")
        .value(0)
        ->findChild<QToolButton *>("pickerClose")
        ->click();
    settle(kMonthOfTurns);
    EXPECT_TRUE(m_loads.isEmpty());
    EXPECT_EQ(page->startDate(), QDate(2024, 4, 28));
}

// A row that cannot be read fails the load as a whole: one toast, one new line in the activity
// log, and the seven rows from the earlier load stay in place.
TEST_F(ScreenTest, FailedLoadShowsTheToastAndKeepsTheList)
{
    HistoryPage *page = open<HistoryPage>("/history");
    ASSERT_EQ(page->dayReport().size(), 7);
    // The column's REAL affinity turns a stored integer into a real; text is what breaks the row.
    db().exec("UPDATE ticket_mstr SET tm_total_fee = 'x' WHERE tm_om_order_no = 'O4'");
    // Counted through a separate reader before the reload, so that the later check sees just the
    // entry this failure adds.
    const qint64 logRows = RawDb(dbFile()).scalar("SELECT COUNT(*) FROM activity_log").toLongLong();
    m_loads.clear();
    page->getDayReportData();
    settle(kMonthOfTurns);
    EXPECT_EQ(m_loads, QStringList({ "dayReport failed" }));
    EXPECT_EQ(page->dayReport().size(), 7);
    const QStringList shown = messages();
    ASSERT_EQ(shown.size(), 1);
    EXPECT_TRUE(shown[0].startsWith("Something went wrong ")) << shown[0].toStdString();
    EXPECT_EQ(RawDb(dbFile()).scalar("SELECT COUNT(*) FROM activity_log").toLongLong(),
              logRows + 1);
}

// The table reads its rows page by page. The test compares that with the same range read in one
// go, on screen, in the exported file and in the compact cards. The added orders hold 1 to 4
// tickets in turn, so 140 of them give 35 * 10 = 350 tickets, and the seeded ones bring the range
// to 358.
TEST_F(ScreenTest, DayReportLongerThanAPageIsReadAsShownAndExportedWhole)
{
    // Orders of several tickets over two days: pages end inside orders and inside days.
    for (int i = 0; i < 140; ++i)
        order(QString("P%1").arg(i, 3, 10, QChar('0')), i % 2 ? "ravi" : "anu", "C1",
              i < 90 ? "2024-04-30" : "2024-05-01", i % 3 ? "Indian" : "SAARC", "PRINTED",
              1 + i % 4);
    HistoryPage *page = open<HistoryPage>("/history");
    page->tabBar()->setCurrentIndex(HistoryPage::DayReportTab);
    pickRange([&] { page->pickDateRange(); }, QDate(2024, 4, 28), QDate(2024, 5, 1));
    const DayReportRows held = db().getDayReport("2024-04-28", "2024-05-01");
    // More than two pages, so that at least one page has neighbours on both sides. If the page
    // size grows past this, the test needs more orders.
    ASSERT_GT(held.size(), 2 * DayReportPages::screenPageRows);
    EXPECT_EQ(page->dayReport().size(), held.size()) << "counted by the store";
    ReportTable *shown = table(page);
    ASSERT_NE(shown, nullptr);
    ASSERT_EQ(shown->rowCount(), held.size());
    // Every row as the whole list shows it, read from the end back (each page found afresh).
    const report_views::Table whole = report_views::dayReportTable(held, m_clock.nowLocal());
    // Reading backwards asks for pages in the opposite order to scrolling, so a page cannot lean
    // on the one before it having been read.
    for (int r = int(held.size()) - 1; r >= 0; --r)
        ASSERT_EQ(shown->rowTexts(r), whole.row(r)) << "row " << r;
    shown->scrollToBottom();
    settle(kMonthOfTurns);
    saveShot(m_window.get(), "history_wide_day_end");

    // The file holds every ticket, byte for byte what the whole list gives.
    page->handleDownload("CSV");
    settle(kMonthOfTurns);
    const QString path = exported("Day Report 2024-05-01_13-45-12.csv");
    report_views::ExportContent direct = report_views::daySummaryExport(
        held, QDate(2024, 4, 28), QDate(2024, 5, 1), m_clock.nowLocal());
    // Both exports are made at the same second of the test clock, so another title keeps the
    // second file from taking the first one's name. The byte comparison below can hold only if the
    // title stays out of the CSV content.
    direct.fileTitle = "whole list";
    const std::optional<QString> wholeFile = report_views::writeExport(direct, "CSV", "C1", "ravi");
    ASSERT_TRUE(wholeFile);
    QFile a(path), b(*wholeFile);
    ASSERT_TRUE(a.open(QIODevice::ReadOnly) && b.open(QIODevice::ReadOnly));
    EXPECT_EQ(a.readAll(), b.readAll());
    // Five lines stand before the data: counter, user and date come first, and the headings are
    // the fifth.
    EXPECT_EQ(csvRows(path).size(), 5 + held.size());

    // The compact cards come from the same pages.
    m_window->resize(700, 800);
    m_nav->resize(700, 800);
    settle(kMonthOfTurns);
    auto *cards = page->body()->findChild<LazyCardList *>();
    ASSERT_NE(cards, nullptr);
    EXPECT_EQ(cards->count(), held.size());
}

// Goes through the download menu by pointer and then exports from each tab, reading the files
// back. The names carry the test clock's time, which is why they can be written out in full here.
TEST_F(ScreenTest, DownloadMenuWritesEachFormatWithItsTitleAndDateLine)
{
    HistoryPage *page = open<HistoryPage>("/history");
    QEvent enter(QEvent::Enter);
    // The Enter event is sent by hand, so the test does not depend on where a real pointer is.
    QApplication::sendEvent(page->downloadButton(), &enter);
    ASSERT_TRUE(page->downloadMenu().isOpen()) << "the pointer on the button opens the menu";
    // A press on the button while the menu is open closes it, and the pointer's return onto the
    // button with the mouse button held does not reopen it.
    const QPoint onButton
        = page->downloadButton()->mapTo(m_window.get(), page->downloadButton()->rect().center());
    QWidget *layer = visible<OverlayLayer>(m_window.get()).value(0);
    ASSERT_NE(layer, nullptr);
    // While the menu is open an overlay lies over the window and receives the press, so the
    // button's centre is converted to the overlay's coordinates. The press goes to the layer, not
    // to the button underneath.
    QTest::mousePress(layer, Qt::LeftButton, {}, layer->mapFrom(m_window.get(), onButton));
    EXPECT_FALSE(page->downloadMenu().isOpen());
    QApplication::sendEvent(page->downloadButton(), &enter);
    EXPECT_FALSE(page->downloadMenu().isOpen());
    // The release that ends this press must not open the menu again, neither at once nor after the
    // queued events have run.
    QTest::mouseRelease(page->downloadButton(), Qt::LeftButton);
    settle(kMonthOfTurns);
    EXPECT_FALSE(page->downloadMenu().isOpen());

    // Opens the menu with a press and clicks one row: 0 is XLSX, 1 is CSV, 2 is PDF. The settle at
    // the end lets the export finish before its file is looked for. A failed assertion leaves just
    // this lambda, not the test.
    auto choose = [&](int row) {
        QTest::mousePress(page->downloadButton(), Qt::LeftButton);
        ASSERT_TRUE(page->downloadMenu().isOpen());
        auto *list = visible<QWidget>(m_window.get(), "dropDownPanel")
                         .value(0)
                         ->findChild<QListWidget *>();
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                          list->visualItemRect(list->item(row)).center());
        settle(kMonthOfTurns);
        EXPECT_FALSE(page->downloadMenu().isOpen());
    };

    choose(1); // CSV
    const QJsonArray csv = csvRows(exported("Cash Summary Report Printed 2024-05-01_13-45-12.csv"));
    // Five lines of head and one row, for O1.
    ASSERT_EQ(csv.size(), 6);
    EXPECT_EQ(csv[0].toArray()[1].toString(), "C1");
    EXPECT_EQ(csv[1].toArray()[1].toString(), "ravi");
    EXPECT_EQ(csv[2].toArray()[1].toString(), "Date: 2024-05-01 - 2024-05-01");
    EXPECT_EQ(csv[4].toArray()[9].toString(), "Additional Charges (AC)");
    EXPECT_EQ(csv[5].toArray()[10].toString(), "50.0");
    EXPECT_TRUE(messages().contains(
        "Download complete. File saved at:\n"
        + m_root.filePath("exports/Cash Summary Report Printed 2024-05-01_13-45-12.csv")));

    // Moves the stamp in the next file names from 13-45-12 to 13-45-13, which shows that the time
    // is taken at each export and not when the screen opens.
    m_clock.advanceSecs(1);
    choose(0); // XLSX
    const QJsonArray xlsx
        = xlsxRows(exported("Cash Summary Report Printed 2024-05-01_13-45-13.xlsx"));
    ASSERT_EQ(xlsx.size(), 6);
    EXPECT_EQ(xlsx[2].toArray()[1].toString(), "Date: 2024-05-01 - 2024-05-01");
    // toInt() gives 0 for a JSON string, so a count written as text would fail here.
    EXPECT_EQ(xlsx[5].toArray()[4].toInt(), 2) << "adults as a number";

    page->tabBar()->setCurrentIndex(HistoryPage::DayReportTab);
    settle(kMonthOfTurns);
    choose(2); // PDF
    const QString pdf = exported("Day Report 2024-05-01_13-45-13.pdf");
    // The "-" sends the extracted text to standard output, and -layout keeps the columns side by
    // side as on the page.
    const QString text = run("pdftotext", { "-layout", pdf, "-" });
    EXPECT_TRUE(text.contains("Day Report")) << text.toStdString();
    EXPECT_TRUE(text.contains("Report Generated on: Date 2024-05-01 - 2024-05-01"))
        << text.toStdString();
    EXPECT_TRUE(text.contains("09:05:07"));

    page->tabBar()->setCurrentIndex(HistoryPage::AuditReport);
    settle(kMonthOfTurns);
    // There is no settle here: the audit file must already exist when handleDownload returns,
    // unlike the day report, where the test lets the loop turn first.
    page->handleDownload("CSV");
    const QJsonArray audit = csvRows(exported("Audit Logs Report 2024-05-01_13-45-13.csv"));
    // One date instead of a range, since the audit tab always lists today's sign-ins.
    EXPECT_EQ(audit[2].toArray()[1].toString(), "Date: 2024-05-01");
    EXPECT_EQ(audit[5].toArray()[1].toString(), "2024-05-01 08:00:01.000")
        << "sign-in time as stored";

    page->handleDownload("DOC");
    EXPECT_TRUE(messages().contains("Invalid format selected for Audit Logs."));

    // Leaving the screen closes an open menu.
    page->toggleDownloadMenu();
    ASSERT_EQ(visible<OverlayLayer>(m_window.get()).size(), 1);
    page->back();
    settle(kMonthOfTurns);
    EXPECT_TRUE(visible<OverlayLayer>(m_window.get()).isEmpty());
    EXPECT_EQ(m_nav->currentRouteName(), "/home");
}

// When the export folder cannot be made, the error belongs in the alert dialog and the success
// toast must not appear. Checked for the cash summary and for the day report.
TEST_F(ScreenTest, FailedExportGoesToTheAlertDialog)
{
    HistoryPage *page = open<HistoryPage>("/history");
    // A plain file with the folder's name makes creating the folder fail without touching any
    // permissions.
    QFile blocker(m_root.filePath("exports")); // a file where the folder should be
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    for (int tab : { HistoryPage::CashSummary, HistoryPage::DayReportTab }) {
        page->tabBar()->setCurrentIndex(tab);
        settle(kMonthOfTurns);
        page->handleDownload("CSV");
        settle(kMonthOfTurns);
        ModalDialog *alert = visible<ModalDialog>(m_window.get(), "alertDialog").value(0);
        ASSERT_NE(alert, nullptr) << tab;
        EXPECT_TRUE(alert->findChild<QLabel *>("alertMessage")
                        ->text()
                        .startsWith("Failed to export CSV: "));
        EXPECT_FALSE(messages().join(' ').contains("Download complete"))
            << "no success follows a failure";
        // Closed before the next tab's turn; otherwise the lookup there could find this dialog
        // again and pass without a new one.
        alert->done(0);
        settle(kMonthOfTurns);
    }
}

// Below the width limit the tabs use small tables and cards. Both sides of the limit are checked:
// 800 is compact and 801 is wide.
TEST_F(ScreenTest, HistoryCompactLayoutTabsSheetAndLazyCards)
{
    for (int i = 0; i < 40; ++i)
        order(QString("M%1").arg(i), "ravi", "C1", "2024-05-01", "Indian", "PRINTED", 1);
    HistoryPage *page = open<HistoryPage>("/history");
    m_window->resize(800, 800);
    m_nav->resize(800, 800);
    settle(kMonthOfTurns);
    ASSERT_FALSE(page->isWideLayout()) << "800 is compact";
    auto *cash = qobject_cast<CashSummaryTab *>(page->body());
    ASSERT_NE(cash, nullptr);
    QStringList titles;
    for (QLabel *l : cash->findChildren<QLabel *>("compactTableTitle"))
        titles << l->text();
    EXPECT_EQ(titles, QStringList({ "Counter Name", "Type", "Amount" }));
    // In the compact form the nationalities are column headings, with one column here because the
    // printed orders are all from Indian visitors.
    EXPECT_EQ(cash->findChildren<ReportTable *>()[0]->headings(),
              QStringList({ "Visitor Type", "Indian" }));
    // Every heading fits its column, the section's padding included: nothing is cut off.
    for (ReportTable *table : cash->findChildren<ReportTable *>()) {
        for (int c = 0; c < table->headings().size(); ++c) {
            const int text
                = QFontMetrics(theme::font(16, 600)).horizontalAdvance(table->headings()[c]);
            // The heading is measured in its own font, with 8 px of padding on each side.
            EXPECT_GE(table->columnWidth(c), text + 2 * 8) << table->headings()[c].toStdString();
        }
    }
    saveShot(m_window.get(), "history_compact_cash");

    page->tabBar()->setCurrentIndex(HistoryPage::DayReportTab);
    settle(kMonthOfTurns);
    auto *cards = page->body()->findChild<LazyCardList *>();
    ASSERT_NE(cards, nullptr);
    // The 7 seeded tickets of the day and the 40 added orders of one ticket each. count() covers
    // the whole list, whereas builtCount() is the cards made so far.
    EXPECT_EQ(cards->count(), 47);
    EXPECT_LT(cards->builtCount(), 47) << "cards are built as they scroll into view";
    EXPECT_GT(cards->builtCount(), 0);
    const int before = cards->builtCount();
    // Jumping to the end brings cards into view that were not built yet, so the built count has to
    // rise.
    cards->verticalScrollBar()->setValue(cards->verticalScrollBar()->maximum());
    settle(kMonthOfTurns);
    EXPECT_GT(cards->builtCount(), before);
    saveShot(m_window.get(), "history_compact_day");

    page->tabBar()->setCurrentIndex(HistoryPage::AuditReport);
    settle(kMonthOfTurns);
    // This tab has no date range, so the calendar button goes while the download button stays.
    EXPECT_FALSE(page->compactCalendarButton()->isVisible());
    EXPECT_TRUE(page->compactDownloadButton()->isVisible());
    page->compactDownloadButton()->click();
    settle(kMonthOfTurns);
    QList<QPushButton *> items = visible<QPushButton>(m_window.get(), "sheetItem");
    ASSERT_EQ(items.size(), 3);
    saveShot(m_window.get(), "history_compact_sheet");
    items[2]->click(); // PDF
    settle(kMonthOfTurns);
    EXPECT_TRUE(visible<QPushButton>(m_window.get(), "sheetItem").isEmpty()) << "the sheet closes";
    // Called for its check alone: exactly one such file must exist.
    exported("Audit Logs Report 2024-05-01_13-45-12.pdf");

    m_window->resize(801, 800);
    m_nav->resize(801, 800);
    settle(kMonthOfTurns);
    EXPECT_TRUE(page->isWideLayout()) << "801 is wide";
    EXPECT_EQ(page->selectedTab(), HistoryPage::AuditReport) << "both layouts show the same state";
}

// The sheet is opened first and the window resized afterwards, so it has to follow a change of
// size while it is showing.
TEST_F(ScreenTest, TheDownloadSheetKeepsToTheBottomOfAResizedWindow)
{
    HistoryPage *page = open<HistoryPage>("/history");
    m_window->resize(760, 800);
    m_nav->resize(760, 800);
    settle(kMonthOfTurns);
    page->compactDownloadButton()->click();
    settle(kMonthOfTurns);
    auto *sheet = m_window->findChild<QWidget *>("downloadSheet");
    ASSERT_NE(sheet, nullptr);
    auto *panel = sheet->findChild<QWidget *>("sheetPanel");
    ASSERT_NE(panel, nullptr);
    // Its bottom corners reach 16 px below the window's edge.
    EXPECT_EQ(panel->geometry().bottom() + 1, 800 + 16);
    EXPECT_EQ(panel->width(), 760);

    m_window->resize(700, 600);
    m_nav->resize(700, 600);
    settle(kMonthOfTurns);
    EXPECT_EQ(sheet->size(), QSize(700, 600));
    // The window is now 600 high, so the panel's lower edge belongs at 616; a panel left where it
    // was would still end at 816, out of view.
    EXPECT_EQ(panel->geometry().bottom() + 1, 600 + 16) << "panel at y=" << panel->y();
    EXPECT_EQ(panel->width(), 700);
    EXPECT_EQ(visible<QPushButton>(m_window.get(), "sheetItem").size(), 3)
        << "every choice still in view";
}

// Each reports tab has a status of its own: changing one reloads that tab's list alone, and the
// choice outlives both a change of tab and a change of layout.
TEST_F(ScreenTest, ReportsKeepAStatusPerTab)
{
    order("U1", "ravi", QVariant(), "2024-05-01", "Indian", "PRINTED", 1); // no counter name
    // Gives the order a counter after all, because a missing name makes the counter report fail to
    // load. C1 now has two printed orders today, O1 and U1.
    db().exec("UPDATE order_mstr SET om_counter_name = 'C1' WHERE om_order_no = 'U1'");
    ReportPage *page = open<ReportPage>("/report");
    EXPECT_EQ(m_loads, QStringList({ "counterReport", "userReport", "syncReport" }));
    EXPECT_EQ(table(page)->headings()[0], "Counter Name");
    EXPECT_EQ(table(page)->rowCount(), 2) << "C1 and C2, of every operator";
    saveShot(m_window.get(), "report_wide_counter");

    page->tabBar()->setCurrentIndex(ReportPage::UserReports);
    settle(kMonthOfTurns);
    // O4 is printed today as well but belongs to anu, so this report is limited to the signed-in
    // operator, unlike the counter report before it.
    ASSERT_EQ(table(page)->rowCount(), 1);
    EXPECT_EQ(table(page)->rowTexts(0)[0], "ravi");

    page->tabBar()->setCurrentIndex(ReportPage::SyncingReports);
    settle(kMonthOfTurns);
    EXPECT_TRUE(page->dateChooser()->isVisible());
    const QStringList c1 = table(page)->rowTexts(0);
    // C1 has two printed orders today. O1 is marked as sent and U1 is not, so one of two gives
    // 50.0%.
    EXPECT_EQ(c1, QStringList({ "C1", "2", "1", "1", "50.0%" }));
    saveShot(m_window.get(), "report_wide_sync");

    m_loads.clear();
    statusSwitch(page)->button(2)->click();
    settle(kMonthOfTurns);
    EXPECT_EQ(m_loads, QStringList({ "syncReport" }));
    EXPECT_EQ(page->syncStatus(), "CANCELLED");
    // The counter tab keeps its own status although the syncing tab has moved to CANCELLED.
    EXPECT_EQ(page->counterStatus(), "PRINTED");
    page->tabBar()->setCurrentIndex(ReportPage::CounterReports);
    settle(kMonthOfTurns);
    EXPECT_EQ(statusSwitch(page)->selectionMarks(), QList<bool>({ true, false, false }));

    page->tabBar()->setCurrentIndex(ReportPage::UserReports);
    settle(kMonthOfTurns);
    page->handleDownload("CSV");
    const QJsonArray csv = csvRows(exported("User Report Printed 2024-05-01_13-45-12.csv"));
    // Exports from this screen write day-month-year, while the history screen's write
    // year-month-day.
    EXPECT_EQ(csv[2].toArray()[1].toString(), "Date: 01-05-2024 - 01-05-2024");
    EXPECT_EQ(csv[4].toArray()[0].toString(), "User Name");
    // O1 has two tickets and U1 has one, so a count of tickets would give 3.
    EXPECT_EQ(csv[5].toArray()[1].toString(), "2") << "orders, not tickets";
    page->handleDownload("PDF");
    const QString text = run(
        "pdftotext", { "-layout", exported("User Report Printed 2024-05-01_13-45-12.pdf"), "-" });
    EXPECT_TRUE(text.contains("User Report (Printed)"));
    EXPECT_TRUE(text.contains("Date 01-05-2024 - 01-05-2024"));
    page->handleDownload("DOC");
    EXPECT_TRUE(messages().contains("Invalid format selected for User Report."));

    m_window->resize(700, 900);
    m_nav->resize(700, 900);
    page->tabBar()->setCurrentIndex(ReportPage::SyncingReports);
    settle(kMonthOfTurns);
    auto *sync = qobject_cast<SyncingReportTab *>(page->body());
    ASSERT_NE(sync, nullptr);
    EXPECT_TRUE(page->compactCalendarButton()->isVisible());
    // The switch in the compact body is a different layout's widget, yet it shows the CANCELLED
    // chosen while the screen was wide.
    EXPECT_EQ(sync->findChild<CustomToggleButton *>()->selectionMarks(),
              QList<bool>({ false, false, true }));
    ASSERT_NE(sync->findChild<LazyCardList *>(), nullptr) << "C1's cancelled order";
    QStringList texts;
    for (QLabel *l : page->body()->findChildren<QLabel *>())
        texts << l->text();
    // O3 is the one cancelled order of C1 and was never marked as sent, so 0 of 1 gives zero. The
    // compact text has a space before the percent sign, which the wide table's does not.
    EXPECT_TRUE(texts.contains("0.0 %")) << texts.join('|').toStdString();
    saveShot(m_window.get(), "report_compact_sync");
    page->tabBar()->setCurrentIndex(ReportPage::CounterReports);
    settle(kMonthOfTurns);
    saveShot(m_window.get(), "report_compact_counter");
}

// An order without a counter name makes the counter report fail with a toast, but the two loads
// after it still run. The sync report takes the same order and lists it under "Unknown".
TEST_F(ScreenTest, OrderWithoutCounterName)
{
    order("N1", "ravi", QVariant(), "2024-05-01", "Indian", "PRINTED", 1);
    ReportPage *page = open<ReportPage>("/report");
    EXPECT_EQ(m_loads, QStringList({ "counterReport failed", "userReport", "syncReport" }));
    EXPECT_TRUE(messages().join(' ').contains("Something went wrong "));
    bool unknown = false;
    for (const SyncReport &r : page->syncReport())
        unknown = unknown || r.counterName == "Unknown";
    EXPECT_TRUE(unknown);
}
