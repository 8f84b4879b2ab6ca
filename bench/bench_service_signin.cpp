// The reference service's password checks, timed (the tests count them: test_service_https). A
// sign-in with a wrong password and one with a name the service does not know, each through the
// counter's own online sign-in against the service on 127.0.0.1 with digests at the cost a real
// service uses. An unknown name is checked against a digest of the same cost, so the two should
// take about as long: what a caller could learn from the time is nothing.

#include "benchSupport.h"
#include "platform/paths.h"
#include "serviceBackedCounter.h"
#include "services/databaseServices.h"
#include "services/signInService.h"
#include "support/runTask.h"

#include <QCoreApplication>
#include <benchmark/benchmark.h>

namespace {

// A different name each time: no lock-out comes in between.
constexpr int kAttempts = 12;

void BM_serviceSignIn(benchmark::State &state)
{
    const bool known = state.range(0) == 1;
    int attempt = 0;
    for (auto _ : state) {
        const QString name
            = known ? QStringLiteral("op%1").arg(attempt) : QStringLiteral("ghost%1").arg(attempt);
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
    bench::ServiceBackedCounter counter;
    counter.service.cheapDigests = false;
    QList<ReferenceService::Account> accounts;
    for (int i = 0; i < kAttempts; ++i)
        accounts.append({ QStringLiteral("op%1").arg(i), QStringLiteral("Secret@123") });
    if (!counter.start(accounts))
        return 1;
    DatabaseService::instance().initializeDatabase();

    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    DatabaseService::instance().close();
    return 0;
}
