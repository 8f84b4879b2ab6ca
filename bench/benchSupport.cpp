/*
 * Gives the benchmarks a temporary folder, a raw SQLite connection, small file helpers and a
 * stopwatch for a blocked event loop. The paths build on one another: workDir() holds
 * databasesDir(), which holds liveFile(), and useWorkFolders() points the counter there and makes
 * the folder. measureStalls() drives a coroutine on an event loop of its own while a timer records
 * the gaps; when the environment asks for it, a StallSampler thread signals the measuring thread
 * during long gaps and prints its stack. Failed opens, copies and exec() calls throw
 * std::runtime_error, whereas a job's exception ends up in its StallReport.
 */
#include "benchSupport.h"

#include "platform/paths.h"
#include "services/databaseServices.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <execinfo.h>
#include <fstream>
#include <memory>
#include <pthread.h>
#include <sqlite3.h>
#include <stdexcept>
#include <string>
#include <thread>
#include <unistd.h>

namespace bench {

namespace {

    // COUNTER_BENCH_STALL_STACKS=<ms>: while measureStalls runs, the window's thread is sampled
    // (its call stack written to standard error, addresses for addr2line) every <ms> of a gap
    // longer than <ms>, to find what holds the event loop.
    class StallSampler
    {
    public:
        // Must be built on the thread that is to be watched, since pthread_self() here becomes the
        // target of the signals.
        explicit StallSampler(int thresholdMs)
            : m_thresholdNs(qint64(thresholdMs) * 1000000)
            , m_target(pthread_self())
        {
            m_clock.start();
            struct sigaction action
            {
            };
            // Runs on the watched thread. A signal handler gets no object, so it writes to static
            // fields, and it sets s_taken last so that watch() finds the stack complete once the
            // flag is seen.
            action.sa_handler = [](int) {
                s_depth = backtrace(s_frames, kFrames);
                s_taken.store(true);
            };
            sigemptyset(&action.sa_mask);
            sigaction(SIGUSR2, &action, nullptr);
            // Started last: a SIGUSR2 sent before the handler is installed would end the process.
            m_watch = std::thread([this] { watch(); });
        }
        ~StallSampler()
        {
            // The thread is joined before the default action returns, as a signal from watch()
            // after that would kill the process.
            m_stop = true;
            m_watch.join();
            signal(SIGUSR2, SIG_DFL);
        }
        // Takes a time from now(), this object's own clock; measureStalls() runs another clock
        // with a different start.
        void ticked(qint64 nowNs) { m_lastTickNs.store(nowNs); }
        qint64 now() const { return m_clock.nsecsElapsed(); }

    private:
        static constexpr int kFrames = 48;
        static inline void *s_frames[kFrames];
        static inline int s_depth = 0;
        static inline std::atomic<bool> s_taken { false };

        // Polls about every 5 ms. With a threshold of 50 and the last tick at 1000 ms, the first
        // sample falls at the first poll from 1050 ms on, and the next at least 50 ms later. A new
        // tick starts the count again.
        void watch()
        {
            qint64 sampledFor = -1, lastSampleNs = 0;
            while (!m_stop) {
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
                const qint64 tick = m_lastTickNs.load(), now = m_clock.nsecsElapsed();
                if (now - tick < m_thresholdNs
                    || (sampledFor == tick && now - lastSampleNs < m_thresholdNs))
                    continue;
                sampledFor = tick;
                lastSampleNs = now;
                s_taken = false;
                pthread_kill(m_target, SIGUSR2);
                // Waits for the handler for 200 sleeps of 100 µs, some 20 ms; without an answer
                // nothing is printed, because the frames may not be this sample's.
                for (int i = 0; i < 200 && !s_taken; ++i)
                    std::this_thread::sleep_for(std::chrono::microseconds(100));
                if (!s_taken)
                    continue;
                std::fprintf(stderr, "stall: %.0f ms since the last tick\n",
                             double(now - tick) / 1e6);
                backtrace_symbols_fd(s_frames, s_depth, STDERR_FILENO);
            }
        }

        const qint64 m_thresholdNs;
        const pthread_t m_target;
        QElapsedTimer m_clock;
        std::atomic<qint64> m_lastTickNs { 0 };
        std::atomic<bool> m_stop { false };
        std::thread m_watch;
    };

} // namespace

QTemporaryDir &workDir()
{
    static QTemporaryDir dir;
    return dir;
}

QString databasesDir()
{
    return workDir().filePath(QStringLiteral("databases"));
}

void useWorkFolders()
{
    // The order is fixed: databases, backups, exports.
    Paths::setOverrides({ databasesDir(), workDir().filePath(QStringLiteral("backups")),
                          workDir().filePath(QStringLiteral("exports")) });
    QDir().mkpath(databasesDir());
}

void settleEvents()
{
    // Three rounds, because handling an event or a deletion can post further ones. Deferred
    // deletions are sent explicitly, as processEvents() outside a running loop leaves them
    // waiting.
    for (int i = 0; i < 3; ++i) {
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

StallReport measureStalls(const std::function<QCoro::Task<void>()> &job)
{
    QEventLoop loop;
    QElapsedTimer clock;
    qint64 lastTickNs = 0;
    qint64 longestNs = 0;
    std::unique_ptr<StallSampler> sampler;
    if (const int ms = qEnvironmentVariableIntValue("COUNTER_BENCH_STALL_STACKS"); ms > 0)
        sampler = std::make_unique<StallSampler>(ms);
    // With ticks at 10, 20 and 95 ms the longest gap becomes 75 ms.
    auto tick = [&] {
        const qint64 now = clock.nsecsElapsed();
        longestNs = std::max(longestNs, now - lastTickNs);
        lastTickNs = now;
        if (sampler)
            sampler->ticked(sampler->now());
    };
    QTimer ticker;
    ticker.setTimerType(Qt::PreciseTimer);
    ticker.setInterval(10);
    QObject::connect(&ticker, &QTimer::timeout, tick);

    StallReport report;
    bool done = false;
    // Named: the coroutine reads its captures from this object, which outlives it.
    auto run = [&]() -> QCoro::Task<void> {
        try {
            // Called inside the try, so that an exception from job() itself is reported like one
            // from the awaited task.
            QCoro::Task<void> running = job();
            co_await std::move(running);
        } catch (const std::exception &e) {
            report.error = e.what();
        }
        done = true;
        loop.quit();
    };
    clock.start();
    ticker.start();
    QCoro::Task<void> running = run();
    // A job that never suspends has finished by now, and its quit() came before the loop ran,
    // where it has no effect; exec() would then wait forever.
    if (!done)
        loop.exec();
    // Closes the last gap: a job that blocks for 300 ms without yielding has had no timer tick,
    // and this call records the 300.
    tick();
    ticker.stop();
    report.elapsedMs = double(clock.nsecsElapsed()) / 1e6;
    report.longestGapMs = double(longestNs) / 1e6;
    return report;
}

QString liveFile()
{
    return QDir(databasesDir()).filePath(QStringLiteral("mirel_zor.db"));
}

void bindText(sqlite3_stmt *stmt, int index, const std::string &text)
{
    // SQLITE_TRANSIENT makes SQLite copy the text at once, so callers may pass temporaries.
    sqlite3_bind_text(stmt, index, text.c_str(), int(text.size()), SQLITE_TRANSIENT);
}

std::string columnText(sqlite3_stmt *stmt, int column)
{
    const auto *text = reinterpret_cast<const char *>(sqlite3_column_text(stmt, column));
    return text ? std::string(text, size_t(sqlite3_column_bytes(stmt, column))) : std::string();
}

Raw::Raw(const QString &path)
{
    // Opened as QtSql's driver opens the program's connection: one thread, no lock per call.
    if (sqlite3_open_v2(QFile::encodeName(path).constData(), &m_db,
                        SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr)
        != SQLITE_OK)
        throw std::runtime_error("cannot open " + path.toStdString());
    // A negative cache_size is an amount in KiB; a positive one would count pages.
    exec("PRAGMA journal_mode=WAL; PRAGMA synchronous=FULL; PRAGMA cache_size=-"
         + std::to_string(DatabaseService::pageCacheKiB) + ";");
}

Raw::~Raw()
{
    // Statements prepared on handle() must be finalized first, or sqlite3_close() refuses and
    // leaves the connection open.
    sqlite3_close(m_db);
}

void Raw::exec(const std::string &sql)
{
    char *err = nullptr;
    if (sqlite3_exec(m_db, sql.c_str(), nullptr, nullptr, &err) != SQLITE_OK) {
        const std::string text = err ? err : "?";
        sqlite3_free(err);
        throw std::runtime_error(text);
    }
}

void copyFile(const QString &from, const QString &to)
{
    // QFile::copy does not overwrite, and a leftover -wal of the old database must not meet the
    // new file.
    removeDatabaseFiles(to);
    if (!QFile::copy(from, to))
        throw std::runtime_error("cannot copy to " + to.toStdString());
    // On the disk before the benchmark uses it: a store at rest has no pages waiting to be
    // written, and the first sync of the measured work would otherwise wait for the whole copy.
    QFile copy(to);
    if (!copy.open(QIODevice::ReadWrite) || ::fsync(copy.handle()) != 0)
        throw std::runtime_error("cannot sync " + to.toStdString());
}

void removeDatabaseFiles(const QString &path)
{
    for (const char *suffix : { "", "-wal", "-shm" })
        QFile::remove(path + QLatin1String(suffix));
}

// The field includes its colon. For "VmRSS:   20480 kB" stod skips the blanks, stops after 20480,
// and the result is 20.0. A field that is not found gives 0.
double statusMegabytes(const char *field)
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind(field, 0) == 0)
            return std::stod(line.substr(std::string(field).size())) / 1024.0;
    return 0;
}

} // namespace bench
