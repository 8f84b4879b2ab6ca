// Gates across a site, on a PostgreSQL server started here as the tests start theirs (syncing
// each commit to the disk, as a site's server does): admissions per second through GateCheckin
// and SiteAdmissions online (QR check, one call of the site's gate_admit, whose INSERT … ON
// CONFLICT DO NOTHING names the gate from the login, the journal's copy) beside the bare INSERT
// through libpq on the same server and the same kind of connection (the floor); and the time a scan
// waits when the server stops answering (the deadline), and a scan answered from the journal once
// the gate knows it is offline.

#include "gateCheckin.h"
#include "gateTickets.h"
#include "services/qrCodeGeneratorService.h"
#include "services/settings.h"
#include "siteCheckin.h"
#include "support/pgServer.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <csignal>
#include <libpq-fe.h>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int kAdmissions = 2000;

// QR texts of tickets valid on 2024-05-15, numbered from `first`.
std::vector<std::string> tickets(int first, int count)
{
    return bench::gateTickets(first, count, [](int) -> qint64 { return 1204; });
}

// One server for the whole run, a database per benchmark.
struct Site
{
    static Site &get()
    {
        static Site site;
        return site;
    }
    std::string create()
    {
        const QString name = QStringLiteral("bench_%1").arg(++databases);
        return server.createSite(name, TICKET_VERIFY_EXECUTABLE).toStdString();
    }
    test_support::PgServer server { true };
    QTemporaryDir journals;
    int databases = 0;

private:
    Site() { qputenv("PGPASSFILE", server.passFile().toUtf8()); }
};

bool ready(benchmark::State &state)
{
    if (!test_support::PgServer::missing().isEmpty()) {
        state.SkipWithError(test_support::PgServer::missing().toStdString().c_str());
        return false;
    }
    if (!Site::get().server.ok()) {
        state.SkipWithError(Site::get().server.error().toStdString().c_str());
        return false;
    }
    return true;
}

std::unique_ptr<gate::SiteAdmissions> onlineGate(const std::string &uri, const std::string &name,
                                                 std::chrono::milliseconds deadline)
{
    auto site = std::make_unique<gate::SiteAdmissions>(gate::SiteAdmissions::Options {
        uri, QDir(Site::get().journals.path()).filePath(QString::fromStdString(name)).toStdString(),
        deadline, std::chrono::milliseconds(2000) });
    site->resume(deadline, std::chrono::seconds(10), true);
    return site;
}

void BM_SiteAdmission_program(benchmark::State &state)
{
    if (!ready(state))
        return;
    const std::vector<std::string> texts = tickets(0, kAdmissions);
    auto site = onlineGate(Site::get().create(), "program.db", std::chrono::milliseconds(1500));
    if (site->status() != gate::SiteAdmissions::Status::Online) {
        state.SkipWithError(site->problem().c_str());
        return;
    }
    const gate::GateCheckin checkin(bench::gateKeys(), site.get(), nullptr, "North", "2024-05-15");
    size_t i = 0;
    for (auto _ : state) {
        const gate::GateAnswer answer = checkin.answer(texts[i++], gate::localNow().timestamp);
        if (!answer.admitted() || answer.offline) {
            state.SkipWithError(answer.line.c_str());
            break;
        }
    }
    state.counters["admissions_per_s"] = benchmark::Counter(double(i), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_SiteAdmission_program)
    ->Iterations(kAdmissions)
    ->Unit(benchmark::kMicrosecond)
    ->UseRealTime();

void BM_SiteAdmission_floor(benchmark::State &state)
{
    if (!ready(state))
        return;
    const std::string uri = Site::get().create();
    // Gates record through the site's function; the floor is the bare INSERT, which only this
    // benchmark's database lets the gates' login make.
    Site::get().server.query(QString::fromStdString(uri.substr(uri.rfind('/') + 1)),
                             "GRANT INSERT ON admissions TO " + test_support::PgServer::gateRole());
    std::unique_ptr<PGconn, void (*)(PGconn *)> conn(PQconnectdb(uri.c_str()), PQfinish);
    if (PQstatus(conn.get()) != CONNECTION_OK) {
        state.SkipWithError(PQerrorMessage(conn.get()));
        return;
    }
    PQclear(PQprepare(conn.get(), "admit",
                      "INSERT INTO admissions (ticket_no, admission_id, monument_code,"
                      " visitor_type, gate_day, admitted_at, gate, offline)"
                      " VALUES ($1, $2, $3, $4, $5, $6, $7, $8) ON CONFLICT DO NOTHING",
                      0, nullptr));
    int i = 0;
    for (auto _ : state) {
        const std::string ticket = "KXPQDA120240515C01" + std::to_string(10000000 + i);
        const std::string id = std::to_string(1000000000 + i++);
        const std::string stamp = gate::localNow().timestamp;
        const char *values[] = { ticket.c_str(), id.c_str(),    "1204",  "Indian",
                                 "2024-05-15",   stamp.c_str(), "North", "false" };
        PGresult *result = PQexecPrepared(conn.get(), "admit", 8, values, nullptr, nullptr, 0);
        const bool ok = PQresultStatus(result) == PGRES_COMMAND_OK;
        PQclear(result);
        if (!ok) {
            state.SkipWithError(PQerrorMessage(conn.get()));
            break;
        }
    }
    state.counters["admissions_per_s"] = benchmark::Counter(double(i), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_SiteAdmission_floor)
    ->Iterations(kAdmissions)
    ->Unit(benchmark::kMicrosecond)
    ->UseRealTime();

// The server stops answering mid-stream (its process for this gate's connection held with
// SIGSTOP): the scan that finds out waits the deadline, then is answered from the journal.
void BM_SiteScanServerSilent(benchmark::State &state)
{
    if (!ready(state))
        return;
    const std::string uri = Site::get().create();
    // Each repetition scans tickets and keeps journals of its own: a ticket already admitted by
    // an earlier one would be refused.
    static int repetition = 0;
    ++repetition;
    const std::vector<std::string> texts = tickets(5000000 + 100 * repetition, 16);
    size_t i = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto site = onlineGate(
            uri, "silent-" + std::to_string(repetition) + "-" + std::to_string(i) + ".db",
            std::chrono::milliseconds(1500));
        const gate::GateCheckin checkin(bench::gateKeys(), site.get(), nullptr, "North",
                                        "2024-05-15");
        const QString database = QString::fromStdString(uri.substr(uri.rfind('/') + 1));
        const QStringList pids = Site::get().server.query(
            database, "SELECT pid FROM pg_stat_activity WHERE application_name = 'ticket-gate'");
        for (const QString &pid : pids)
            ::kill(pid.toInt(), SIGSTOP);
        state.ResumeTiming();
        const gate::GateAnswer answer = checkin.answer(texts[i++], gate::localNow().timestamp);
        state.PauseTiming();
        for (const QString &pid : pids)
            ::kill(pid.toInt(), SIGCONT);
        if (!answer.admitted() || !answer.offline) {
            state.SkipWithError(answer.line.c_str());
            break;
        }
        state.ResumeTiming();
    }
}
BENCHMARK(BM_SiteScanServerSilent)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

// Once offline, a scan is answered from the journal (synced to the disk before the answer).
void BM_SiteScanOffline(benchmark::State &state)
{
    if (!ready(state))
        return;
    // Tickets and a journal of each repetition's own, as above.
    static int repetition = 0;
    ++repetition;
    const std::vector<std::string> texts = tickets(6000000 + 1000 * repetition, 500);
    // Nothing listens there: the gate is offline from its start.
    gate::SiteAdmissions site({ "postgresql://gate_user@127.0.0.1:1/none",
                                QDir(Site::get().journals.path())
                                    .filePath(QStringLiteral("offline-%1.db").arg(repetition))
                                    .toStdString(),
                                std::chrono::milliseconds(1500), std::chrono::hours(1) });
    site.resume(std::chrono::milliseconds(1500), std::chrono::seconds(1), true);
    const gate::GateCheckin checkin(bench::gateKeys(), &site, nullptr, "North", "2024-05-15");
    size_t i = 0;
    for (auto _ : state) {
        const gate::GateAnswer answer = checkin.answer(texts[i++], gate::localNow().timestamp);
        if (!answer.admitted() || !answer.offline) {
            state.SkipWithError(answer.line.c_str());
            break;
        }
    }
}
BENCHMARK(BM_SiteScanOffline)->Iterations(500)->Unit(benchmark::kMicrosecond)->UseRealTime();

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
