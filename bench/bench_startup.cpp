// Start-up of ticket-counter, offscreen, to its first painted frame (the sign-in screen): from
// just before the process is started to the line the program prints after that frame
// (COUNTER_QUIT_AFTER_FIRST_FRAME=1). Once with no database yet (first start) and once on the
// generated 30-day store.

#include "benchSupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <benchmark/benchmark.h>

namespace {

QString folder(const char *name)
{
    return bench::workDir().filePath(QLatin1String(name));
}

// QFile::copy() does not overwrite an existing file, so a counter.ini left by an earlier run is
// removed first.
void writeConfig(const QString &dir)
{
    QDir().mkpath(dir);
    QFile::remove(dir + "/counter.ini");
    QFile::copy(QStringLiteral(COUNTER_EXAMPLE_CONFIG), dir + "/counter.ini");
}

// Times one process start per iteration. With keepStore false the database files are removed
// before each start, so every iteration is a first start; otherwise all iterations share the store
// main() generated.
void startup(benchmark::State &state, const QString &dir, bool keepStore)
{
    const QString store = dir + "/databases/" + QStringLiteral("mirel_zor.db");
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.insert("COUNTER_CONFIG", dir + "/counter.ini");
    env.insert("USERPROFILE", dir + "/profile");
    env.insert("COUNTER_QUIT_AFTER_FIRST_FRAME", "1");
    for (auto _ : state) {
        if (!keepStore) {
            state.PauseTiming();
            bench::removeDatabaseFiles(store);
            state.ResumeTiming();
        }
        QProcess process;
        process.setProcessEnvironment(env);
        process.setWorkingDirectory(dir);
        QElapsedTimer timer;
        timer.start();
        process.start(QStringLiteral(COUNTER_PROGRAM), {});
        bool seen = false;
        QByteArray out;
        // The output can arrive in pieces, so it is gathered in out and searched as a whole. The
        // wait ends with false if the process exits or prints nothing for 60 seconds.
        while (!seen && process.waitForReadyRead(60000)) {
            out += process.readAllStandardOutput();
            seen = out.contains("first frame");
        }
        // Read before waiting for the exit, so the program's shutdown is not counted.
        // SetIterationTime() expects seconds.
        const double seconds = timer.nsecsElapsed() / 1e9;
        state.SetIterationTime(seconds);
        state.PauseTiming();
        // The program should be gone before the next iteration removes or reopens its database
        // files.
        process.waitForFinished(60000);
        if (!seen) {
            const std::string why
                = "no first frame: " + process.readAllStandardError().toStdString();
            state.SkipWithError(why.c_str());
            break;
        }
        state.ResumeTiming();
    }
}

void BM_startupFirstStart(benchmark::State &state)
{
    startup(state, folder("first"), false);
}
void BM_startupOn30DayStore(benchmark::State &state)
{
    startup(state, folder("store"), true);
}

} // namespace

// The manual time is the one passed to SetIterationTime(). The count is fixed at 5, so the library
// does not repeat process starts to reach its minimum time.
BENCHMARK(BM_startupFirstStart)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);
BENCHMARK(BM_startupOn30DayStore)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    writeConfig(folder("first"));
    writeConfig(folder("store"));
    // Only the "store" folder gets a database, at the path startup() builds; the generator runs to
    // its end before any benchmark starts.
    QDir().mkpath(folder("store") + "/databases");
    QProcess generate;
    generate.start(QStringLiteral(COUNTER_GENERATE_PROGRAM),
                   { folder("store") + "/databases/mirel_zor.db" });
    // Up to ten minutes are allowed. waitForFinished() also returns false if the generator could
    // not be started.
    if (!generate.waitForFinished(600000) || generate.exitCode() != 0) {
        std::fprintf(stderr, "generate failed: %s\n", generate.readAllStandardError().constData());
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
