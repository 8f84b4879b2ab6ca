// Memory over a day of sales through the real screens (offscreen): 500 sales, each chosen on the
// booking screen, written by "Proceed" and left through "Cancel Ticket" to a fresh booking
// screen, as at a busy window. Reports the growth per sale after a warm-up and the widgets alive.

#include "benchSupport.h"
#include "screen/confirm_page.h"
#include "screen/home_page.h"
#include "screen/routes.h"
#include "services/databaseServices.h"
#include "services/paths.h"
#include "services/settings.h"
#include "support/testEnv.h"
#include "testing/fakeConnectivity.h"
#include "testing/storeRows.h"
#include "widgets/navigator.h"

#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPushButton>
#include <QTest>

#include <benchmark/benchmark.h>

namespace {

// Growth is averaged over the sales after this one, 500 - 50 = 450, so what the first sales load
// once and keep is not counted as growth.
constexpr int kWarmUp = 50;
constexpr int kSales = 500;

// Joins three base64url parts with dots, as a JWT is laid out. The last part is a constant, so no
// signature is computed and the token only suits code that reads the claims without checking it.
QString jwtExpiringIn(qint64 seconds)
{
    auto part = [](const QByteArray &json) {
        return json.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
    };
    const qint64 exp = QDateTime::currentSecsSinceEpoch() + seconds;
    return QString::fromLatin1(part(R"({"alg":"HS256","typ":"JWT"})") + '.'
                               + part(QJsonDocument(QJsonObject{ { "sub", "op1" }, { "exp", exp } }).toJson()) + ".c2ln");
}

// One operator with one monument and its fees, signed in for the next eight hours.
SessionValues seedOperator()
{
    DatabaseService &db = DatabaseService::instance();
    store_rows::addMonument({});
    store_rows::addFee({ .ldaCharge = 2.0, .museumCharge = 5.0, .acCharge = 10.0, .splCharge = 1.0 });
    // The value returned by the insert is handed on in the session, so the screens work with the
    // digest that belongs to this stored operator.
    const QString digest =
            db.insertUserData("1", "Agra", "C01", "refresh", jwtExpiringIn(8 * 3600), 0, "op1", "secret", "OPERATOR");
    return { "1", "Agra", "op1", digest, "C01" };
}

void BM_salesThroughScreens_memory(benchmark::State &state)
{
    FakeConnectivity net;
    // Installed by address, so net must outlive the screens; the null install at the end comes
    // before it goes out of scope.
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
        // A child of window, so Qt deletes the navigator and its screens with it when the
        // iteration ends; the depth is therefore read inside the loop.
        auto *nav = new Navigator(&window);
        nav->resize(window.size());
        window.show();
        nav->replace(new HomePage(session, false), routes::home);
        bench::settleEvents();
        for (int sale = 1; sale <= kSales; ++sale) {
            // Looked up anew for each sale, because the page of the sale before has been left. The
            // cast gives null for another screen, which ends the run with an error instead of
            // timing clicks that go nowhere.
            auto *home = qobject_cast<HomePage *>(nav->currentScreen());
            if (!home) {
                state.SkipWithError("no booking screen");
                break;
            }
            home->chooseMonument(QStringLiteral("Red Fort"));
            bench::settleEvents();
            // The buttons are found by object name, so renaming them in the pages breaks this
            // benchmark.
            QTest::mouseClick(home->findChild<QPushButton *>(QStringLiteral("proceedButton")), Qt::LeftButton);
            bench::settleEvents();
            auto *confirm = qobject_cast<ConfirmPage *>(nav->currentScreen());
            if (!confirm) {
                state.SkipWithError("the sale did not reach the confirmation screen");
                break;
            }
            QTest::mouseClick(confirm->findChild<QPushButton *>(QStringLiteral("cancelTicketButton")), Qt::LeftButton);
            bench::settleEvents();
            // Read once the 50th sale is complete and its events are settled, not halfway through
            // a sale.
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
    // With 80 MB after the warm-up and 89 MB at the end: 9 * 1024 / 450 = 20.48 KB per sale.
    state.counters["growth_per_sale_KB"] = (atEnd - afterWarmUp) * 1024.0 / (kSales - kWarmUp);
    state.counters["widgets_after_warmup"] = double(widgetsAfterWarmUp);
    state.counters["stack_depth"] = depth;
    Navigator::registerScreen(routes::home, {});
    Connectivity::install(nullptr);
}

} // namespace

// One iteration already holds 500 sales; a second would start from a process that has grown and
// overwrite the first baseline.
BENCHMARK(BM_salesThroughScreens_memory)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

int main(int argc, char **argv)
{
    // Qt picks its platform plugin while QApplication is constructed, so this must come first.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    bench::useWorkFolders();
    Settings::install(testSettings());
    DatabaseService::instance().initializeDatabase();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    DatabaseService::instance().close();
    return 0;
}
