// The gate's window driven with the keyboard alone, as a scanner drives it: offscreen, and under
// tests/desktop/on-xvfb on a real display (where it runs full screen and leaves screenshots).

#include "gateCheckin.h"
#include "gateWindow.h"
#include "platform/paths.h"
#include "services/qrCodeGeneratorService.h"
#include "services/reportViews.h"
#include "siteCheckin.h"
#include "support/pgServer.h"
#include "support/programRun.h"
#include "support/testEnv.h"
#include "support/widgetHelpers.h"

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>

namespace {

class GateWindowTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        Settings::install(testSettings());
        const Settings s = testSettings();
        m_keys
            = { s.aesKey.toStdString(), s.aesIv.toStdString(), s.qrChecksumSuffix.toStdString() };
        m_store
            = std::make_unique<gate::AdmissionStore>(m_dir.filePath("admissions.db").toStdString());
        // The counter's day report with one ticket cancelled.
        Paths::setOverrides(
            { m_dir.filePath("databases"), m_dir.filePath("backups"), m_dir.filePath("exports") });
        const QDateTime evening(QDate(2024, 5, 15), QTime(18, 0));
        const auto csv = report_views::writeExport(
            report_views::daySummaryExport(
                { DayReport({ .ticketNo = "KXPQDA120240515093000000C010009",
                              .createdAt = "2024-05-15 09:30:00.000",
                              .nationality = "Indian",
                              .paymentMethod = "CASH",
                              .ticketType = "Monument",
                              .status = "CANCELLED",
                              .ticketTotal = 50 }) },
                evening.date(), evening.date(), evening),
            "CSV", "Counter 7", "operator01");
        Paths::setOverrides({});
        ASSERT_TRUE(csv.has_value());
        m_revoked.addDayReport(csv->toStdString());
        m_checkin = std::make_unique<gate::GateCheckin>(m_keys, m_store.get(), &m_revoked, "North",
                                                        "2024-05-15");
        m_window = std::make_unique<GateWindow>(*m_checkin, "North");
        m_window->setClock([] { return std::string("2024-05-15 09:41:07.250"); });
        if (QGuiApplication::platformName() == QLatin1String("xcb"))
            m_window->showFullScreen();
        else
            m_window->show();
        ASSERT_TRUE(QTest::qWaitForWindowActive(m_window.get()));
    }

    static QString issue(const QString &ticketNo, const char *nationalityCode, QDate day,
                         qint64 monumentCode = 123)
    {
        JsonDataObj data;
        data.ticketNo = ticketNo;
        data.monumentCode = monumentCode;
        data.nationalityCode = QString::fromLatin1(nationalityCode);
        data.saleTime = QDateTime(day, QTime(9, 30));
        return QrCodeGeneratorService::generateQRCode(data);
    }

    // Types the text where the keyboard focus is, and Enter, as a scanner does.
    void scan(const QString &text)
    {
        QWidget *focus = QApplication::focusWidget();
        ASSERT_EQ(focus, m_window->input());
        QTest::keyClicks(focus, text);
        QTest::keyClick(focus, Qt::Key_Return);
    }

    // The colour the panel is drawn in, read from its rendering.
    QColor panelColour() const
    {
        const QImage image = m_window->panelWidget()->grab().toImage();
        return image.pixelColor(4, 4);
    }

    void screenshot(const QString &name, QWidget *window = nullptr)
    {
        if (QGuiApplication::platformName() != QLatin1String("xcb"))
            return;
        QDir().mkpath(QStringLiteral(COUNTER_SCREENSHOT_DIR));
        QTest::qWait(100);
        const QPixmap shot = (window ? window : m_window.get())->screen()->grabWindow(0);
        EXPECT_TRUE(shot.save(QStringLiteral(COUNTER_SCREENSHOT_DIR "/") + name + ".png"));
    }

    QTemporaryDir m_dir;
    gate::TicketKeys m_keys;
    std::unique_ptr<gate::AdmissionStore> m_store;
    gate::RevokedTickets m_revoked;
    std::unique_ptr<gate::GateCheckin> m_checkin;
    std::unique_ptr<GateWindow> m_window;
    const QColor m_green { "#1B7F3A" }, m_red { "#B71C1C" };
};

} // namespace

TEST_F(GateWindowTest, EachScanShowsAGreenOrRedPanelForAFewSeconds)
{
    const QString ticket = issue("KXPQDA120240515093000000C010001", "102", QDate(2024, 5, 15));
    EXPECT_EQ(m_window->panel(), GateWindow::Panel::Waiting);

    scan(ticket);
    EXPECT_EQ(m_window->panel(), GateWindow::Panel::Admitted);
    EXPECT_EQ(m_window->panelTitle(), "ADMITTED");
    EXPECT_EQ(m_window->panelText(), "Foreigner\nMonument 123");
    EXPECT_EQ(panelColour(), m_green);
    EXPECT_TRUE(m_window->input()->text().isEmpty()) << "ready for the next ticket";
    screenshot("gate-admitted");

    struct Case
    {
        const char *what;
        QString text;
        QString reason;
    };
    const Case cases[] = {
        { "the same ticket again", ticket, "Already admitted at 09:41:07 by gate North" },
        { "valid tomorrow", issue("KXPQDA120240516093000000C010002", "101", QDate(2024, 5, 16)),
          "Valid on 16/05/2024, not today" },
        { "cancelled at the counter",
          issue("KXPQDA120240515093000000C010009", "101", QDate(2024, 5, 15)),
          "Cancelled at the counter" },
        { "damaged", ticket.left(ticket.size() - 4), "Cannot decrypt: not a ticket of this site" },
        { "a word typed by hand", "hello", "Not Base64: not a ticket of this site" },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        scan(c.text);
        EXPECT_EQ(m_window->panel(), GateWindow::Panel::Refused);
        EXPECT_EQ(m_window->panelTitle(), "NOT ADMITTED");
        EXPECT_EQ(m_window->panelText(), c.reason);
        EXPECT_EQ(panelColour(), m_red);
        if (&c == &cases[0])
            screenshot("gate-refused");
    }

    // Another gate sharing the file refuses the ticket the window admitted.
    gate::AdmissionStore other(m_dir.filePath("admissions.db").toStdString());
    const gate::GateCheckin south(m_keys, &other, nullptr, "South", "2024-05-15");
    EXPECT_EQ(south.answer(ticket.toStdString(), "2024-05-15 10:00:00.000").line,
              "invalid: already admitted (ticket KXPQDA120240515093000000C010001 at "
              "2024-05-15 09:41:07.250 by gate North)");

    // Esc clears the panel at once; otherwise it goes back to waiting by itself.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    EXPECT_EQ(m_window->panel(), GateWindow::Panel::Waiting);
    m_window->setPanelDuration(std::chrono::milliseconds(50));
    scan("hello");
    EXPECT_EQ(m_window->panel(), GateWindow::Panel::Refused);
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return m_window->panel() == GateWindow::Panel::Waiting; }, 5000));
    EXPECT_EQ(QApplication::focusWidget(), m_window->input());
}

TEST_F(GateWindowTest, EveryLabelShowsItsTextAsItStandsTheGateNameToo)
{
    // The name comes from the command line and is shown beside the answers, which quote other
    // gates' names: no label of the window reads markup.
    const QString name = "<b>North</b> <img src=\"x.png\"> <user>";
    GateWindow window(*m_checkin, name);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    EXPECT_EQ(labelsReadingMarkup(&window), QStringList());
    const QLabel *footer = window.findChild<QLabel *>("gateFooter");
    ASSERT_NE(footer, nullptr);
    EXPECT_TRUE(displayedText(footer).startsWith("Gate " + name + " "))
        << displayedText(footer).toStdString();
}

TEST_F(GateWindowTest, AGateOfOneMonumentShowsItsNameAndRefusesTheOthers)
{
    m_checkin->setMonuments({ 1204 });
    m_window->setMonumentNames({ { 1204, "City Museum" }, { 1301, "Old Fort" } });
    const QDate day(2024, 5, 15);
    scan(issue("KXPQDA120240515093000000C011204", "101", day, 1204));
    EXPECT_EQ(m_window->panel(), GateWindow::Panel::Admitted);
    EXPECT_EQ(m_window->panelText(), "Indian\nCity Museum");

    const struct
    {
        QString text;
        QString reason;
    } refused[] = {
        { issue("KXPQDA120240515093000000C011301", "101", day, 1301),
          "For another monument: Old Fort" },
        { issue("KXPQDA120240515093000000C011402", "101", day, 1402),
          "For another monument: Monument 1402" },
    };
    for (const auto &r : refused) {
        scan(r.text);
        EXPECT_EQ(m_window->panel(), GateWindow::Panel::Refused);
        EXPECT_EQ(m_window->panelText(), r.reason);
        EXPECT_EQ(panelColour(), m_red);
    }
    EXPECT_EQ(
        RawDb(m_dir.filePath("admissions.db")).scalar("SELECT count(*) FROM admissions").toInt(),
        1);
}

TEST(GatePrograms, HelpAndUsageErrorsNeedNoDisplay)
{
    QTemporaryDir dir;
    QProcessEnvironment env
        = test_support::isolatedEnvironment(dir.path(), dir.filePath("none.ini"));
    for (const char *name : { "QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY" })
        env.remove(name);
    struct Case
    {
        const char *program;
        QStringList arguments;
        int status;
        const char *text;
    };
    const Case cases[] = {
        { TICKET_GATE_EXECUTABLE, { "--help" }, 0, "--monument <CODE>" },
        { TICKET_GATE_EXECUTABLE, { "--checkin" }, 2, "Missing value after '--checkin'" },
        { TICKET_GATE_EXECUTABLE, { "--checkin", dir.filePath("a.db") }, 2, "does not exist" },
        { TICKET_VERIFY_EXECUTABLE, { "--help" }, 0, "--monument CODE" },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.arguments.join(' ').toStdString());
        const auto result = test_support::runProgram(c.program, c.arguments, dir.path(), env);
        EXPECT_EQ(result.exitCode, c.status) << result.err.toStdString();
        EXPECT_TRUE((result.out + result.err).contains(c.text))
            << result.out.toStdString() << result.err.toStdString();
    }
}

TEST_F(GateWindowTest, OnASiteTheWindowShowsWhetherTheServerAnswersAndWhatWaits)
{
    const QString missing = test_support::PgServer::missing();
    if (!missing.isEmpty())
        GTEST_SKIP() << missing.toStdString();
    test_support::PgServer server;
    ASSERT_TRUE(server.ok()) << server.error().toStdString();
    const QString uri = server.createSite("site", TICKET_VERIFY_EXECUTABLE, "East");
    ASSERT_FALSE(uri.isEmpty()) << server.error().toStdString();
    qputenv("PGPASSFILE", server.passFile().toUtf8());
    gate::SiteAdmissions site({ uri.toStdString(), m_dir.filePath("journal.db").toStdString(),
                                std::chrono::milliseconds(500), std::chrono::milliseconds(200) });
    site.resume(std::chrono::milliseconds(500), std::chrono::seconds(5), true);
    gate::GateCheckin checkin(m_keys, &site, nullptr, "East", "2024-05-15");
    checkin.setMonuments({ 1204 });
    m_window->hide();
    GateWindow window(checkin, "East");
    window.setClock([] { return gate::localNow().timestamp; });
    window.setMonumentNames({ { 1204, "City Museum" } });
    window.setSite(&site);
    if (QGuiApplication::platformName() == QLatin1String("xcb"))
        window.showFullScreen();
    else
        window.show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    const auto scanHere = [&](const QString &text) {
        QTest::keyClicks(window.input(), text);
        QTest::keyClick(window.input(), Qt::Key_Return);
    };
    const QDate day(2024, 5, 15);

    EXPECT_EQ(window.statusText(), "ONLINE · all admissions on the site's server");
    scanHere(issue("KXPQDA120240515093000000C021204", "102", day, 1204));
    EXPECT_EQ(window.panelText(), "Foreigner\nCity Museum");
    screenshot("gate-online", &window);

    // Idle, the window finds out by itself that the server is gone.
    ASSERT_TRUE(server.stop());
    EXPECT_TRUE(QTest::qWaitFor([&] { return window.statusText().startsWith("OFFLINE"); }, 10000))
        << window.statusText().toStdString();
    scanHere(issue("KXPQDA120240515093000000C031204", "101", day, 1204));
    EXPECT_EQ(window.panel(), GateWindow::Panel::Admitted);
    EXPECT_EQ(window.panelText(), "Indian\nCity Museum\n(offline: sent to the server later)");
    scanHere(issue("KXPQDA120240515093000000C041204", "103", day, 1204));
    EXPECT_EQ(window.statusText(),
              "OFFLINE · admitting from this gate's journal · 2 waiting to be sent");
    screenshot("gate-offline", &window);
    scanHere(issue("KXPQDA120240515093000000C031204", "101", day, 1204));
    EXPECT_EQ(window.panel(), GateWindow::Panel::Refused);
    EXPECT_TRUE(window.panelText().endsWith("by gate East (offline)"))
        << window.panelText().toStdString();

    // The server back: the window tries it again by itself and sends what waits.
    ASSERT_TRUE(server.start());
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return window.statusText() == "ONLINE · all admissions on the site's server"; },
        20000))
        << window.statusText().toStdString() << "; " << site.problem();
    EXPECT_EQ(server.scalar("site", "SELECT count(*) FROM admissions"), "3");
    qunsetenv("PGPASSFILE");
}
