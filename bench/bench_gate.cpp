// The gate's check-in: admissions per second on an admissions file that already holds 225,000
// admissions (a season of a busy site), through GateCheckin (QR check + one INSERT in its own
// transaction), beside the same INSERT through SQLite's C API on a file of the same size (the
// floor). And the time a running ticket-verify --checkin takes from a line written to its
// standard input to the answer read from its standard output.

#include "benchSupport.h"
#include "gateCheckin.h"
#include "gateTickets.h"
#include "services/qrCodeGeneratorService.h"
#include "services/settings.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <benchmark/benchmark.h>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <sqlite3.h>
#include <stdexcept>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr int kStored = 225000;
constexpr int kAdmissions = 2000; // per measured repetition

// QR texts of tickets valid on 2024-05-15, numbered from `first`.
std::vector<std::string> tickets(int first, int count)
{
    // Spreads the tickets over seven values, 100 to 106, the same spread filledStore() gives its
    // monument codes.
    return bench::gateTickets(first, count, [](int i) -> qint64 { return 100 + i % 7; });
}

// A new admissions file holding kStored admissions, made through AdmissionStore (its schema and
// pragmas) and filled in one transaction.
std::string filledStore(const QString &name)
{
    const QString path = bench::workDir().filePath(name);
    bench::removeDatabaseFiles(path);
    {
        // The block closes the store before the raw connection opens the same file.
        gate::AdmissionStore create(path.toStdString());
    }
    bench::Raw raw(path);
    // With synchronous=FULL a commit waits for the disk, so committing row by row would cost
    // 225,000 such waits.
    raw.exec("BEGIN");
    sqlite3_stmt *insert = nullptr;
    sqlite3_prepare_v2(raw.handle(),
                       "INSERT INTO admissions (ticket_no, monument_code, visitor_type, gate_day,"
                       " admitted_at, gate) VALUES (?, ?, 'Indian', ?, ?, 'North')",
                       -1, &insert, nullptr);
    // Row 25 gets ticket KXPQDA1202404C991000025, code 104 and day 2024-04-15. Days run from 10 to
    // 29, so they need no zero padding, and the C99 in the number keeps these rows apart from the
    // C01 tickets the floor inserts.
    for (int i = 0; i < kStored; ++i) {
        bench::bindText(insert, 1, "KXPQDA1202404C99" + std::to_string(1000000 + i));
        sqlite3_bind_int64(insert, 2, 100 + i % 7);
        bench::bindText(insert, 3, "2024-04-" + std::to_string(10 + i % 20));
        bench::bindText(insert, 4, "2024-04-" + std::to_string(10 + i % 20) + " 10:00:00.000");
        if (sqlite3_step(insert) != SQLITE_DONE)
            throw std::runtime_error(sqlite3_errmsg(raw.handle()));
        sqlite3_reset(insert);
    }
    sqlite3_finalize(insert);
    raw.exec("COMMIT");
    // Moves the log into the database file and empties it, so the measured inserts do not start
    // behind a log holding the whole fill.
    raw.exec("PRAGMA wal_checkpoint(TRUNCATE)");
    return path.toStdString();
}

void BM_GateAdmission_program(benchmark::State &state)
{
    // Kept between calls, so a repeated run continues with fresh numbers: 0 to 1999 first, then
    // 2000 to 3999.
    static int next = 0;
    const std::vector<std::string> texts = tickets(next, kAdmissions);
    next += kAdmissions;
    const std::string path = filledStore("gate-program.db");
    gate::AdmissionStore store(path);
    // Holds a pointer to the store, which therefore has to be declared first and outlive it.
    const gate::GateCheckin checkin(bench::gateKeys(), &store, nullptr, "North", "2024-05-15");
    size_t i = 0;
    for (auto _ : state) {
        const gate::GateAnswer answer = checkin.answer(texts[i++], "2024-05-15 10:00:00.000");
        if (!answer.admitted()) {
            state.SkipWithError(answer.line.c_str());
            break;
        }
    }
    state.counters["admissions_per_s"] = benchmark::Counter(double(i), benchmark::Counter::kIsRate);
}
// The iteration count is fixed because texts holds exactly kAdmissions entries and is indexed
// without a check. Real time is used because waiting for the disk is not CPU time, and the rate
// counter follows it.
BENCHMARK(BM_GateAdmission_program)
    ->Iterations(kAdmissions)
    ->Unit(benchmark::kMicrosecond)
    ->UseRealTime();

void BM_GateAdmission_floor(benchmark::State &state)
{
    const std::string path = filledStore("gate-floor.db");
    // Opened as AdmissionStore opens it: WAL, synchronous=FULL, SQLite's default cache.
    sqlite3 *db = nullptr;
    // Without SQLITE_OPEN_CREATE, so the file made by filledStore() has to be there.
    sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr);
    sqlite3_exec(db, "PRAGMA journal_mode = WAL; PRAGMA synchronous = FULL", nullptr, nullptr,
                 nullptr);
    sqlite3_stmt *insert = nullptr;
    sqlite3_prepare_v2(db,
                       "INSERT INTO admissions (ticket_no, monument_code, visitor_type, gate_day,"
                       " admitted_at, gate) VALUES (?, ?, ?, ?, ?, ?)",
                       -1, &insert, nullptr);
    int i = 0;
    for (auto _ : state) {
        bench::bindText(insert, 1, "KXPQDA120240515C01" + std::to_string(10000000 + i++));
        // The ticket's line has already advanced i: the first ticket, ending in 10000000, goes
        // with code 101.
        sqlite3_bind_int64(insert, 2, 100 + i % 7);
        bench::bindText(insert, 3, "Indian");
        bench::bindText(insert, 4, "2024-05-15");
        bench::bindText(insert, 5, "2024-05-15 10:00:00.000");
        bench::bindText(insert, 6, "North");
        // No BEGIN surrounds this, so each INSERT commits on its own, as an admission at the gate
        // does.
        if (sqlite3_step(insert) != SQLITE_DONE) {
            state.SkipWithError(sqlite3_errmsg(db));
            break;
        }
        sqlite3_reset(insert);
    }
    sqlite3_finalize(insert);
    sqlite3_close(db);
    state.counters["admissions_per_s"] = benchmark::Counter(double(i), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_GateAdmission_floor)
    ->Iterations(kAdmissions)
    ->Unit(benchmark::kMicrosecond)
    ->UseRealTime();

// ticket-verify --checkin running as a gate does, fed one line at a time.
void BM_GateLineToAnswer(benchmark::State &state)
{
    const std::vector<std::string> texts = tickets(5000000, kAdmissions);
    const std::string path = filledStore("gate-process.db");
    const QString config = bench::workDir().filePath("counter.ini");
    {
        // The block ends before the fork, so the file is closed and its buffer written out when
        // the child reads it.
        const Settings s = bench::gateSettings();
        QFile file(config);
        file.open(QIODevice::WriteOnly | QIODevice::Truncate);
        file.write("[service]\nbase_url = " + s.serviceBaseUrl.toString().toUtf8()
                   + "\n[security]\nchecksum_key = " + s.checksumKey + "\naes_key = " + s.aesKey
                   + "\naes_iv = " + s.aesIv + "\nqr_checksum_suffix = " + s.qrChecksumSuffix
                   + "\n");
    }
    // In both pairs index 0 is the reading end and index 1 the writing end.
    int toChild[2], fromChild[2];
    if (pipe(toChild) != 0 || pipe(fromChild) != 0) {
        state.SkipWithError("pipe");
        return;
    }
    const pid_t pid = fork();
    if (pid == 0) {
        // The child reads scans as standard input and writes answers to standard output. It closes
        // the parent's ends: while it held the writing end of its own input, it would never see
        // that input end.
        dup2(toChild[0], 0);
        dup2(fromChild[1], 1);
        close(toChild[1]);
        close(fromChild[0]);
        const std::string configPath = config.toStdString();
        execl(TICKET_VERIFY_EXECUTABLE, "ticket-verify", "--config", configPath.c_str(),
              "--checkin", path.c_str(), "--gate", "North", "--date", "2024-05-15", nullptr);
        // Reached when execl fails. _exit skips the exit handlers and static destructors copied
        // from the parent, which would otherwise remove the shared work folder.
        _exit(127);
    }
    // The parent drops the child's ends, so that fgets meets the end of the output when the child
    // exits instead of waiting forever.
    close(toChild[0]);
    close(fromChild[1]);
    std::FILE *answers = fdopen(fromChild[0], "r");
    size_t i = 0;
    char line[8192];
    for (auto _ : state) {
        // One scan is sent and its answer read before the next, so an iteration is a full round
        // trip and no backlog builds up in the pipes.
        const std::string scan = texts[i++] + "\n";
        if (write(toChild[1], scan.data(), scan.size()) != ssize_t(scan.size())
            || !std::fgets(line, sizeof line, answers)) {
            state.SkipWithError("ticket-verify ended");
            break;
        }
        // The prefix is 7 characters long. Another answer ends the run, with the line itself as
        // the error text.
        if (std::string_view(line).substr(0, 7) != "valid: ") {
            state.SkipWithError(line);
            break;
        }
    }
    // Closing the input comes before waitpid: a child still waiting for a line would not exit, and
    // the wait would not return. waitpid then collects the child, so no zombie is left.
    close(toChild[1]);
    std::fclose(answers);
    int status = 0;
    waitpid(pid, &status, 0);
    state.counters["answers_per_s"] = benchmark::Counter(double(i), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_GateLineToAnswer)
    ->Iterations(kAdmissions)
    ->Unit(benchmark::kMicrosecond)
    ->UseRealTime();

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
