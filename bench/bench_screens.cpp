// The screens as the operator waits for them, in the program's own frame (MyApp, with the
// application's theme and style sheet), offscreen at the size of a maximised 1366x768 window:
// - "Proceed" to the confirmation screen painted, for 1, 10 and 60 visitors;
// - an offline sign-in, from "Login" pressed to the booking screen painted, and the longest the
//   window stood still meanwhile;
// - a soak of 2,000 sales (Proceed, Print All, Confirm Tickets), with the longest stall of the
//   event loop, the memory and the first against the last sales' times;
// - memory over 500 sales in a bare window, as before: growth per sale after a warm-up.

#include "benchSupport.h"
#include "myApp.h"
#include "platform/paths.h"
#include "screen/confirm_page.h"
#include "screen/home_page.h"
#include "screen/login.h"
#include "screen/routes.h"
#include "services/databaseServices.h"
#include "services/printBackend.h"
#include "services/settings.h"
#include "support/referenceService.h"
#include "support/testEnv.h"
#include "testing/fakeConnectivity.h"
#include "testing/storeRows.h"
#include "testing/unsignedJwt.h"
#include "widgets/customNoOfVisitorSelection.h"
#include "widgets/customtextfeild.h"
#include "widgets/navigator.h"

#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <benchmark/benchmark.h>

namespace {

// Growth is averaged over the sales after this one, 500 - 50 = 450, so what the first sales load
// once and keep is not counted as growth.
constexpr int kWarmUp = 50;
constexpr int kSales = 500;

// One operator with one monument and its fees, signed in for the next eight hours.
SessionValues seedOperator()
{
    DatabaseService &db = DatabaseService::instance();
    store_rows::addMonument({});
    store_rows::addFee(
        { .ldaCharge = 2.0, .museumCharge = 5.0, .acCharge = 10.0, .splCharge = 1.0 });
    const QString digest = db.insertUserData(
        "1", "Agra", "C01", "refresh",
        unsignedJwt(QDateTime::currentSecsSinceEpoch() + 8 * 3600, QStringLiteral("op1")), 0, "op1",
        "secret", "OPERATOR");
    return { "1", "Agra", "op1", digest, "C01" };
}

// The time from a start to the first paint of a screen (or of anything inside it).
class PaintWatch : public QObject
{
public:
    PaintWatch() { qApp->installEventFilter(this); }
    ~PaintWatch() override { qApp->removeEventFilter(this); }
    // Runs events until `screen()` returns a screen that has been painted; its time in ms.
    double waitPainted(const std::function<QWidget *()> &screen, const QElapsedTimer &since,
                       int limitMs = 60000)
    {
        m_screen = nullptr;
        m_paintedAt = -1;
        // Set before the first events run: the screen may be made and painted in one pass of them.
        m_since = &since;
        m_find = &screen;
        double ms = -1;
        while (since.elapsed() < limitMs) {
            if (!m_screen)
                m_screen = screen();
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            if (m_screen && m_paintedAt >= 0) {
                ms = double(m_paintedAt) / 1e6;
                break;
            }
        }
        m_since = nullptr;
        m_find = nullptr;
        return ms;
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Paint && m_paintedAt < 0 && m_since) {
            if (!m_screen)
                m_screen = (*m_find)();
            auto *w = qobject_cast<QWidget *>(watched);
            if (w && m_screen && (w == m_screen || m_screen->isAncestorOf(w)))
                m_paintedAt = m_since->nsecsElapsed();
        }
        return false;
    }

private:
    QPointer<QWidget> m_screen;
    const QElapsedTimer *m_since = nullptr;
    const std::function<QWidget *()> *m_find = nullptr;
    qint64 m_paintedAt = -1;
};

// The program's frame maximised on a 1366x768 screen, showing `first`.
std::unique_ptr<MyApp> openFrame(QWidget *first)
{
    auto app = std::make_unique<MyApp>(first);
    app->resize(1366, 705);
    app->show();
    bench::settleEvents();
    return app;
}

template <typename T> T *current(MyApp &app)
{
    return qobject_cast<T *>(app.findChild<Navigator *>()->currentScreen());
}

// The booking screen's counts, typed into its visitor panel and applied.
void setCounts(HomePage *home, int adults, int children)
{
    auto *visitors = home->findChild<VisitorDropdown *>(QStringLiteral("visitorDropdown"));
    visitors->openPanel();
    visitors->adultsEdit()->selectAll();
    QTest::keyClicks(visitors->adultsEdit(), QString::number(adults));
    visitors->childrenEdit()->selectAll();
    QTest::keyClicks(visitors->childrenEdit(), QString::number(children));
    visitors->apply();
    bench::settleEvents();
}

void registerHome()
{
    Navigator::registerScreen(routes::home, [](const SessionValues &s, bool online) -> QWidget * {
        return new HomePage(s, online);
    });
}

// The booking screen of `app` filled in for `visitors` (one in six a child), up to "Proceed"; null
// (the benchmark told why) when there is no booking screen.
HomePage *bookVisitors(MyApp &app, int visitors, benchmark::State &state)
{
    auto *home = current<HomePage>(app);
    if (!home) {
        state.SkipWithError("no booking screen");
        return nullptr;
    }
    const int children = visitors / 6;
    home->chooseMonument(QStringLiteral("Red Fort"));
    setCounts(home, visitors - children, children);
    return home;
}

// What a benchmark of the booking screens installs for its run: a network that is up, the booking
// screen's builder and, given a file name, a printer writing PDF files; all taken back at its end.
struct BookingScreens
{
    explicit BookingScreens(const QString &pdf = {})
    {
        Connectivity::install(&net);
        registerHome();
        if (!pdf.isEmpty()) {
            printer = std::make_unique<PdfFilePrintBackend>(bench::workDir().filePath(pdf));
            PrintBackend::install(printer.get());
        }
    }
    ~BookingScreens()
    {
        if (printer)
            PrintBackend::install(nullptr);
        Navigator::registerScreen(routes::home, {});
        Connectivity::install(nullptr);
    }
    BookingScreens(const BookingScreens &) = delete;
    BookingScreens &operator=(const BookingScreens &) = delete;

    FakeConnectivity net;
    std::unique_ptr<PdfFilePrintBackend> printer;
};

// "Proceed" to the confirmation screen painted, in the program's frame; each sale is then left
// through "Cancel Ticket" (not timed).
void BM_proceedToConfirmationPainted(benchmark::State &state)
{
    const BookingScreens installed;
    static const SessionValues session = seedOperator();
    const int visitors = int(state.range(0));
    std::unique_ptr<MyApp> app = openFrame(new HomePage(session, false));
    PaintWatch watch;
    double longest = 0;
    for (auto _ : state) {
        HomePage *home = bookVisitors(*app, visitors, state);
        if (!home)
            break;
        QElapsedTimer since;
        since.start();
        QTest::mouseClick(home->findChild<QPushButton *>(QStringLiteral("proceedButton")),
                          Qt::LeftButton);
        const double ms
            = watch.waitPainted([&]() -> QWidget * { return current<ConfirmPage>(*app); }, since);
        if (ms < 0) {
            state.SkipWithError("the confirmation screen was not painted");
            break;
        }
        state.SetIterationTime(ms / 1000.0);
        longest = std::max(longest, ms);
        bench::settleEvents();
        QTest::mouseClick(current<ConfirmPage>(*app)->findChild<QPushButton *>(
                              QStringLiteral("cancelTicketButton")),
                          Qt::LeftButton);
        bench::settleEvents();
    }
    state.counters["longest_ms"] = longest;
    app.reset();
    bench::settleEvents();
}

// Runs events until `done` holds; false after the limit.
bool waitFor(const std::function<bool()> &done, int limitMs = 30000)
{
    QElapsedTimer since;
    since.start();
    while (!done()) {
        if (since.elapsed() > limitMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}

// The last change of the layout of the confirmation screen (or of anything inside it): a widget
// moved, resized, shown or hidden.
class SettleWatch : public QObject
{
public:
    explicit SettleWatch(const QElapsedTimer &since)
        : m_since(since)
    {
        qApp->installEventFilter(this);
    }
    ~SettleWatch() override { qApp->removeEventFilter(this); }
    // ms from the start to the last change seen (-1: none yet).
    double lastChangeMs() const { return m_lastNs < 0 ? -1 : double(m_lastNs) / 1e6; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        const QEvent::Type type = event->type();
        if (type != QEvent::Move && type != QEvent::Resize && type != QEvent::Show
            && type != QEvent::Hide)
            return false;
        for (auto *w = qobject_cast<QWidget *>(watched); w; w = w->parentWidget())
            if (qobject_cast<ConfirmPage *>(w)) {
                m_lastNs = m_since.nsecsElapsed();
                break;
            }
        return false;
    }

private:
    const QElapsedTimer &m_since;
    qint64 m_lastNs = -1;
};

// Runs events for `quietMs` after `done` first holds.
bool waitThenQuiet(const std::function<bool()> &done, int quietMs)
{
    QElapsedTimer since;
    since.start();
    while (!done()) {
        if (since.elapsed() > 30000)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    since.restart();
    while (since.elapsed() < quietMs)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    return true;
}

int ticketCards(QWidget *screen)
{
    return screen ? int(screen->findChildren<QWidget *>(QStringLiteral("ticketCard")).size()) : 0;
}

// "Proceed" to the confirmation screen settled: the last change of its layout (every card built
// and in its place), not its first paint. Left through "Cancel Ticket" (not timed).
void BM_proceedToConfirmationSettled(benchmark::State &state)
{
    const BookingScreens installed;
    static const SessionValues session = seedOperator();
    const int visitors = int(state.range(0));
    std::unique_ptr<MyApp> app = openFrame(new HomePage(session, false));
    double longest = 0;
    for (auto _ : state) {
        HomePage *home = bookVisitors(*app, visitors, state);
        if (!home)
            break;
        QElapsedTimer since;
        since.start();
        SettleWatch settle(since);
        QTest::mouseClick(home->findChild<QPushButton *>(QStringLiteral("proceedButton")),
                          Qt::LeftButton);
        const bool built = waitThenQuiet(
            [&] { return ticketCards(current<ConfirmPage>(*app)) == visitors; }, 200);
        const double ms = settle.lastChangeMs();
        if (!built || ms < 0) {
            state.SkipWithError("the confirmation screen did not settle");
            break;
        }
        state.SetIterationTime(ms / 1000.0);
        longest = std::max(longest, ms);
        QTest::mouseClick(current<ConfirmPage>(*app)->findChild<QPushButton *>(
                              QStringLiteral("cancelTicketButton")),
                          Qt::LeftButton);
        bench::settleEvents();
    }
    state.counters["longest_ms"] = longest;
    app.reset();
    bench::settleEvents();
}

// "Print All" on a confirmation screen of 1, 10 or 60 tickets, printed to a PDF file: the longest
// the window could not answer from the click to the confirmation dialog (a 10 ms timer's longest
// gap), and the time from the click to the dialog painted. Each sale is then confirmed.
void BM_printAllHoldsTheWindow(benchmark::State &state)
{
    const BookingScreens installed(QStringLiteral("print.pdf"));
    static const SessionValues session = seedOperator();
    const int visitors = int(state.range(0));
    std::unique_ptr<MyApp> app = openFrame(new HomePage(session, false));
    PaintWatch watch;
    double longestGap = 0;
    std::vector<double> gaps;
    for (auto _ : state) {
        HomePage *home = bookVisitors(*app, visitors, state);
        if (!home)
            break;
        QTest::mouseClick(home->findChild<QPushButton *>(QStringLiteral("proceedButton")),
                          Qt::LeftButton);
        if (!waitThenQuiet([&] { return ticketCards(current<ConfirmPage>(*app)) == visitors; },
                           100)) {
            state.SkipWithError("no confirmation screen");
            break;
        }
        double paintedMs = -1;
        const bench::StallReport stalls = bench::measureStalls([&]() -> QCoro::Task<void> {
            QElapsedTimer since;
            since.start();
            QTest::mouseClick(current<ConfirmPage>(*app)->findChild<QPushButton *>(
                                  QStringLiteral("printAllButton")),
                              Qt::LeftButton);
            paintedMs = watch.waitPainted(
                [&]() -> QWidget * {
                    auto *dialog
                        = app->findChild<QWidget *>(QStringLiteral("ticketConfirmationPanel"));
                    return dialog && dialog->isVisible() ? dialog : nullptr;
                },
                since);
            co_return;
        });
        if (paintedMs < 0) {
            state.SkipWithError("the confirmation dialog was not painted");
            break;
        }
        state.SetIterationTime(paintedMs / 1000.0);
        gaps.push_back(stalls.longestGapMs);
        longestGap = std::max(longestGap, stalls.longestGapMs);
        QTest::mouseClick(app->findChild<QPushButton *>(QStringLiteral("confirmTicketsButton")),
                          Qt::LeftButton);
        // The booking screen, cleared for the next sale.
        if (!waitFor([&] { return current<HomePage>(*app) != nullptr; })) {
            state.SkipWithError("no fresh booking screen");
            break;
        }
        bench::settleEvents();
    }
    std::sort(gaps.begin(), gaps.end());
    state.counters["hold_median_ms"] = gaps.empty() ? 0.0 : gaps[gaps.size() / 2];
    state.counters["hold_longest_ms"] = longestGap;
    app.reset();
    bench::settleEvents();
}

// An offline sign-in in the program's frame: "Login" pressed to the booking screen painted,
// with the longest stall of the event loop in between (the password check among it).
void BM_offlineSignInToBookingPainted(benchmark::State &state)
{
    FakeConnectivity net;
    net.set(false);
    Connectivity::install(&net);
    static const SessionValues session = seedOperator();
    registerHome();
    Navigator::registerScreen(routes::login,
                              [](const SessionValues &, bool) -> QWidget * { return new Login; });
    double longestGap = 0;
    for (auto _ : state) {
        std::unique_ptr<MyApp> app = openFrame(new Login);
        Login *login = current<Login>(*app);
        login->userNameField()->lineEdit()->setText(QStringLiteral("op1"));
        login->passwordField()->lineEdit()->setText(QStringLiteral("secret"));
        PaintWatch watch;
        QElapsedTimer since;
        double painted = -1;
        const bench::StallReport stalls = bench::measureStalls([&]() -> QCoro::Task<void> {
            since.start();
            QTest::mouseClick(login->loginButton(), Qt::LeftButton);
            painted
                = watch.waitPainted([&]() -> QWidget * { return current<HomePage>(*app); }, since);
            co_return;
        });
        if (painted < 0) {
            state.SkipWithError("the booking screen was not painted");
            break;
        }
        state.SetIterationTime(painted / 1000.0);
        longestGap = std::max(longestGap, stalls.longestGapMs);
        app.reset();
        bench::settleEvents();
    }
    state.counters["longest_gap_ms"] = longestGap;
    Navigator::registerScreen(routes::home, {});
    Navigator::registerScreen(routes::login, {});
    Connectivity::install(nullptr);
}

// Milliseconds between a moment and an activity-log row's time.
double msSince(const QDateTime &start, const QString &rowTime)
{
    const QDateTime at
        = QDateTime::fromString(rowTime.left(23), QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"));
    return at.isValid() ? double(start.msecsTo(at)) : -1;
}

// An online sign-in against the reference service on 127.0.0.1 (digests at a real service's
// cost on both sides), from "Login" pressed to the booking screen painted. The activity log's rows
// break the time down: the sign-in call answered, the master data answered and stored.
void BM_onlineSignInToBookingPainted(benchmark::State &state)
{
    ReferenceService service;
    service.cheapDigests = false;
    if (!service.start({ { "meera", "Meera@2024" } })) {
        state.SkipWithError(service.error().toStdString().c_str());
        return;
    }
    const Settings before = Settings::current();
    service.installCounterSettings();
    Settings settings = Settings::current();
    settings.passwordHashCost = Settings::PasswordHashCost::Interactive;
    Settings::install(settings);
    FakeConnectivity net;
    Connectivity::install(&net);
    registerHome();
    Navigator::registerScreen(routes::login,
                              [](const SessionValues &, bool) -> QWidget * { return new Login; });
    double longestGap = 0, loginReply = 0, masterReply = 0, painted = 0, first = 0;
    int n = 0;
    for (auto _ : state) {
        // Every sign-in is a first one, made against the service: a stored account with a valid
        // token is checked on the counter instead (BM_offlineSignInToBookingPainted's path).
        DatabaseService::instance().exec(
            QStringLiteral("DELETE FROM user_auth WHERE ua_user_name = ?"),
            { QStringLiteral("meera") });
        std::unique_ptr<MyApp> app = openFrame(new Login);
        Login *login = current<Login>(*app);
        login->userNameField()->lineEdit()->setText(QStringLiteral("meera"));
        login->passwordField()->lineEdit()->setText(QStringLiteral("Meera@2024"));
        // The second or so an operator takes to type them, with the window's events running.
        QElapsedTimer typing;
        typing.start();
        while (typing.elapsed() < 1000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        const qint64 lastRow = DatabaseService::instance()
                                   .firstRow("SELECT max(rowid) AS id FROM activity_log")
                                   ->value("id")
                                   .toLongLong();
        PaintWatch watch;
        QElapsedTimer since;
        QDateTime startedAt;
        double ms = -1;
        const bench::StallReport stalls = bench::measureStalls([&]() -> QCoro::Task<void> {
            startedAt = QDateTime::currentDateTime();
            since.start();
            QTest::mouseClick(login->loginButton(), Qt::LeftButton);
            ms = watch.waitPainted([&]() -> QWidget * { return current<HomePage>(*app); }, since);
            co_return;
        });
        if (ms < 0) {
            state.SkipWithError("the booking screen was not painted");
            break;
        }
        state.SetIterationTime(ms / 1000.0);
        longestGap = std::max(longestGap, stalls.longestGapMs);
        double loginAt = -1, masterAt = -1;
        for (const QVariantMap &row : DatabaseService::instance().rows(
                 "SELECT al_op, al_type, al_when FROM activity_log WHERE rowid > ? ORDER BY rowid",
                 { lastRow })) {
            const QString op
                = row.value("al_op").toString() + ' ' + row.value("al_type").toString();
            const double at = msSince(startedAt, row.value("al_when").toString());
            if (n == 0)
                fprintf(stderr, "  %8.1f ms  %s\n", at, qPrintable(op));
            if (loginAt < 0 && op.startsWith(QStringLiteral("Login ")))
                loginAt = at;
            if (masterAt < 0 && op.startsWith(QStringLiteral("Fetching Master Data ")))
                masterAt = at;
        }
        if (loginAt < 0 || masterAt < 0) {
            state.SkipWithError("the sign-in's rows are not in the activity log");
            break;
        }
        loginReply += loginAt;
        masterReply += masterAt;
        painted += ms;
        if (n == 0)
            first = ms;
        ++n;
        app.reset();
        bench::settleEvents();
    }
    if (n) {
        state.counters["login_answered_ms"] = loginReply / n;
        state.counters["masterdata_answered_ms"] = masterReply / n;
        state.counters["painted_ms"] = painted / n;
        state.counters["first_painted_ms"] = first;
    }
    state.counters["longest_gap_ms"] = longestGap;
    Navigator::registerScreen(routes::home, {});
    Navigator::registerScreen(routes::login, {});
    Connectivity::install(nullptr);
    Settings::install(before);
}

// A day at a busy window: 2,000 sales through the screens in the program's frame, each of 2
// adults and 1 child, printed (to a PDF file) and confirmed. The longest stall of the event loop
// over the whole run, the memory, and the first 50 sales' mean time against the last 50's.
void BM_soakOfSales(benchmark::State &state)
{
    const BookingScreens installed(QStringLiteral("soak.pdf"));
    static const SessionValues session = seedOperator();
    const int sales = int(state.range(0));
    std::vector<double> saleMs;
    double rssStart = 0, rssEnd = 0, longestGap = 0;
    // The longest each step held the event loop before it returned (the events it starts run
    // after it): the operator's choices typed in, "Proceed", "Print All", "Confirm Tickets".
    double stepMs[4] = {};
    for (auto _ : state) {
        std::unique_ptr<MyApp> app = openFrame(new HomePage(session, false));
        rssStart = bench::statusMegabytes("VmRSS:");
        std::string failure;
        const bench::StallReport stalls = bench::measureStalls([&]() -> QCoro::Task<void> {
            for (int sale = 0; sale < sales && failure.empty(); ++sale) {
                auto *home = current<HomePage>(*app);
                QElapsedTimer step;
                step.start();
                home->chooseMonument(QStringLiteral("Red Fort"));
                setCounts(home, 2, 1);
                stepMs[0] = std::max(stepMs[0], double(step.nsecsElapsed()) / 1e6);
                QElapsedTimer took;
                took.start();
                step.restart();
                QTest::mouseClick(home->findChild<QPushButton *>(QStringLiteral("proceedButton")),
                                  Qt::LeftButton);
                stepMs[1] = std::max(stepMs[1], double(step.nsecsElapsed()) / 1e6);
                if (!waitFor([&] { return current<ConfirmPage>(*app) != nullptr; })) {
                    failure = "no confirmation screen";
                    break;
                }
                step.restart();
                QTest::mouseClick(current<ConfirmPage>(*app)->findChild<QPushButton *>(
                                      QStringLiteral("printAllButton")),
                                  Qt::LeftButton);
                stepMs[2] = std::max(stepMs[2], double(step.nsecsElapsed()) / 1e6);
                QPushButton *confirm = nullptr;
                if (!waitFor([&] {
                        confirm
                            = app->findChild<QPushButton *>(QStringLiteral("confirmTicketsButton"));
                        return confirm && confirm->isVisible();
                    })) {
                    failure = "no confirmation dialog";
                    break;
                }
                step.restart();
                QTest::mouseClick(confirm, Qt::LeftButton);
                stepMs[3] = std::max(stepMs[3], double(step.nsecsElapsed()) / 1e6);
                // The booking screen again, cleared for the next sale.
                if (!waitFor([&] { return current<HomePage>(*app) != nullptr; })) {
                    failure = "no fresh booking screen";
                    break;
                }
                saleMs.push_back(double(took.nsecsElapsed()) / 1e6);
            }
            co_return;
        });
        if (!failure.empty()) {
            state.SkipWithError(failure.c_str());
            break;
        }
        rssEnd = bench::statusMegabytes("VmRSS:");
        longestGap = stalls.longestGapMs;
        app.reset();
        bench::settleEvents();
    }
    const auto mean = [&](size_t from, size_t to) {
        double sum = 0;
        for (size_t i = from; i < to; ++i)
            sum += saleMs[i];
        return to > from ? sum / double(to - from) : 0.0;
    };
    const size_t n = saleMs.size(), k = std::min<size_t>(50, n);
    state.counters["sales"] = double(n);
    state.counters["longest_gap_ms"] = longestGap;
    state.counters["first50_sale_ms"] = mean(0, k);
    state.counters["last50_sale_ms"] = mean(n - k, n);
    state.counters["slowest_sale_ms"] = n ? *std::max_element(saleMs.begin(), saleMs.end()) : 0.0;
    state.counters["longest_typing_ms"] = stepMs[0];
    state.counters["longest_proceed_click_ms"] = stepMs[1];
    state.counters["longest_print_click_ms"] = stepMs[2];
    state.counters["longest_confirm_click_ms"] = stepMs[3];
    state.counters["rss_start_MB"] = rssStart;
    state.counters["rss_end_MB"] = rssEnd;
}

void BM_salesThroughScreens_memory(benchmark::State &state)
{
    FakeConnectivity net;
    Connectivity::install(&net);
    const SessionValues session = seedOperator();
    Navigator::registerScreen(routes::home, [](const SessionValues &s, bool online) -> QWidget * {
        return new HomePage(s, online);
    });

    double afterWarmUp = 0;
    qsizetype widgetsAfterWarmUp = 0;
    int depth = 0;
    for (auto _ : state) {
        QWidget window;
        window.resize(1280, 800);
        auto *nav = new Navigator(&window);
        nav->resize(window.size());
        window.show();
        nav->replace(new HomePage(session, false), routes::home);
        bench::settleEvents();
        for (int sale = 1; sale <= kSales; ++sale) {
            auto *home = qobject_cast<HomePage *>(nav->currentScreen());
            if (!home) {
                state.SkipWithError("no booking screen");
                break;
            }
            home->chooseMonument(QStringLiteral("Red Fort"));
            bench::settleEvents();
            QTest::mouseClick(home->findChild<QPushButton *>(QStringLiteral("proceedButton")),
                              Qt::LeftButton);
            bench::settleEvents();
            auto *confirm = qobject_cast<ConfirmPage *>(nav->currentScreen());
            if (!confirm) {
                state.SkipWithError("the sale did not reach the confirmation screen");
                break;
            }
            QTest::mouseClick(
                confirm->findChild<QPushButton *>(QStringLiteral("cancelTicketButton")),
                Qt::LeftButton);
            bench::settleEvents();
            if (sale == kWarmUp) {
                afterWarmUp = bench::statusMegabytes("VmRSS:");
                widgetsAfterWarmUp = QApplication::allWidgets().size();
            }
        }
        depth = nav->depth();
    }
    const double atEnd = bench::statusMegabytes("VmRSS:");
    state.counters["sales"] = kSales;
    state.counters["rss_after_warmup_MB"] = afterWarmUp;
    state.counters["rss_after_MB"] = atEnd;
    state.counters["growth_per_sale_KB"] = (atEnd - afterWarmUp) * 1024.0 / (kSales - kWarmUp);
    state.counters["widgets_after_warmup"] = double(widgetsAfterWarmUp);
    state.counters["stack_depth"] = depth;
    Navigator::registerScreen(routes::home, {});
    Connectivity::install(nullptr);
}

} // namespace

BENCHMARK(BM_proceedToConfirmationPainted)
    ->Arg(1)
    ->Arg(10)
    ->Arg(60)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(15);
BENCHMARK(BM_proceedToConfirmationSettled)
    ->Arg(1)
    ->Arg(10)
    ->Arg(60)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(10);
BENCHMARK(BM_printAllHoldsTheWindow)
    ->Arg(1)
    ->Arg(10)
    ->Arg(60)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(10);
BENCHMARK(BM_offlineSignInToBookingPainted)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(10);
BENCHMARK(BM_onlineSignInToBookingPainted)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(5);
BENCHMARK(BM_soakOfSales)->Arg(2000)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK(BM_salesThroughScreens_memory)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1);

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    bench::useWorkFolders();
    Settings settings = testSettings();
    settings.passwordHashCost = Settings::PasswordHashCost::Interactive; // the production cost
    Settings::install(settings);
    DatabaseService::instance().initializeDatabase();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    DatabaseService::instance().close();
    return 0;
}
