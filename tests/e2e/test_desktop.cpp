// The program in its real window on a real X display (Xvfb at 1366x768 under a window manager,
// see tests/desktop/on-xvfb): what only a real display shows. The window's size through the
// screens, the compact layout after a resize, what is left of a session after it ended, the
// stack after many sales, and the keyboard inside dialogs. Keys are real X key presses.

#include "e2e/counterDay.h"
#include "screen/Reset_password.h"
#include "support/hostProcess.h"
#include "widgets/footer.h"
#include "widgets/reportPieces.h"
#include "widgets/ticketCard.h"

#include <QApplication>
#include <QScreen>
#include <QSignalSpy>

namespace {

// Every text the confirmation screen paints (its labels, its cards' texts), frame by frame (a
// frame: the window's painting of one update request): two labels painted over each other in one
// frame are overprinted text.
class LabelFrames : public QObject
{
public:
    // An event filter on the application sees the events of every widget before the widget does,
    // so widgets created later are covered too.
    explicit LabelFrames(QWidget *window)
        : m_window(window)
    {
        qApp->installEventFilter(this);
    }
    ~LabelFrames() override { qApp->removeEventFilter(this); }

    // Counts finished frames only; the one being painted is added when the next update request or
    // overprints() closes it.
    int frames() const { return m_frames; }
    int paintedLabels() const { return m_painted; }
    // "frame N: 'A' over 'B'" for each overprint seen.
    QStringList overprints()
    {
        // The last frame has no following update request to close it, so it is closed here. With
        // no painting in between, a second call returns the same list.
        closeFrame();
        return m_overprints;
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // The filter runs before the window handles the request, so what was gathered up to now
        // belongs to the previous frame and the painting about to start goes into a new one.
        if (watched == m_window && event->type() == QEvent::UpdateRequest) {
            closeFrame();
        } else if (event->type() == QEvent::Paint) {
            auto *label = qobject_cast<QLabel *>(watched);
            // Empty labels are passed over, since no text of theirs can cover another's.
            if (label && !label->text().isEmpty() && onConfirmationScreen(label)) {
                // Places are taken in window coordinates, because labels with different parents
                // could not be compared in their own.
                m_frame.append(
                    { label->text(), QRect(label->mapTo(m_window, QPoint(0, 0)), label->size()) });
                ++m_painted;
            }
            // A card paints its texts itself, each in its own place.
            auto *card = qobject_cast<TicketCard *>(watched);
            if (card && onConfirmationScreen(card)) {
                // The texts are listed in the order caption, value, caption, value and so on with
                // the ticket number last, and are matched by index with textRects(). The two
                // therefore have to keep the same order.
                QStringList texts;
                for (const TicketCard::Line &line : card->lines())
                    texts << line.caption << line.value;
                texts << card->ticketNo();
                const QList<QRect> rects = card->textRects();
                // Stops at the shorter of the two lists, so neither is read past its end.
                for (qsizetype i = 0; i < rects.size() && i < texts.size(); ++i)
                    m_frame.append(
                        { texts[i],
                          QRect(card->mapTo(m_window, rects[i].topLeft()), rects[i].size()) });
                m_painted += int(rects.size());
            }
        }
        // False lets the event go on to its widget; true would swallow it and nothing would be
        // painted.
        return false;
    }

private:
    static bool onConfirmationScreen(const QWidget *w)
    {
        // Walks from the widget itself up through its parents until a ConfirmPage or the top is
        // met.
        for (; w; w = w->parentWidget())
            if (qobject_cast<const ConfirmPage *>(w))
                return true;
        return false;
    }
    static QString where(const QRect &r)
    {
        return QStringLiteral("%1x%2+%3+%4").arg(r.width()).arg(r.height()).arg(r.x()).arg(r.y());
    }
    void closeFrame()
    {
        // An update request that painted no watched text is not counted as a frame.
        if (m_frame.isEmpty())
            return;
        ++m_frames;
        // Compares each pair once. Equal rectangles are passed over, so a label painted twice in
        // one frame does not count against itself; rectangles that only touch do not intersect.
        // With 50x20 at (0,0) and 50x20 at (40,10), the shared area is 10x10 and the pair is
        // recorded.
        for (qsizetype i = 0; i < m_frame.size(); ++i)
            for (qsizetype j = i + 1; j < m_frame.size(); ++j)
                if (m_frame[i].second.intersects(m_frame[j].second)
                    && m_frame[i].second != m_frame[j].second)
                    m_overprints << QStringLiteral("frame %1: '%2' at %3 over '%4' at %5")
                                        .arg(m_frames)
                                        .arg(m_frame[i].first, where(m_frame[i].second),
                                             m_frame[j].first, where(m_frame[j].second));
        m_frame.clear();
    }

    QWidget *m_window;
    QList<std::pair<QString, QRect>> m_frame;
    QStringList m_overprints;
    int m_frames = 0;
    int m_painted = 0;
};

// CounterDay on a display that has a window manager, driven by key presses from outside the
// process. A key sent by xdotool reaches Qt only through the event loop, so a step that depends on
// one has to wait for its effect before going on.
class RealDesktop : public CounterDay
{
protected:
    void SetUp() override
    {
        // Skipping returns before the base SetUp(), so no service, store or window is created;
        // TearDown() copes with that.
        if (!onRealDisplay())
            GTEST_SKIP() << "needs a real display: run through tests/desktop/on-xvfb";
        ASSERT_NO_FATAL_FAILURE(CounterDay::SetUp());
        // xdotool sends its keys to whichever window has the X focus, so the window has to be
        // active before the first press.
        m_app->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(m_app.get()));
        settle();
    }

    QRect available() const { return m_app->screen()->availableGeometry(); }

    // Presses keys as the X server delivers them (xdotool's names: "alt+Left", "Tab", "a").
    void press(const QStringList &keys)
    {
        // One entry is one press whatever its modifiers, so "shift+Tab" adds 1, the same as "a".
        m_keys += int(keys.size());
        xdotool(QStringList { "key", "--delay", "20" } + keys);
    }
    // Types a text as the keyboard would.
    void type(const QString &text)
    {
        m_keys += int(text.size());
        xdotool({ "type", "--delay", "20", text });
    }
    // Waits until `target` has the keyboard.
    void expectFocus(QWidget *target, const char *step)
    {
        // The target is checked first, since the message below reads its name. A focus that never
        // arrives is a non-fatal failure, so the test carries on and shows what follows from it.
        ASSERT_NE(target, nullptr) << step;
        EXPECT_TRUE(QTest::qWaitFor([&] { return QApplication::focusWidget() == target; }, 5000))
            << step << ": the focus is on "
            << (QApplication::focusWidget()
                    ? QApplication::focusWidget()->objectName().toStdString()
                    : "nothing")
            << ", not on " << target->objectName().toStdString();
    }
    // xdotool is the host's (Linux) program, also for the Windows build under Wine.
    void xdotool(const QStringList &arguments)
    {
        // A zero exit says that the keys were sent, not that the program has handled them.
        HostProcess process;
        process.start("xdotool", arguments);
        ASSERT_TRUE(process.waitForFinished(10000));
        ASSERT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
    }
    // On the confirmation screen: Enter prints (to a file: a printer's dialog would take one Enter
    // more), Enter confirms, and the booking screen is back.
    void printAndConfirmByKeys()
    {
        // Adds two presses to m_keys, which the key-counting tests rely on. Each Enter is sent
        // only after its button is shown and the focus has been waited for, or it would go to
        // whatever held the focus before.
        ASSERT_TRUE(QTest::qWaitFor([&] { return screen<ConfirmPage>() != nullptr; }, kWait));
        expectFocus(shown<QPushButton>("printAllButton"), "the confirmation screen");
        ASSERT_NO_FATAL_FAILURE(press({ "Return" }));
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return shown<QPushButton>("confirmTicketsButton") != nullptr; }, kWait));
        expectFocus(shown<QPushButton>("confirmTicketsButton"), "the confirmation dialog");
        ASSERT_NO_FATAL_FAILURE(press({ "Return" }));
        ASSERT_TRUE(QTest::qWaitFor([&] { return screen<HomePage>() != nullptr; }, kWait));
        settle();
    }
    // Presses Tab (or `key`) until `target` has the keyboard (at most `limit` times).
    void tabTo(QWidget *target, int limit = 20, const QString &key = QStringLiteral("Tab"))
    {
        // Each press is followed by a wait for the focus to move. Without it the loop would read
        // the old focus, press again and run past the target. A target that already has the focus
        // costs no press.
        for (int i = 0; i < limit && QApplication::focusWidget() != target; ++i) {
            QWidget *before = QApplication::focusWidget();
            ASSERT_NO_FATAL_FAILURE(press({ key }));
            ASSERT_TRUE(
                QTest::qWaitFor([&] { return QApplication::focusWidget() != before; }, kWait));
        }
        ASSERT_EQ(QApplication::focusWidget(), target) << target->objectName().toStdString();
    }
    // What the X server shows, window manager's frame included, as <build>/screenshots/<name>.png.
    void shootScreen(const QString &name)
    {
        settle();
        QDir().mkpath(QStringLiteral(COUNTER_SCREENSHOT_DIR));
        // The directory is a string literal supplied by the build, joined here to "/" at compile
        // time. Window 0 asks for the whole screen, which is how the window manager's frame gets
        // into the picture.
        const QString path = QStringLiteral(COUNTER_SCREENSHOT_DIR "/") + name + ".png";
        EXPECT_TRUE(m_app->screen()->grabWindow(0).save(path)) << path.toStdString();
    }

    int m_keys = 0; // key presses sent, typed characters included

    template <typename T> static int live()
    {
        // Looks at every widget in the process, hidden ones and those off the navigator included,
        // so 0 means the screens are gone and not merely covered.
        int n = 0;
        for (QWidget *w : QApplication::allWidgets())
            n += qobject_cast<T *>(w) != nullptr;
        return n;
    }

    // The window as the operator sees it: where the window manager put it, frame included.
    void expectInsideScreen(const char *step)
    {
        // frameGeometry() includes the title bar and borders, which geometry() would leave out.
        EXPECT_TRUE(available().contains(m_app->frameGeometry()))
            << step << ": window " << m_app->frameGeometry().width() << "x"
            << m_app->frameGeometry().height() << "+" << m_app->frameGeometry().x() << "+"
            << m_app->frameGeometry().y();
        if (auto *footer = visible<CustomFooter>(m_app.get()).value(0)) {
            const QRect onScreen(footer->mapToGlobal(QPoint(0, 0)), footer->size());
            EXPECT_TRUE(available().contains(onScreen)) << step << ": the footer is off the screen";
        }
    }

    void resizeWindow(int width, int height)
    {
        // A maximised window keeps the size the window manager gave it, so it is put back to
        // normal before resizing. The wait covers the time until the asked size is in force.
        m_app->showNormal();
        m_app->resize(width, height);
        ASSERT_TRUE(QTest::qWaitFor([&] { return m_app->size() == QSize(width, height); }, kWait))
            << "asked " << width << "x" << height << ", got " << m_app->width() << "x"
            << m_app->height();
        settle();
    }

    // `entry` is the menu text, "Logout" or "Force Logout"; both open the same dialog, whose box
    // is ticked before "Sign Out" is clicked. Returns on the sign-in screen.
    void logout(const QString &entry)
    {
        ASSERT_NO_FATAL_FAILURE(profileMenu(entry));
        auto *dialog = shown<ModalDialog>("logoutDialog");
        ASSERT_NE(dialog, nullptr);
        dialog->findChild<QCheckBox *>("logoutConfirm")->setChecked(true);
        click(dialog->findChild<QPushButton *>("logoutSignOut"));
        ASSERT_TRUE(QTest::qWaitFor([&] { return screen<Login>() != nullptr; }, kWait));
        settle();
    }
};

TEST_F(RealDesktop, SignInAndOutWithTheKeyboardAlone)
{
    Login *login = screen<Login>();
    ASSERT_NE(login, nullptr);
    EXPECT_EQ(QApplication::focusWidget(), login->userNameField()->lineEdit())
        << "the user name takes the typing at once";
    ASSERT_NO_FATAL_FAILURE(type(m_service.user));
    ASSERT_NO_FATAL_FAILURE(press({ "Tab" }));
    ASSERT_NO_FATAL_FAILURE(type(m_service.password));
    ASSERT_NO_FATAL_FAILURE(press({ "Return" }));
    // If the wait fails the sign-in screen is still up, so its own message helps to say why.
    ASSERT_TRUE(QTest::qWaitFor([&] { return screen<HomePage>() != nullptr; }, kWait))
        << login->messageLabel()->text().toStdString();
    settle();

    // The profile menu, "Logout", the box ticked and "Sign Out", all from the keyboard.
    auto *bar = screen<HomePage>()->findChild<CustomAppBar *>();
    // tabTo() rather than a fixed number of Tabs, so the test does not depend on how many stops
    // come before the button.
    ASSERT_NO_FATAL_FAILURE(tabTo(bar->profileButton()));
    ASSERT_NO_FATAL_FAILURE(press({ "space" }));
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return visible<QMenu>(bar, "profileMenu").value(0) != nullptr; }, kWait));
    // The three Downs depend on the order of the menu's entries: an entry added or moved above
    // "Logout" changes where Return lands.
    ASSERT_NO_FATAL_FAILURE(press({ "Down", "Down", "Down", "Return" }));
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return shown<ModalDialog>("logoutDialog") != nullptr; }, kWait));
    auto *dialog = shown<ModalDialog>("logoutDialog");
    ASSERT_NO_FATAL_FAILURE(tabTo(dialog->findChild<QCheckBox *>("logoutConfirm")));
    ASSERT_NO_FATAL_FAILURE(press({ "space" }));
    ASSERT_NO_FATAL_FAILURE(tabTo(dialog->findChild<QPushButton *>("logoutSignOut")));
    ASSERT_NO_FATAL_FAILURE(press({ "Return" }));
    ASSERT_TRUE(QTest::qWaitFor([&] { return screen<Login>() != nullptr; }, kWait))
        << "Enter on \"Sign Out\"";
}

// The size after opening is the yardstick: the steps below are one working day in order, and after
// each the window must have that same size and lie inside the screen.
TEST_F(RealDesktop, WindowFitsTheScreenAndKeepsItsSizeThroughTheDay)
{
    expectInsideScreen("opened");
    const QSize size = m_app->size();
    EXPECT_GE(size.width(), 1200) << "maximised on a 1366x768 screen";
    shootScreen("desktop_signin");

    struct Step
    {
        const char *name;
        std::function<void()> run;
    };
    // The order matters. The sale printed and confirmed here is what waits to be sent when the
    // later sign-in expects the sync prompt, and that sign-in needs the sign-in screen which
    // "force logout" leaves.
    const QList<Step> steps = {
        { "sign-in", [&] { signIn(m_service.user, m_service.password); } },
        { "proceed", [&] { book(2, 1); } },
        { "print and confirm",
          [&] {
              ASSERT_NO_FATAL_FAILURE(printAll());
              click(shown<QPushButton>("confirmTicketsButton"));
              ASSERT_TRUE(QTest::qWaitFor([&] { return screen<HomePage>() != nullptr; }, kWait));
          } },
        { "cancel ticket",
          [&] {
              book(1, 0);
              click(shown<QPushButton>("cancelTicketButton"));
              ASSERT_TRUE(QTest::qWaitFor([&] { return screen<HomePage>() != nullptr; }, kWait));
          } },
        { "history", [&] { click(shown<QPushButton>("linkHISTORY")); } },
        { "reports", [&] { click(shown<QPushButton>("linkREPORTS")); } },
        { "booking", [&] { click(shown<QPushButton>("linkHOME")); } },
        { "force logout", [&] { logout("Force Logout"); } },
        { "online sign-in with orders to send: the sync prompt",
          [&] {
              signIn(m_service.user, m_service.password);
              ASSERT_TRUE(QTest::qWaitFor(
                  [&] { return shown<ModalDialog>("syncPrompt") != nullptr; }, kWait));
              auto *button
                  = shown<ModalDialog>("syncPrompt")->findChild<QPushButton *>("syncPromptButton");
              ASSERT_NE(button, nullptr);
              EXPECT_TRUE(
                  available().contains(QRect(button->mapToGlobal(QPoint(0, 0)), button->size())));
              shootScreen("desktop_sync_prompt");
              click(button);
          } },
        { "sync completed",
          [&] {
              ASSERT_TRUE(QTest::qWaitFor(
                  [&] { return shown<ModalDialog>("syncSuccess") != nullptr; }, kWait));
              auto *okay = shown<ModalDialog>("syncSuccess")->findChild<QPushButton *>("syncOkay");
              shootScreen("desktop_sync_completed");
              ASSERT_NE(okay, nullptr);
              EXPECT_TRUE(
                  available().contains(QRect(okay->mapToGlobal(QPoint(0, 0)), okay->size())));
              click(okay);
          } },
        { "logout", [&] { logout("Logout"); } },
    };
    for (const Step &step : steps) {
        // The assertions inside a step's lambda return from the lambda only; this wrapper turns
        // such a failure into the end of the test and names the step.
        ASSERT_NO_FATAL_FAILURE(step.run()) << step.name;
        settle();
        EXPECT_EQ(m_app->size(), size) << step.name;
        expectInsideScreen(step.name);
    }
}

TEST_F(RealDesktop, CompactLayoutOnEveryScreenAfterBeingWide)
{
    ASSERT_NO_FATAL_FAILURE(signIn(m_service.user, m_service.password));
    ASSERT_NE(screen<HomePage>(), nullptr);
    ASSERT_TRUE(screen<HomePage>()->isDesktopLayout());
    // A minimum wider than 700 would stop the window from being made that narrow, and the compact
    // layout below could not be reached.
    EXPECT_LE(m_app->minimumSizeHint().width(), 700);
    EXPECT_LE(m_app->minimumSize().width(), 700);

    ASSERT_NO_FATAL_FAILURE(resizeWindow(700, 600));
    EXPECT_FALSE(screen<HomePage>()->isDesktopLayout());
    EXPECT_FALSE(screen<HomePage>()->findChild<CustomAppBar *>()->isWideLayout());
    shootScreen("desktop_compact_booking");

    // Back to wide: the card and the texts follow the width, not the width it was built at.
    for (int width : { 1000, 1300 }) {
        // Both widths come after the compact 700, so the wide layout is entered once and then
        // stretched while it is showing.
        ASSERT_NO_FATAL_FAILURE(resizeWindow(width, 700));
        HomePage *home = screen<HomePage>();
        ASSERT_TRUE(home->isDesktopLayout()) << width;
        ASSERT_NE(home->card(), nullptr);
        EXPECT_EQ(home->card()->width(), HomePage::cardWidth(home->width())) << width;
        EXPECT_EQ(home->card()->height(), 440) << "a window no taller than 750";
        auto *total = visible<QLabel>(home, "totalAmount").value(0);
        ASSERT_NE(total, nullptr);
        EXPECT_EQ(total->font().pixelSize(), qRound(16 * HomePage::amountScale(home->width())))
            << width;
    }

    // A sale: the confirmation screen follows the width as well.
    ASSERT_NO_FATAL_FAILURE(book(1, 1));
    auto *confirm = screen<ConfirmPage>();
    ASSERT_TRUE(confirm->isDesktopLayout());
    ASSERT_NO_FATAL_FAILURE(resizeWindow(1000, 700));
    for (QWidget *card : confirm->findChildren<QWidget *>("ticketCard")) {
        if (card->isVisible()) {
            EXPECT_EQ(card->width(), ConfirmPage::ticketWidthFor(m_app->width()));
        }
    }
    ASSERT_NO_FATAL_FAILURE(resizeWindow(700, 600));
    EXPECT_FALSE(confirm->isDesktopLayout());
    shootScreen("desktop_compact_confirm");
    ASSERT_NO_FATAL_FAILURE(printAll());
    click(shown<QPushButton>("confirmTicketsButton"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return screen<HomePage>() != nullptr; }, kWait));
    settle();
    // The booking screen was opened while the window was already narrow, so it has to start
    // compact.
    EXPECT_FALSE(screen<HomePage>()->isDesktopLayout());

    // History and reports, opened from the compact bar.
    for (const QString &route : { routes::history, routes::report }) {
        screen<QWidget>()->findChild<CustomAppBar *>()->openRoute(route);
        auto *page = screen<ReportScreenFrame>();
        ASSERT_NE(page, nullptr) << route.toStdString();
        // Its three lists come in a turn of the event loop each: the picture shows them.
        QSignalSpy loaded(page, &ReportScreenFrame::listLoaded);
        // The spy is attached after the page exists and still sees all three signals, because the
        // lists are loaded in later turns of the event loop.
        ASSERT_TRUE(QTest::qWaitFor([&] { return loaded.count() >= 3; }, kWait))
            << route.toStdString();
        settle();
        EXPECT_FALSE(page->isWideLayout()) << route.toStdString();
        auto *footer = visible<CustomFooter>(page).value(0);
        ASSERT_NE(footer, nullptr);
        EXPECT_TRUE(
            QRegularExpression("^\\d+:\\d+:\\d+$").match(footer->countdownText()).hasMatch())
            << "the narrow countdown at once: " << footer->countdownText().toStdString();
        // The route is copied because replace() changes its string in place, and the slashes have
        // to go as they would be read as directories.
        shootScreen("desktop_compact" + QString(route).replace('/', '_'));
        if (route == routes::history) {
            // Wide, narrow and wide again: the wide table built before shows the rows held now.
            auto *history = static_cast<HistoryPage *>(page);
            history->selectTab(HistoryPage::DayReportTab);
            // The first 1300 builds the wide table, 700 switches to the compact view, and the
            // second 1300 goes back to wide, where the row count is then compared with the rows
            // the page holds.
            for (int width : { 1300, 700, 1300 })
                ASSERT_NO_FATAL_FAILURE(resizeWindow(width, 700));
            ASSERT_TRUE(page->isWideLayout());
            auto *table = page->body()->findChild<ReportTable *>();
            ASSERT_NE(table, nullptr);
            EXPECT_EQ(table->rowCount(), history->dayReport().size());
            shootScreen("desktop_history_wide_again");
            // Back to the size that the check after this branch expects on both routes.
            ASSERT_NO_FATAL_FAILURE(resizeWindow(700, 600));
            history->selectTab(HistoryPage::CashSummary);
        }
        EXPECT_EQ(m_app->size(), QSize(700, 600)) << route.toStdString();
    }
    // The countdown's form follows a resize at once, both ways.
    for (const auto &[width, pattern] : { std::pair { 1000, "^\\d+Hrs \\d+Min \\d+Sec$" },
                                          std::pair { 700, "^\\d+:\\d+:\\d+$" } }) {
        // Both checks hang on the limit of 800: 1000 is above it and shows the "Hrs Min Sec" form,
        // 700 is below and shows the colon form.
        ASSERT_NO_FATAL_FAILURE(resizeWindow(width, 700));
        EXPECT_EQ(screen<ReportScreenFrame>()->isWideLayout(), width > 800);
        auto *footer = visible<CustomFooter>(screen<QWidget>()).value(0);
        ASSERT_NE(footer, nullptr);
        EXPECT_TRUE(QRegularExpression(pattern).match(footer->countdownText()).hasMatch())
            << width << ": " << footer->countdownText().toStdString();
    }
}

TEST_F(RealDesktop, NoScreenOfAnEndedSessionIsLeftOrReachable)
{
    // The second round starts from the state the first one left, so it also shows that signing out
    // once does not spoil the next session. signIn() clears the user name field, which still holds
    // the marker "z".
    for (const QString &entry : { QStringLiteral("Logout"), QStringLiteral("Force Logout") }) {
        ASSERT_NO_FATAL_FAILURE(signIn(m_service.user, m_service.password));
        ASSERT_NE(screen<HomePage>(), nullptr);
        ASSERT_NO_FATAL_FAILURE(book(1, 0)); // the confirmation screen over the booking screen
        click(shown<QPushButton>("linkHISTORY"));
        ASSERT_NE(screen<HistoryPage>(), nullptr);
        ASSERT_NO_FATAL_FAILURE(logout(entry));

        // Depth 1 means that the sign-in screen is alone on the navigator, with no earlier screen
        // under it to go back to.
        EXPECT_EQ(nav()->depth(), 1) << entry.toStdString();
        EXPECT_EQ(route(), "") << "the sign-in screen after a sign-out has no route name";
        // The session has been through booking, confirmation and history by now, so these screens
        // have existed; a count above 0 means that one was hidden and kept.
        EXPECT_EQ(live<HomePage>() + live<ConfirmPage>() + live<HistoryPage>() + live<ReportPage>(),
                  0)
            << entry.toStdString();
        EXPECT_EQ(live<CustomFooter>(), 0) << "no footer left ticking";

        // The keys that walk back in other programs bring nothing back. A marker typed after
        // them into the user name tells when X has delivered them all.
        Login *login = screen<Login>();
        ASSERT_NE(login, nullptr);
        login->userNameField()->lineEdit()->clear();
        login->userNameField()->lineEdit()->setFocus();
        // X delivers keys in the order sent, so once "z" is in the field the four before it have
        // been handled.
        ASSERT_NO_FATAL_FAILURE(press({ "alt+Left", "alt+Left", "alt+Left", "XF86Back", "z" }));
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                // The screen is compared first. If a key did bring another screen up, `login` may
                // already be destroyed, and the short circuit keeps it from being read; the check
                // after the wait then fails.
                return screen<Login>() != login
                    || login->userNameField()->lineEdit()->text() == "z";
            },
            kWait));
        settle();
        EXPECT_EQ(screen<Login>(), login) << entry.toStdString();
        EXPECT_EQ(nav()->depth(), 1);
        EXPECT_EQ(live<HomePage>(), 0);
    }
}

TEST_F(RealDesktop, TwoHundredSalesLeaveTheStackAsItWas)
{
    ASSERT_NO_FATAL_FAILURE(signIn(m_service.user, m_service.password));
    ASSERT_NE(screen<HomePage>(), nullptr);
    // Taken after sign-in, so it is the depth every completed sale has to return to.
    const int depth = nav()->depth();
    qsizetype widgets = 0;
    for (int sale = 1; sale <= 200; ++sale) {
        ASSERT_NO_FATAL_FAILURE(book(1, 0)) << sale;
        // Every 20th sale is printed and the others are cancelled: 10 printed, 190 cancelled. Both
        // ways store an order, which is why the last check expects 200 rows.
        if (sale % 20 == 0) {
            ASSERT_NO_FATAL_FAILURE(printAll());
            click(shown<QPushButton>("confirmTicketsButton"));
        } else {
            click(shown<QPushButton>("cancelTicketButton"));
        }
        ASSERT_TRUE(QTest::qWaitFor([&] { return screen<HomePage>() != nullptr; }, kWait)) << sale;
        settle();
        ASSERT_EQ(nav()->depth(), depth) << sale;
        // Checked after every sale, so a screen left behind is reported with the number of the
        // sale that left it, not as a total at the end.
        ASSERT_EQ(live<HomePage>(), 1) << sale;
        ASSERT_EQ(live<ConfirmPage>(), 0) << sale;
        ASSERT_EQ(live<CustomFooter>(), 1) << sale;
        // The baseline is taken after the first sale and not before it, so widgets created once on
        // first use are not taken for a leak.
        if (sale == 1)
            widgets = QApplication::allWidgets().size();
    }
    EXPECT_EQ(QApplication::allWidgets().size(), widgets) << "the same screens, the same widgets";
    EXPECT_EQ(local("SELECT count(*) FROM order_mstr"), 200);
}

TEST_F(RealDesktop, EmptiedCountsAfterApplyStoreOneAdultAndNoChild)
{
    ASSERT_NO_FATAL_FAILURE(signIn(m_service.user, m_service.password));
    // Starts from 3 adults and 4 children, so the 1 and 0 expected later cannot be the counts
    // entered before.
    ASSERT_NO_FATAL_FAILURE(book(3, 4, /*proceed=*/false));
    auto *visitors = shown<VisitorDropdown>("visitorDropdown");
    click(visitors->field());
    ASSERT_TRUE(visitors->isPanelOpen());
    for (QLineEdit *edit : { visitors->adultsEdit(), visitors->childrenEdit() }) {
        edit->setFocus();
        // End puts the cursor behind the last digit, and two BackSpaces empty a count of up to two
        // digits; on one digit the second does nothing.
        ASSERT_NO_FATAL_FAILURE(press({ "End", "BackSpace", "BackSpace" }));
        ASSERT_TRUE(QTest::qWaitFor([&] { return edit->text().isEmpty(); }, kWait));
    }
    click(shown<QPushButton>("visitorApply"));
    settle();
    HomePage *home = screen<HomePage>();
    EXPECT_EQ(home->booking().adults(), 1);
    EXPECT_EQ(home->booking().children(), 0);
    click(shown<QPushButton>("proceedButton"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return screen<ConfirmPage>() != nullptr; }, kWait));
    // Each test has its own store and this is its only order, so the query needs no condition.
    EXPECT_EQ(local("SELECT om_adult_count FROM order_mstr"), 1);
    EXPECT_EQ(local("SELECT om_child_count FROM order_mstr"), 0);
    EXPECT_EQ(local("SELECT count(*) FROM ticket_mstr"), 1) << "no ticket nobody asked for";
}

// Real key presses and a real click: Esc puts the counts back as they were when the panel opened,
// a click beside the panel keeps what was typed (an emptied count repaired), and a number past a
// limit stops at it with the range said as a warning.
TEST_F(RealDesktop, EscPutsTheCountsBackAClickBesideKeepsThemAndTheLimitIsSaid)
{
    ASSERT_NO_FATAL_FAILURE(signIn(m_service.user, m_service.password));
    HomePage *home = screen<HomePage>();
    ASSERT_NE(home, nullptr);
    ASSERT_FALSE(home->booking().monumentText.isEmpty()) << "a single monument starts chosen";
    auto *visitors = shown<VisitorDropdown>("visitorDropdown");
    ASSERT_NE(visitors, nullptr);
    // The counts as the form holds them, adults first, in the same "1/0" shape as the typed text.
    const auto counts
        = [&] { return home->booking().adultsText + "/" + home->booking().childrenText; };
    // Waits until the panel is open on `typed`, so that the closing comes after the typing.
    const auto openOn = [&](const QStringList &keys, const QString &typed) {
        ASSERT_NO_FATAL_FAILURE(press(keys));
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                return visitors->isPanelOpen()
                    && visitors->adultsEdit()->text() + "/" + visitors->childrenEdit()->text()
                    == typed;
            },
            kWait))
            << keys.join(" ").toStdString() << ": " << counts().toStdString();
    };
    const auto clickBeside = [&] {
        // 20 pixels in from the left edge and 40 up from the bottom, given in screen coordinates
        // because xdotool moves the real pointer.
        const QPoint at = m_app->mapToGlobal(QPoint(20, m_app->height() - 40));
        ASSERT_NO_FATAL_FAILURE(xdotool(
            { "mousemove", QString::number(at.x()), QString::number(at.y()), "click", "1" }));
    };

    struct Case
    {
        QStringList keys;
        QString typed; // what the panel shows before it closes
        bool esc; // else a click beside the panel
        QString after;
    };
    // Each case starts from the counts the one before left. From 1/0, two Escs give 1/0 again; the
    // click keeps 9/0; Esc after erasing the 9 brings 9/0 back; the click after erasing it turns
    // the empty adults into 1. Typing 9 over 1 shows 9 and not 19, so the old count is replaced.
    const QList<Case> cases = {
        { { "F5", "9" }, "9/0", true, "1/0" },
        { { "F5", "9", "Tab", "3" }, "9/3", true, "1/0" },
        { { "F5", "9" }, "9/0", false, "9/0" },
        { { "F5", "BackSpace" }, "/0", true, "9/0" },
        { { "F5", "BackSpace" }, "/0", false, "1/0" },
    };
    for (const Case &c : cases) {
        const std::string name = c.keys.join(" ").toStdString() + (c.esc ? " Esc" : " click");
        ASSERT_NO_FATAL_FAILURE(openOn(c.keys, c.typed)) << name;
        if (c.esc)
            ASSERT_NO_FATAL_FAILURE(press({ "Escape" }));
        else
            ASSERT_NO_FATAL_FAILURE(clickBeside());
        ASSERT_TRUE(QTest::qWaitFor([&] { return !visitors->isPanelOpen(); }, kWait)) << name;
        EXPECT_EQ(counts(), c.after) << name;
    }

    // 40 adults, then 20 children: the second digit is refused, and the range says so.
    ASSERT_NO_FATAL_FAILURE(openOn({ "F5", "4", "0", "Tab", "2", "0" }, "40/2"));
    EXPECT_TRUE(visitors->childrenRange()->isVisible());
    EXPECT_EQ(visitors->childrenRange()->text(), "0-10");
    EXPECT_TRUE(visitors->childrenRange()->property("warning").toBool());
    EXPECT_FALSE(visitors->adultsRange()->property("warning").toBool());
    shootScreen("counts_past_the_limit");
    ASSERT_NO_FATAL_FAILURE(press({ "Return" }));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !visitors->isPanelOpen(); }, kWait));
    EXPECT_EQ(counts(), "40/2");

    // F5, 9, Esc, F12 sells the counts from before the panel opened.
    ASSERT_NO_FATAL_FAILURE(openOn({ "F5", "9" }, "9/2"));
    ASSERT_NO_FATAL_FAILURE(press({ "Escape", "F12" }));
    ASSERT_TRUE(QTest::qWaitFor([&] { return screen<ConfirmPage>() != nullptr; }, kWait));
    EXPECT_EQ(local("SELECT om_adult_count FROM order_mstr"), 40);
    EXPECT_EQ(local("SELECT om_child_count FROM order_mstr"), 2);
}

TEST_F(RealDesktop, DialogsKeepTheKeyboard)
{
    ASSERT_NO_FATAL_FAILURE(signIn(m_service.user, m_service.password));
    ASSERT_NO_FATAL_FAILURE(profileMenu("Logout"));
    auto *dialog = shown<ModalDialog>("logoutDialog");
    ASSERT_NE(dialog, nullptr);
    QWidget *focus = QApplication::focusWidget();
    ASSERT_NE(focus, nullptr) << "the dialog takes the keyboard";
    EXPECT_TRUE(dialog->isAncestorOf(focus)) << focus->metaObject()->className();
    for (int i = 0; i < 8; ++i) {
        // Even turns press Tab and odd ones shift+Tab, so leaving the dialog is tried in both
        // directions.
        ASSERT_NO_FATAL_FAILURE(press({ i % 2 ? "shift+Tab" : "Tab" }));
        settle();
        QWidget *now = QApplication::focusWidget();
        ASSERT_NE(now, nullptr);
        EXPECT_TRUE(dialog->isAncestorOf(now))
            << "Tab " << i << " left the dialog for " << now->metaObject()->className();
    }
    ASSERT_NO_FATAL_FAILURE(press({ "Escape" }));
    settle();
    EXPECT_NE(shown<ModalDialog>("logoutDialog"), nullptr)
        << "the reconciliation is not dismissed by Esc";
}

TEST_F(RealDesktop, TabWalksTheBookingFormInReadingOrder)
{
    ASSERT_NO_FATAL_FAILURE(signIn(m_service.user, m_service.password));
    HomePage *home = screen<HomePage>();
    ASSERT_NE(home, nullptr);
    ASSERT_NE(home->card(), nullptr);
    auto *monuments = shown<CustomToggleButton>("monumentToggle");
    ASSERT_NE(monuments, nullptr);
    // Starts on the first stop of the form by hand, because what lies before it in the window is
    // of no interest here.
    monuments->button(0)->setFocus(Qt::TabFocusReason);
    QList<QWidget *> walked { QApplication::focusWidget() };
    // Twelve presses are a cap for a form that never lets go of the focus; normally the loop ends
    // at the first stop outside the card.
    for (int i = 0; i < 12; ++i) {
        ASSERT_NO_FATAL_FAILURE(press({ "Tab" }));
        QWidget *previous = walked.last();
        ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::focusWidget() != previous; }, kWait))
            << i;
        QWidget *now = QApplication::focusWidget();
        if (!home->card()->isAncestorOf(now))
            break; // left the card: the form is done
        walked << now;
    }
    ASSERT_GE(walked.size(), 5) << "monument, categories, visitors, payment, Proceed";
    // Reading order: each stop is on a lower row, or on the same row further right.
    for (qsizetype i = 1; i < walked.size(); ++i) {
        const QPoint a = walked[i - 1]->mapTo(home->card(), walked[i - 1]->rect().center());
        const QPoint b = walked[i]->mapTo(home->card(), walked[i]->rect().center());
        // Controls of different heights on one row have centres that differ a little, hence the 25
        // pixels. From (100,200) to (260,210) is one row, so x has to grow; from (260,210) to
        // (100,280) is a lower row, where x is free.
        const bool sameRow = qAbs(a.y() - b.y()) < 25;
        EXPECT_TRUE((sameRow && b.x() > a.x()) || (!sameRow && b.y() > a.y()))
            << walked[i - 1]->objectName().toStdString() << " then "
            << walked[i]->objectName().toStdString() << " (" << a.x() << "," << a.y() << " -> "
            << b.x() << "," << b.y() << ")";
    }
}

// The guides' pictures, from the real display (scripts/screenshots copies them).
TEST_F(RealDesktop, ReadmePictures)
{
    shootScreen("login_wide");
    // A wrong password on purpose: signIn() does not fail on a refusal, so the test goes on with
    // the sign-in screen and its message.
    ASSERT_NO_FATAL_FAILURE(signIn(m_service.user, m_service.password + "x"));
    ASSERT_NE(screen<Login>(), nullptr);
    EXPECT_FALSE(screen<Login>()->messageLabel()->text().isEmpty());
    EXPECT_EQ(QApplication::focusWidget(), screen<Login>()->passwordField()->lineEdit())
        << "a refused sign-in leaves the keyboard in the password field";
    shootScreen("login_message");

    ASSERT_NO_FATAL_FAILURE(signIn(m_service.user, m_service.password));
    ASSERT_NO_FATAL_FAILURE(book(2, 1, /*proceed=*/false));
    shootScreen("home_desktop_with_monument");
    click(shown<QPushButton>("proceedButton"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return screen<ConfirmPage>() != nullptr; }, kWait));
    shootScreen("confirm_desktop");
    ASSERT_NO_FATAL_FAILURE(printAll());
    shootScreen("ticket_confirmation");
    click(shown<QPushButton>("confirmTicketsButton"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return screen<HomePage>() != nullptr; }, kWait));

    click(shown<QPushButton>("linkHISTORY"));
    auto *history = screen<HistoryPage>();
    ASSERT_NE(history, nullptr);
    // The booking of 2 adults and 1 child made 3 tickets, and the day report has one row for each.
    ASSERT_TRUE(QTest::qWaitFor([&] { return history->dayReport().size() == 3; }, kWait));
    history->tabBar()->setCurrentIndex(HistoryPage::DayReportTab);
    shootScreen("history_wide_day");
    // Another range with the same tickets: the table on screen is kept and shows them again.
    auto *dayTable = history->body()->findChild<ReportTable *>();
    ASSERT_NE(dayTable, nullptr);
    // Attached before showRange(), so that none of the three lists it reloads is missed.
    QSignalSpy loaded(history, &ReportScreenFrame::listLoaded);
    history->showRange({ history->startDate().addDays(-1), history->endDate() });
    ASSERT_TRUE(QTest::qWaitFor([&] { return loaded.count() == 3; }, kWait));
    // The same pointer shows that the table was kept and refilled rather than replaced by a new
    // one.
    EXPECT_EQ(history->body()->findChild<ReportTable *>(), dayTable);
    EXPECT_EQ(dayTable->rowCount(), 3);
    shootScreen("history_wide_day_reloaded");

    ASSERT_NO_FATAL_FAILURE(profileMenu("Logout"));
    ASSERT_NE(shown<ModalDialog>("logoutDialog"), nullptr);
    shootScreen("reconciliation");
    // Closing the dialog leaves the operator signed in, which the forced logout after it depends
    // on.
    click(shown<ModalDialog>("logoutDialog")->findChild<QPushButton *>("logoutClose"));
    settle();

    // The order waits to be sent: the next online sign-in offers the upload.
    ASSERT_NO_FATAL_FAILURE(logout("Force Logout"));
    ASSERT_NO_FATAL_FAILURE(signIn(m_service.user, m_service.password));
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return shown<ModalDialog>("syncPrompt") != nullptr; }, kWait));
    shootScreen("sync_prompt");
    click(shown<ModalDialog>("syncPrompt")->findChild<QPushButton *>("syncPromptButton"));
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return shown<ModalDialog>("syncSuccess") != nullptr; }, kWait));
    shootScreen("sync_success");
    click(shown<ModalDialog>("syncSuccess")->findChild<QPushButton *>("syncOkay"));
    settle();

    click(shown<QPushButton>("linkREPORTS"));
    auto *reports = screen<ReportPage>();
    ASSERT_NE(reports, nullptr);
    // One upload was made above, so the sync report has one row.
    ASSERT_TRUE(QTest::qWaitFor([&] { return reports->syncReport().size() == 1; }, kWait));
    reports->tabBar()->setCurrentIndex(ReportPage::SyncingReports);
    shootScreen("report_wide_sync");

    // Compact: a narrow window on the same display.
    ASSERT_NO_FATAL_FAILURE(resizeWindow(700, 700));
    shootScreen("report_compact_sync");
    screen<QWidget>()->findChild<CustomAppBar *>()->openRoute(routes::home);
    settle();
    HomePage *home = screen<HomePage>();
    ASSERT_NE(home, nullptr);
    ASSERT_FALSE(home->booking().monumentList().isEmpty());
    home->chooseMonument(home->booking().monumentList().first().monumentName);
    shootScreen("home_mobile_form");
    click(shown<QPushButton>("viewSummaryButton"));
    shootScreen("home_mobile_summary");
}

// The sales of a busy window from the keyboard alone, with its keys counted: the default sale
// (the single monument, 1 adult, the default category), and one with another category, 3 adults
// and 2 children. A real printer's dialog adds one Enter to each; the test prints to a file.
TEST_F(RealDesktop, TheFastPathSellsInAFewKeys)
{
    ASSERT_NO_FATAL_FAILURE(signIn(m_service.user, m_service.password));
    HomePage *home = screen<HomePage>();
    ASSERT_NE(home, nullptr);
    ASSERT_FALSE(home->booking().monumentText.isEmpty()) << "a single monument starts chosen";
    // With a single monument already chosen the focus starts on the counts, and no key is spent on
    // the monument.
    expectFocus(shown<VisitorDropdown>("visitorDropdown")->field(), "a fresh booking form");

    const auto sellAndConfirm = [&] {
        // Three presses in all: F12 goes to the confirmation screen, then Enter prints and Enter
        // confirms.
        ASSERT_NO_FATAL_FAILURE(press({ "F12" }));
        ASSERT_NO_FATAL_FAILURE(printAndConfirmByKeys());
    };

    m_keys = 0;
    ASSERT_NO_FATAL_FAILURE(sellAndConfirm());
    const int defaultSale = m_keys;
    // F12, Enter, Enter make 3; with 1 for the printer's dialog that is 4 against a limit of 6.
    EXPECT_LE(defaultSale + 1, 6) << "the default sale, print dialog included";
    EXPECT_EQ(
        local("SELECT count(*) FROM order_mstr WHERE om_status = 'PRINTED' AND om_adult_count = 1 "
              "AND om_child_count = 0 AND om_nationality = 'Indian'"),
        1);

    // The sale went through the confirmation screen and back, so the booking page is looked up
    // again instead of using the old pointer.
    home = screen<HomePage>();
    ASSERT_NE(home, nullptr);
    expectFocus(shown<VisitorDropdown>("visitorDropdown")->field(), "the next booking form");
    m_keys = 0;
    ASSERT_NO_FATAL_FAILURE(press({ "F2" }));
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return home->booking().visitorTypeText == "Foreigner"; }, kWait));
    ASSERT_NO_FATAL_FAILURE(type("3")); // typed on the counts field: the number of adults
    auto *visitors = shown<VisitorDropdown>("visitorDropdown");
    // The digit opens the panel itself, so the test waits for the panel before it sends Tab;
    // sooner, Tab would move the focus along the form.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return visitors->isPanelOpen() && home->booking().adultsText == "3"; }, kWait));
    ASSERT_NO_FATAL_FAILURE(press({ "Tab" }));
    expectFocus(visitors->childrenEdit(), "Tab from the adults");
    ASSERT_NO_FATAL_FAILURE(type("2"));
    ASSERT_NO_FATAL_FAILURE(press({ "Return" }));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !visitors->isPanelOpen(); }, kWait));
    EXPECT_EQ(home->booking().childrenText, "2");
    expectFocus(visitors->field(), "the panel closed");
    ASSERT_NO_FATAL_FAILURE(sellAndConfirm());
    const int fullSale = m_keys;
    // F2, 3, Tab, 2 and Enter make 5, the sale's own keys 3 more, and the printer's dialog 1: 9
    // against a limit of 12.
    EXPECT_LE(fullSale + 1, 12) << "category, 3 adults and 2 children, print dialog included";
    EXPECT_EQ(
        local("SELECT count(*) FROM order_mstr WHERE om_status = 'PRINTED' AND om_adult_count = 3 "
              "AND om_child_count = 2 AND om_nationality = 'Foreigner'"),
        1);
    std::cout << "[ keys     ] default sale " << defaultSale
              << " (+1 print dialog), category + 3 adults + 2 children " << fullSale
              << " (+1 print dialog)" << std::endl;
}

// 60 tickets: from F12 on, no frame of the confirmation screen draws one label over another.
TEST_F(RealDesktop, SixtyTicketsAreNeverDrawnOverEachOther)
{
    ASSERT_NO_FATAL_FAILURE(signIn(m_service.user, m_service.password));
    HomePage *home = screen<HomePage>();
    ASSERT_NE(home, nullptr);
    auto *visitors = shown<VisitorDropdown>("visitorDropdown");
    ASSERT_NO_FATAL_FAILURE(press({ "F5" }));
    ASSERT_TRUE(QTest::qWaitFor([&] { return visitors->isPanelOpen(); }, kWait));
    ASSERT_NO_FATAL_FAILURE(type("50"));
    ASSERT_NO_FATAL_FAILURE(press({ "Tab" }));
    ASSERT_NO_FATAL_FAILURE(type("10"));
    ASSERT_NO_FATAL_FAILURE(press({ "Return" }));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !visitors->isPanelOpen(); }, kWait));
    ASSERT_EQ(home->booking().adultsText, "50");
    ASSERT_EQ(home->booking().childrenText, "10");

    // Created before F12 is pressed, so that the confirmation screen's very first frame is watched
    // as well.
    LabelFrames frames(window());
    ASSERT_NO_FATAL_FAILURE(press({ "F12" }));
    ASSERT_TRUE(QTest::qWaitFor([&] { return screen<ConfirmPage>() != nullptr; }, kWait));
    const auto cards
        = [&] { return screen<ConfirmPage>()->findChildren<QWidget *>("ticketCard").size(); };
    // 50 adults and 10 children give 60 cards, and the wait lasts until all of them exist, as a
    // late card could be drawn over an earlier one.
    ASSERT_TRUE(QTest::qWaitFor([&] { return cards() == 60; }, kWait)) << cards() << " cards";
    settle();
    QTest::qWait(300);
    EXPECT_GT(frames.frames(), 0);
    // Guards against an empty success: without painted texts there could be no overprint either.
    EXPECT_GE(frames.paintedLabels(), 30) << "the first cards' captions and values were painted";
    const QStringList overprints = frames.overprints();
    EXPECT_TRUE(overprints.isEmpty())
        << overprints.size()
        << " overprints, the first: " << overprints.mid(0, 5).join("; ").toStdString();
    shootScreen("confirm_sixty_tickets");
}

TEST_F(RealDesktop, SignInWithTheServiceStoppedSaysLoginFailed)
{
    // With an outside service there is no ReferenceService in m_own to stop.
    if (m_service.external)
        GTEST_SKIP() << "the service is not ours to stop";
    // Stopped after the window is up, so the failure meets the sign-in request and not the start
    // of the program.
    m_own->stop();
    Login *login = screen<Login>();
    ASSERT_NE(login, nullptr);
    expectFocus(login->userNameField()->lineEdit(), "the sign-in screen");
    ASSERT_NO_FATAL_FAILURE(type(m_service.user));
    ASSERT_NO_FATAL_FAILURE(press({ "Tab" }));
    ASSERT_NO_FATAL_FAILURE(type(m_service.password));
    ASSERT_NO_FATAL_FAILURE(press({ "Return" }));
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return login->messageLabel()->text() == "Login failed. Please try again."; }, kWait))
        << login->messageLabel()->text().toStdString();
    EXPECT_FALSE(login->isBusy());
    // The operator is shown a general message; the reason goes into the activity log, where
    // exactly one row is expected for the one attempt.
    EXPECT_EQ(local("SELECT count(*) FROM activity_log WHERE al_op = 'Online Login' AND al_error "
                    "LIKE 'Connection failed%'"),
              1);
}

TEST_F(RealDesktop, ThePasswordChangeIsTypedWithTab)
{
    // The screen is put on the navigator directly, without signing in first; only the typing and
    // the Tab order are tested, and nothing is submitted.
    auto *reset = new ResetPaswword(m_service.user);
    nav()->replace(reset, routes::resetPassword);
    settle();
    reset->oldPasswordField()->lineEdit()->setFocus();
    ASSERT_NO_FATAL_FAILURE(type("Old@2024"));
    ASSERT_NO_FATAL_FAILURE(press({ "Tab" }));
    ASSERT_NO_FATAL_FAILURE(type("New@20245"));
    ASSERT_NO_FATAL_FAILURE(press({ "Tab" }));
    ASSERT_NO_FATAL_FAILURE(type("New@20245"));
    // Keys arrive in order, so when the last field holds its nine characters the two before it are
    // complete as well.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return reset->confirmPasswordField()->lineEdit()->text().size() == 9; }, kWait));
    EXPECT_EQ(reset->oldPasswordField()->lineEdit()->text(), "Old@2024");
    EXPECT_EQ(reset->newPasswordField()->lineEdit()->text(), "New@20245");
    EXPECT_EQ(reset->confirmPasswordField()->lineEdit()->text(), "New@20245");
}

// An operator with three monuments, charges on the fees: the whole sale from the keyboard.
class BusyWindow : public RealDesktop
{
protected:
    void editServiceData(wire::Json &data) override
    {
        // The arguments run adult, child, LDA, AC, museum, which differs from the order of the
        // JSON keys: 500, 250, 2.5, 10, 0 is an adult fee of 500, a child fee of 250, an LDA
        // charge of 2.5, an AC charge of 10 and no museum charge.
        auto fee = [](const char *nationality, int code, int adult, int child, double lda,
                      double ac, double msm) {
            wire::Json f = wire::Json::object();
            f["nationality"] = nationality;
            f["nationalityCode"] = code;
            f["adultAmount"] = adult;
            f["childAmount"] = child;
            f["additionalCharge"] = ac;
            f["ldaCharge"] = lda;
            f["museumCharge"] = msm;
            f["splCharge"] = 1.0; // recorded, never collected
            f["adaTollTaxCharge"] = 0.0;
            f["chargeMnmtName"] = "";
            f["chargeMnmtRate"] = 0;
            return f;
        };
        auto monument = [](int code, const char *name, wire::Json fees) {
            wire::Json m = wire::Json::object();
            m["code"] = code;
            m["name"] = name;
            m["type"] = "Monument";
            m["fees"] = std::move(fees);
            return m;
        };
        // Done before the two new monuments are added, so that only those already in the data get
        // the museum charge of 5 and the new ones keep their 0.
        for (wire::Json &m : data["monuments"])
            for (wire::Json &f : m["fees"])
                f["museumCharge"] = 5.0;
        data["monuments"].push_back(
            monument(1301, "Stone Gate",
                     wire::Json::array({ fee("Indian", 101, 30, 10, 2.5, 10, 0),
                                         fee("Foreigner", 102, 500, 250, 2.5, 10, 0) })));
        data["monuments"].push_back(monument(
            1302, "River Palace", wire::Json::array({ fee("Indian", 101, 25, 0, 0, 0, 0) })));
        // Monument 1204 is not created here, so it has to be in the service's data already. With
        // three monuments none is chosen at the start, which the keyboard tests need.
        for (wire::Json &account : data["accounts"])
            account["monuments"] = wire::Json::array({ 1204, 1301, 1302 });
    }
};

TEST_F(BusyWindow, AKeyboardOnlySaleKeepsTheFocusOnEachChoice)
{
    ASSERT_NO_FATAL_FAILURE(signIn(m_service.user, m_service.password));
    HomePage *home = screen<HomePage>();
    ASSERT_NE(home, nullptr);
    ASSERT_EQ(home->booking().monumentList().size(), 3);
    auto *monuments = shown<CustomToggleButton>("monumentToggle");
    QPushButton *monumentButton = monuments->button(0);
    expectFocus(monumentButton, "several monuments: the monument first");

    // The list: Space opens it with the keyboard in it, Esc closes it, a letter and Enter choose.
    ASSERT_NO_FATAL_FAILURE(press({ "space" }));
    ASSERT_TRUE(QTest::qWaitFor([&] { return shown<QWidget>("dropDownPanel") != nullptr; }, kWait));
    expectFocus(shown<QWidget>("dropDownPanel")->findChild<QListWidget *>(), "the list opened");
    ASSERT_NO_FATAL_FAILURE(press({ "Escape" }));
    ASSERT_TRUE(QTest::qWaitFor([&] { return shown<QWidget>("dropDownPanel") == nullptr; }, kWait));
    expectFocus(monumentButton, "Esc on the list");
    // The s jumps to the entry beginning with it, "Stone Gate".
    ASSERT_NO_FATAL_FAILURE(press({ "space", "s", "Return" }));
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return home->booking().monumentText == "Stone Gate"; }, kWait));
    auto *visitors = shown<VisitorDropdown>("visitorDropdown");
    expectFocus(visitors->field(), "a monument chosen: on to the counts");
    // A choice moves the focus on to the counts, so each further try has to walk back to the
    // monument button first.
    ASSERT_NO_FATAL_FAILURE(tabTo(monumentButton, 20, "shift+Tab"));
    // The list opens on the entry chosen before: Down from "Stone Gate" reaches "River Palace",
    // and Up in the next round goes back. KP_Enter, the keypad's key, has to choose just as Return
    // does.
    ASSERT_NO_FATAL_FAILURE(press({ "space", "Down", "KP_Enter" }));
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return home->booking().monumentText == "River Palace"; }, kWait));
    ASSERT_NO_FATAL_FAILURE(tabTo(monumentButton, 20, "shift+Tab"));
    ASSERT_NO_FATAL_FAILURE(press({ "space", "Up", "space" }));
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return home->booking().monumentText == "Stone Gate"; }, kWait));
    expectFocus(visitors->field(), "Space on the list");

    // A category chosen with Space keeps the keyboard on it.
    auto *types = shown<CustomToggleButton>("visitorTypeToggle");
    ASSERT_NO_FATAL_FAILURE(tabTo(types->button(1)));
    ASSERT_NO_FATAL_FAILURE(press({ "space" }));
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return home->booking().visitorTypeText == "Foreigner"; }, kWait));
    settle();
    expectFocus(types->button(1), "a category chosen");

    // The panel: it takes the keyboard, Tab goes round it, Esc closes it, Enter applies.
    ASSERT_NO_FATAL_FAILURE(tabTo(visitors->field()));
    ASSERT_NO_FATAL_FAILURE(press({ "Return" }));
    ASSERT_TRUE(QTest::qWaitFor([&] { return visitors->isPanelOpen(); }, kWait));
    expectFocus(visitors->adultsEdit(), "the panel opened");
    ASSERT_NO_FATAL_FAILURE(press({ "Tab" }));
    expectFocus(visitors->childrenEdit(), "Tab in the panel");
    ASSERT_NO_FATAL_FAILURE(press({ "Tab" }));
    expectFocus(shown<QPushButton>("visitorApply"), "Tab to Apply");
    ASSERT_NO_FATAL_FAILURE(press({ "Tab" }));
    expectFocus(visitors->adultsEdit(), "Tab stays in the panel");
    ASSERT_NO_FATAL_FAILURE(press({ "Escape" }));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !visitors->isPanelOpen(); }, kWait));
    expectFocus(visitors->field(), "Esc on the panel");
    // On the closed field a digit opens the panel and becomes the number of adults.
    ASSERT_NO_FATAL_FAILURE(type("3"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return visitors->isPanelOpen(); }, kWait));
    // Tab goes to the children at 0, and two Ups make 2.
    ASSERT_NO_FATAL_FAILURE(press({ "Tab", "Up", "Up", "Return" }));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !visitors->isPanelOpen(); }, kWait));
    EXPECT_EQ(home->booking().adultsText, "3");
    EXPECT_EQ(home->booking().childrenText, "2");
    expectFocus(visitors->field(), "Enter in the panel");

    // 3 x 500 + 2 x 250, LDA 5 x 2.5, AC 3 x 10; the special charge is not collected.
    auto *total = shown<QLabel>("totalAmount");
    ASSERT_NE(total, nullptr);
    // 1500 + 500 for the visitors, 12.5 for LDA on all five and 30 for AC on the three adults make
    // 2042.5. Collecting the special charge of 1.0 would show up as a higher total.
    EXPECT_EQ(total->text(), "₹2042.5");
    shootScreen("busy_home_charges");

    // Enter presses the focused "Proceed", then "Print All", then "Confirm Tickets".
    ASSERT_NO_FATAL_FAILURE(tabTo(shown<QPushButton>("proceedButton")));
    ASSERT_NO_FATAL_FAILURE(press({ "Return" }));
    ASSERT_TRUE(QTest::qWaitFor([&] { return screen<ConfirmPage>() != nullptr; }, kWait));
    expectFocus(shown<QPushButton>("printAllButton"), "the confirmation screen");
    shootScreen("busy_confirm_charges");
    ASSERT_NO_FATAL_FAILURE(press({ "Return" }));
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return shown<QPushButton>("confirmTicketsButton") != nullptr; }, kWait));
    ASSERT_NO_FATAL_FAILURE(press({ "Return" }));
    ASSERT_TRUE(QTest::qWaitFor([&] { return screen<HomePage>() != nullptr; }, kWait));
    // 2042.5 has an exact binary form, so comparing the stored amount with = is reliable here.
    EXPECT_EQ(
        local("SELECT count(*) FROM order_mstr WHERE om_status = 'PRINTED' AND om_amount = 2042.5 "
              "AND om_nationality = 'Foreigner' AND om_adult_count = 3 AND om_child_count = 2"),
        1);
}

// Three monuments, the keyboard alone, keys counted: until a monument is chosen F12 and a digit
// open the list, a choice goes on to the counts, and after each dialog, sync and prompt the next
// sale's keys land on the booking form. A real printer's dialog adds one Enter to each sale; the
// test prints to a file.
TEST_F(BusyWindow, TheKeysFollowAnOperatorWithSeveralMonuments)
{
    ASSERT_NO_FATAL_FAILURE(signIn(m_service.user, m_service.password));
    HomePage *home = screen<HomePage>();
    ASSERT_NE(home, nullptr);
    // Looked up again on each call and not kept, because the booking page may be a new one after a
    // sale.
    const auto monumentButton
        = [&] { return shown<CustomToggleButton>("monumentToggle")->button(0); };
    const auto visitorsField = [&] { return shown<VisitorDropdown>("visitorDropdown")->field(); };
    const auto listShown = [&] { return shown<QWidget>("dropDownPanel") != nullptr; };
    expectFocus(monumentButton(), "a fresh booking form");

    // A count typed before the monument, and F12, open the list; Esc closes it unchanged.
    for (const char *key : { "3", "F12" }) {
        // "3" would be a number of adults and F12 a sale if a monument were chosen; without one
        // neither is taken, and both lead to the list.
        ASSERT_NO_FATAL_FAILURE(press({ key }));
        ASSERT_TRUE(QTest::qWaitFor(listShown, kWait)) << key;
        ASSERT_NO_FATAL_FAILURE(press({ "Escape" }));
        ASSERT_TRUE(QTest::qWaitFor([&] { return !listShown(); }, kWait)) << key;
        EXPECT_TRUE(home->booking().monumentText.isEmpty()) << key;
        expectFocus(monumentButton(), key);
    }

    const auto printAndConfirm = [&] {
        ASSERT_NO_FATAL_FAILURE(printAndConfirmByKeys());
        // `home` is captured by reference, so the lines after a sale read the page that is up now.
        home = screen<HomePage>();
    };

    // The second monument, another category, 3 adults and 2 children.
    m_keys = 0;
    ASSERT_NO_FATAL_FAILURE(press({ "F12" }));
    ASSERT_TRUE(QTest::qWaitFor(listShown, kWait));
    // The list opens with its first entry current, so one Down reaches the second, "Stone Gate".
    ASSERT_NO_FATAL_FAILURE(press({ "Down", "Return" }));
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return home->booking().monumentText == "Stone Gate"; }, kWait));
    expectFocus(visitorsField(), "a monument chosen");
    ASSERT_NO_FATAL_FAILURE(press({ "F2" }));
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return home->booking().visitorTypeText == "Foreigner"; }, kWait));
    ASSERT_NO_FATAL_FAILURE(type("3"));
    ASSERT_NO_FATAL_FAILURE(press({ "Tab" }));
    ASSERT_NO_FATAL_FAILURE(type("2"));
    ASSERT_NO_FATAL_FAILURE(press({ "Return", "F12" }));
    ASSERT_NO_FATAL_FAILURE(printAndConfirm());
    const int otherSale = m_keys;
    // F12, Down, Enter, F2, 3, Tab, 2, Enter, F12, Enter, Enter are 11; with the printer's dialog
    // 12, exactly the limit, so one more key anywhere fails the test.
    EXPECT_LE(otherSale + 1, 12) << "another monument and category, 3 + 2, print dialog included";
    EXPECT_EQ(local("SELECT count(*) FROM order_mstr WHERE om_status = 'PRINTED' "
                    "AND om_mnmt_code = '1301' AND om_nationality = 'Foreigner' "
                    "AND om_adult_count = 3 AND om_child_count = 2"),
              1);

    // One adult at the first monument.
    expectFocus(monumentButton(), "the next booking form");
    m_keys = 0;
    ASSERT_NO_FATAL_FAILURE(press({ "F12" }));
    ASSERT_TRUE(QTest::qWaitFor(listShown, kWait));
    ASSERT_NO_FATAL_FAILURE(press({ "Return" }));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !home->booking().monumentText.isEmpty(); }, kWait));
    ASSERT_EQ(home->booking().monumentText, home->booking().monumentList().first().monumentName);
    const QString first = home->booking().monumentList().first().monumentCode;
    expectFocus(visitorsField(), "the first monument chosen");
    ASSERT_NO_FATAL_FAILURE(press({ "F12" }));
    ASSERT_NO_FATAL_FAILURE(printAndConfirm());
    const int defaultSale = m_keys;
    // F12, Enter, F12, Enter, Enter are 5, and the printer's dialog makes 6, again exactly the
    // limit.
    EXPECT_LE(defaultSale + 1, 6) << "one adult at the first monument, print dialog included";
    EXPECT_EQ(local("SELECT count(*) FROM order_mstr WHERE om_status = 'PRINTED' "
                    "AND om_mnmt_code = '"
                    + first + "' AND om_adult_count = 1 AND om_child_count = 0"),
              1);
    std::cout << "[ keys     ] three monuments: another monument + category + 3 + 2 " << otherSale
              << " (+1 print dialog), one adult at the first " << defaultSale
              << " (+1 print dialog)" << std::endl;

    // After a sync from the profile menu, the reconciliation closed, and the sign-in's sync
    // prompt, the keyboard is on the form: the next sale's first key opens the monuments.
    const auto nextKeysSell = [&](const char *step) {
        home = screen<HomePage>();
        ASSERT_NE(home, nullptr) << step;
        expectFocus(monumentButton(), step);
        ASSERT_NO_FATAL_FAILURE(press({ "F12" }));
        ASSERT_TRUE(QTest::qWaitFor(listShown, kWait)) << step;
        ASSERT_NO_FATAL_FAILURE(press({ "Escape" }));
        ASSERT_TRUE(QTest::qWaitFor([&] { return !listShown(); }, kWait)) << step;
    };
    // Expects a sync to be running or finished. Waiting until the dialog is gone matters, because
    // the checks that follow look for the focus on the form below.
    const auto okaySync = [&] {
        ASSERT_TRUE(
            QTest::qWaitFor([&] { return shown<QPushButton>("syncOkay") != nullptr; }, kWait));
        expectFocus(shown<QPushButton>("syncOkay"), "the sync's outcome");
        ASSERT_NO_FATAL_FAILURE(press({ "Return" }));
        ASSERT_TRUE(
            QTest::qWaitFor([&] { return shown<QWidget>("syncSuccess") == nullptr; }, kWait));
    };
    ASSERT_NO_FATAL_FAILURE(profileMenu("Sync with Server"));
    ASSERT_NO_FATAL_FAILURE(okaySync());
    ASSERT_NO_FATAL_FAILURE(nextKeysSell("after a sync"));

    ASSERT_NO_FATAL_FAILURE(profileMenu("Logout"));
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return shown<QPushButton>("logoutClose") != nullptr; }, kWait));
    click(shown<QPushButton>("logoutClose"));
    ASSERT_NO_FATAL_FAILURE(nextKeysSell("after the reconciliation"));

    // A sale left to upload, then a sign-in that asks the service: the prompt.
    ASSERT_NO_FATAL_FAILURE(book(1, 0));
    ASSERT_NO_FATAL_FAILURE(printAll());
    click(shown<QPushButton>("confirmTicketsButton"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return screen<HomePage>() != nullptr; }, kWait));
    ASSERT_NO_FATAL_FAILURE(logout("Force Logout"));
    ASSERT_NO_FATAL_FAILURE(signIn(m_service.user, m_service.password));
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return shown<QPushButton>("syncPromptButton") != nullptr; }, kWait));
    expectFocus(shown<QPushButton>("syncPromptButton"), "the sync prompt");
    ASSERT_NO_FATAL_FAILURE(press({ "Return" }));
    ASSERT_NO_FATAL_FAILURE(okaySync());
    ASSERT_NO_FATAL_FAILURE(nextKeysSell("after the sign-in's sync prompt"));
}

// With charges on the fees, the booking and confirmation screens wide, compact and at 1000x700.
TEST_F(BusyWindow, ChargesOnTheScreensWideAndCompact)
{
    ASSERT_NO_FATAL_FAILURE(signIn(m_service.user, m_service.password));
    HomePage *home = screen<HomePage>();
    ASSERT_NE(home, nullptr);
    home->chooseMonument("Stone Gate");
    home->onVisitorTypeChangeHandler("Indian");
    settle();
    // The museum charge is 0 at this monument, and the special charge of 1.0 is left out: 43.5
    // would mean that it was collected.
    EXPECT_EQ(shown<QLabel>("totalAmount")->text(), "₹42.5") << "30, LDA 2.5 and AC 10";

    ASSERT_NO_FATAL_FAILURE(resizeWindow(1000, 700));
    shootScreen("busy_home_1000x700");
    click(shown<QPushButton>("proceedButton"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return screen<ConfirmPage>() != nullptr; }, kWait));
    settle();
    shootScreen("busy_confirm_1000x700");
    ConfirmPage *confirm = screen<ConfirmPage>();
    auto *card = confirm->findChild<QWidget *>("confirmCard");
    auto *print = shown<QPushButton>("printAllButton");
    ASSERT_NE(card, nullptr);
    // Both rectangles are mapped to the window, so that they can be compared wherever the two
    // widgets sit in the tree.
    const QRect cardArea(card->mapTo(m_app.get(), QPoint(0, 0)), card->size());
    const QRect printArea(print->mapTo(m_app.get(), QPoint(0, 0)), print->size());
    EXPECT_FALSE(cardArea.intersects(printArea)) << "the buttons stand below the card";
    EXPECT_TRUE(m_app->rect().contains(printArea)) << "the buttons are inside the window";
    for (TicketCard *ticket : confirm->findChildren<TicketCard *>()) {
        const QRect qrArea(ticket->mapTo(card, ticket->qrRect().topLeft()),
                           ticket->qrRect().size());
        // bottom() is the last row inside the rectangle, so it has to be less than the height: in
        // a card 300 high, a code 100 high at 200 ends on row 299 and fits.
        EXPECT_TRUE(qrArea.bottom() < card->height()) << "a QR code cut by the card's edge";
    }

    ASSERT_NO_FATAL_FAILURE(resizeWindow(760, 700));
    shootScreen("busy_confirm_compact");
}

} // namespace
