// Peak memory of the counter on the generated 30-day store after a sale and opening the history
// and reports screens (offscreen), the way an operator's day goes. The store is written by
// bench/generate in its own process first, so its making does not count.

#include "benchSupport.h"
#include "platform/paths.h"
#include "screen/History_page.h"
#include "screen/Report_page.h"
#include "services/bookingService.h"
#include "services/databaseServices.h"
#include "testing/fakeClock.h"
#include "testing/fakeConnectivity.h"
#include "widgets/navigator.h"

#include <QApplication>
#include <QDir>
#include <QProcess>
#include <QTabBar>
#include <benchmark/benchmark.h>
#include <fstream>
#include <string>

namespace {

void BM_saleAndReportScreens_memory(benchmark::State &state)
{
    FakeClock clock(QDateTime(QDate(2024, 6, 30), QTime(18, 30)));
    ClockOverride use(clock);
    FakeConnectivity net;
    // The fake is installed by address and lives on this stack, so it is uninstalled below before
    // the function returns.
    Connectivity::install(&net);
    // VmHWM is the kernel's high-water mark and does not fall when memory is freed. This earlier
    // reading shows how much of the final peak startup had already reached.
    const double atStart = bench::statusMegabytes("VmHWM:");
    qsizetype dayRows = 0;
    for (auto _ : state) {
        BookingState booking(QStringLiteral("op1"));
        booking.fetchMonumentListFromDatabase();
        booking.adultsText = QStringLiteral("2");
        booking.childrenText = QStringLiteral("1");
        if (!createOrder(booking, QStringLiteral("C1")))
            state.SkipWithError("the sale was not written");

        // The window lives for one iteration, so rss_after_MB is read once it is gone, while the
        // peak still covers the time it was open.
        QWidget window;
        window.resize(1200, 800);
        auto *nav = new Navigator(&window);
        nav->resize(window.size());
        window.show();
        bench::settleEvents();
        auto *history = new HistoryPage(SessionValues { "101", "Agra", "op1", "digest", "C1" });
        nav->push(history, QStringLiteral("/history"));
        bench::settleEvents();
        history->tabBar()->setCurrentIndex(HistoryPage::DayReportTab);
        bench::settleEvents();
        // Read only after the events have settled, so that the tab's list has had its chance to
        // load.
        dayRows = history->dayReport().size();
        auto *report = new ReportPage(SessionValues { "101", "Agra", "op1", "digest", "C1" });
        nav->push(report, QStringLiteral("/report"));
        bench::settleEvents();
    }
    Connectivity::install(nullptr);
    state.counters["peak_MB"] = bench::statusMegabytes("VmHWM:");
    state.counters["peak_before_MB"] = atStart;
    state.counters["rss_after_MB"] = bench::statusMegabytes("VmRSS:");
    state.counters["day_report_rows"] = double(dayRows);
}

} // namespace

// One iteration, because a high-water mark belongs to the whole process and cannot be divided
// among repeats.
BENCHMARK(BM_saleAndReportScreens_memory)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1);

int main(int argc, char **argv)
{
    // Qt picks its platform plugin when QApplication is constructed, so this has to be set before.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    bench::useWorkFolders();
    QProcess generate;
    generate.start(QStringLiteral(COUNTER_GENERATE_PROGRAM), { bench::liveFile() });
    // Waits up to ten minutes. The wait also returns false if the program could not be started, so
    // that case ends here too.
    if (!generate.waitForFinished(600000) || generate.exitCode() != 0) {
        std::fprintf(stderr, "generate failed: %s\n", generate.readAllStandardError().constData());
        return 1;
    }
    // Opened only after the generator has exited, so the two processes never share the file.
    DatabaseService::instance().initializeDatabase();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    DatabaseService::instance().close();
    return 0;
}
