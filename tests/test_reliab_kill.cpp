// Killed at any moment: a worker process sells (or sells and uploads) through the program's own
// code and is cut with SIGKILL at random points, half of them from outside at a random time, half
// just before a random write of the database files. After every cut the store must open and be
// whole; after the upload cuts one clean run must leave the service with every order once.
//
// The seed is printed; COUNTER_RELIAB_SEED=<seed> repeats a run's choices.

#include "reliab/storeChecks.h"
#include "services/common_service_dio.h"
#include "services/signInService.h"
#include "services/syncService.h"
#include "support/runTask.h"
#include "support/serviceBackedTest.h"
#include "support/testSystem.h"
#include "testing/fakeConnectivity.h"

#include <QDir>
#include <QProcess>
#include <QRandomGenerator>
#include <chrono>
#include <random>
#include <thread>

namespace {

constexpr int kCuts = 50;

quint32 seedOfRun()
{
    bool ok = false;
    const quint32 fixed = qEnvironmentVariable("COUNTER_RELIAB_SEED").toUInt(&ok);
    const quint32 seed = ok ? fixed : QRandomGenerator::system()->generate();
    std::printf("[ reliab  ] seed %u (COUNTER_RELIAB_SEED=%u repeats it)\n", seed, seed);
    std::fflush(stdout);
    return seed;
}

struct Cut
{
    long dieAtWrite = 0; // the worker kills itself before this write; 0: killed from outside
    int afterMs = 0; // from outside: this long after the worker said "ready"
    quint32 workerSeed = 0;
    QString describe() const
    {
        return dieAtWrite
            ? QStringLiteral("at write %1, worker seed %2").arg(dieAtWrite).arg(workerSeed)
            : QStringLiteral("%1 ms after ready, worker seed %2").arg(afterMs).arg(workerSeed);
    }
};

struct Outcome
{
    bool killed = false; // ended by SIGKILL (not by failing)
    bool hung = false;
    QStringList sold;
    QByteArray out, err;
};

// The worker's lines that it finished writing, without their ends: on Windows its standard output
// is in text mode, so "\n" reaches us as "\r\n".
QList<QByteArray> completeLines(const QByteArray &out)
{
    const QByteArray end = test_system::textLineEnd();
    QList<QByteArray> lines;
    for (qsizetype from = 0, at; (at = out.indexOf(end, from)) >= 0; from = at + end.size())
        lines << out.mid(from, at - from);
    return lines;
}

// Runs the worker (which works until it is cut) and cuts it.
Outcome runWorker(const QStringList &arguments, const Cut &cut, const QProcessEnvironment &env)
{
    QProcess worker;
    worker.setProcessEnvironment(env);
    QStringList args = arguments;
    args << "--seed" << QString::number(cut.workerSeed);
    if (cut.dieAtWrite)
        args << "--die-at-write" << QString::number(cut.dieAtWrite);
    worker.start(QStringLiteral(CRASH_WORKER), args);
    Outcome outcome;
    if (!worker.waitForStarted(10000)) {
        outcome.err = "did not start";
        return outcome;
    }
    if (!cut.dieAtWrite) {
        QByteArray seen;
        while (!seen.contains(QByteArray("ready") + test_system::textLineEnd())
               && worker.waitForReadyRead(20000))
            seen += worker.readAllStandardOutput();
        outcome.out = seen;
        std::this_thread::sleep_for(
            std::chrono::milliseconds(cut.afterMs)); // the random cut itself
        worker.kill(); // SIGKILL
    }
    if (!worker.waitForFinished(60000)) {
        worker.kill();
        worker.waitForFinished();
        outcome.hung = true;
    }
    outcome.out += worker.readAllStandardOutput();
    outcome.err += worker.readAllStandardError();
    outcome.killed = worker.exitStatus() == QProcess::CrashExit;
    for (const QByteArray &line : completeLines(outcome.out))
        if (line.startsWith("sold "))
            outcome.sold << QString::fromLatin1(line.mid(5));
    return outcome;
}

class KillAtAnyMoment : public ServiceBackedTest
{
protected:
    static void SetUpTestSuite()
    {
        ASSERT_TRUE(startService({ { "operator01", "Secret@123" } }))
            << s_service->error().toStdString();
    }

    void SetUp() override
    {
        ServiceBackedTest::SetUp();
        m_env = QProcessEnvironment::systemEnvironment();
        m_env.insert("QT_QPA_PLATFORM", "offscreen");
    }

    QStringList sellArguments() const { return { "sell", m_root.path() }; }

    // Checks the store after one cut; the worker's committed sales join `sold`.
    void checkAfter(const Cut &cut, const Outcome &outcome, QSet<QString> &sold)
    {
        SCOPED_TRACE(cut.describe().toStdString());
        ASSERT_FALSE(outcome.hung) << outcome.err.constData();
        ASSERT_TRUE(outcome.killed) << "the worker ended on its own: " << outcome.err.constData();
        EXPECT_FALSE(outcome.out.contains("sale failed")) << outcome.out.constData();
        for (const QString &orderNo : outcome.sold)
            sold.insert(orderNo);
        const QStringList faults = reliab::storeFaults(dbFile(), sold);
        ASSERT_TRUE(faults.isEmpty()) << faults.join('\n').toStdString();
    }

    QProcessEnvironment m_env;
};

} // namespace

TEST_F(KillAtAnyMoment, SalesLeaveAWholeStoreWhereverTheyAreCut)
{
    std::mt19937 random(seedOfRun());
    DatabaseService::instance().close();

    // First starts cut at each of their first writes: the store is being created.
    for (long write = 1; write <= 12 && !HasFatalFailure(); ++write) {
        QDir(m_root.filePath("databases")).removeRecursively();
        Cut cut;
        cut.dieAtWrite = write;
        QSet<QString> none;
        checkAfter(cut, runWorker(sellArguments(), cut, m_env), none);
    }

    // Then a store in use, cut anywhere.
    QSet<QString> sold;
    for (int i = 0; i < kCuts && !HasFatalFailure(); ++i) {
        Cut cut;
        cut.workerSeed = random();
        if (i % 2 == 0)
            cut.dieAtWrite = std::uniform_int_distribution<long>(1, 600)(random);
        else
            cut.afterMs = std::uniform_int_distribution<int>(0, 400)(random);
        checkAfter(cut, runWorker(sellArguments(), cut, m_env), sold);
    }
    EXPECT_GT(sold.size(), kCuts) << "the cuts fell while orders were being sold";
}

TEST_F(KillAtAnyMoment, UploadRunsCutAnywhereLeaveEveryOrderAtTheServiceOnce)
{
    std::mt19937 random(seedOfRun());
    // The sign-in stores the operator's monuments and gives the token the workers use.
    FakeConnectivity net;
    Connectivity::install(&net);
    const SignInOutcome signedIn
        = test_support::runTask(SignInService::loginFromAPI("operator01", "Secret@123"));
    ASSERT_EQ(signedIn.next, SignInOutcome::Next::Home) << signedIn.message.toStdString();
    m_env.insert("COUNTER_TOKEN", CommonServices::token);
    DatabaseService::instance().close();

    const QStringList arguments
        = { "sync", m_root.path(), s_service->baseUrl(), s_service->certFile() };
    QSet<QString> sold;
    for (int i = 0; i < kCuts && !HasFatalFailure(); ++i) {
        Cut cut;
        cut.workerSeed = random();
        if (i % 2 == 0)
            cut.dieAtWrite = std::uniform_int_distribution<long>(1, 2000)(random);
        else
            cut.afterMs = std::uniform_int_distribution<int>(0, 1000)(random);
        checkAfter(cut, runWorker(arguments, cut, m_env), sold);
    }
    ASSERT_FALSE(HasFatalFailure());

    // One clean run sends what the cuts left behind.
    struct Quiet : SyncScreenContext
    {
        void showSnackBar(const QString &, bool, int) override { }
        void openProgress() override { }
        void closeProgress() override { }
        void showSuccessDialog() override { }
    } context;
    DatabaseService::instance().initializeDatabase();
    const SyncService::RunResults results
        = test_support::runTask(SyncService::syncData(context, "CNT01"));
    for (const auto &[batchId, ok] : results)
        EXPECT_TRUE(ok) << batchId.toStdString();
    DatabaseService::instance().close();
    const QStringList faults = reliab::uploadFaults(dbFile(), s_service->ordersFile());
    EXPECT_TRUE(faults.isEmpty()) << faults.join('\n').toStdString();
    EXPECT_GT(sold.size(), 100);
    Connectivity::install(nullptr);
}
