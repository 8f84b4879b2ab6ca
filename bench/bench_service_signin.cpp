// The reference service's password checks, timed (the tests count them: test_service_https). A
// sign-in with a wrong password and one with a name the service does not know, each through the
// counter's own online sign-in against the service on 127.0.0.1 with digests at the cost a real
// service uses. An unknown name is checked against a digest of the same cost, so the two should
// take about as long: what a caller could learn from the time is nothing.

#include "benchSupport.h"
#include "services/databaseServices.h"
#include "services/paths.h"
#include "services/signInService.h"
#include "support/referenceService.h"
#include "support/runTask.h"
#include "testing/fakeConnectivity.h"
#include "testing/fakeDevice.h"

#include <QCoreApplication>
#include <benchmark/benchmark.h>
#include <cstdio>

namespace {

// A different name each time: no lock-out comes in between.
constexpr int kAttempts = 12;

void BM_serviceSignIn(benchmark::State &state)
{
    const bool known = state.range(0) == 1;
    int attempt = 0;
    for (auto _ : state) {
        const QString name = known ? QStringLiteral("op%1").arg(attempt)
                                   : QStringLiteral("ghost%1").arg(attempt);
        ++attempt;
        const SignInOutcome outcome = test_support::runTask(
            SignInService::loginFromAPI(name, QStringLiteral("Wrong@0000")));
        benchmark::DoNotOptimize(outcome.next);
    }
    state.SetLabel(known ? "wrong password" : "unknown name");
}

} // namespace

BENCHMARK(BM_serviceSignIn)
    ->Arg(1)
    ->Arg(0)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(kAttempts);

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    Paths::setOverrides({ bench::databasesDir(), bench::workDir().filePath("backups"),
                          bench::workDir().filePath("exports") });
    ReferenceService service;
    service.cheapDigests = false;
    QList<ReferenceService::Account> accounts;
    for (int i = 0; i < kAttempts; ++i)
        accounts.append({ QStringLiteral("op%1").arg(i), QStringLiteral("Secret@123") });
    if (!service.start(accounts)) {
        std::fprintf(stderr, "the reference service did not start: %s\n",
                     qPrintable(service.error()));
        return 1;
    }
    service.installCounterSettings(30);
    FakeConnectivity net;
    Connectivity::install(&net);
    FakeDeviceInfo device;
    DeviceInfoSource::install(&device);
    FakeLocation location;
    location.fix = LocationFix { 26.9, 75.8 };
    LocationSource::install(&location);
    DatabaseService::instance().initializeDatabase();

    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    DatabaseService::instance().close();
    DeviceInfoSource::install(nullptr);
    LocationSource::install(nullptr);
    Connectivity::install(nullptr);
    return 0;
}
