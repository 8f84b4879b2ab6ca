// The gate's window driven with the keyboard alone, as a scanner drives it: offscreen, and under
// tests/desktop/on-xvfb on a real display (where it runs full screen and leaves screenshots).

#include "gateCheckin.h"
#include "gateWindow.h"
#include "services/paths.h"
#include "services/qrCodeGeneratorService.h"
#include "services/reportViews.h"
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
        m_keys = { s.aesKey.toStdString(), s.aesIv.toStdString(), s.qrChecksumSuffix.toStdString() };
        m_store = std::make_unique<gate::AdmissionStore>(m_dir.filePath("admissions.db").toStdString());
        // The counter's day report with one ticket cancelled.
        Paths::setOverrides({ m_dir.filePath("databases"), m_dir.filePath("backups"),
                              m_dir.filePath("exports") });
        const QDateTime evening(QDate(2024, 5, 15), QTime(18, 0));
        const auto csv = report_views::writeExport(
            report_views::daySummaryExport({ DayReport("KXPQDA120240515093000000C010009",
                                                       "2024-05-15 09:30:00.000", "Indian", "CASH",
                                                       "Monument", "CANCELLED", 50) },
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

    static QString issue(const QString &ticketNo, const char *nationalityCode, QDate day)
    {
        JsonDataObj data;
        data.ticketNo = ticketNo;
        data.monumentCode = 123;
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

    void screenshot(const QString &name)
    {
        if (QGuiApplication::platformName() != QLatin1String("xcb"))
            return;
        QDir().mkpath(QStringLiteral(COUNTER_SCREENSHOT_DIR));
        QTest::qWait(100);
        const QPixmap shot = m_window->screen()->grabWindow(0);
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
