// An upload run of 10,000 orders (100 batches of 100), on top of the generated 30-day store, to
// the reference ticketing service on 127.0.0.1 over HTTPS, and the counter's own work per batch
// (recording the batch, reading its rows and tickets, building the batch object and its text,
// marking it "Success") beside the same writes and reads done directly through SQLite's C
// interface. The time a batch waits for the service is the run's time per batch less the counter's
// own time per batch. The run also reports the counter's CPU per batch (all its threads, TLS
// included; and the window's thread alone) and, in a pass of its own through a relay that counts
// them, the connections it opened to the service.

#include "benchSupport.h"
#include "generate.h"
#include "platform/paths.h"
#include "serviceBackedCounter.h"
#include "services/common_service_dio.h"
#include "services/databaseServices.h"
#include "services/settings.h"
#include "services/signInService.h"
#include "services/syncService.h"
#include "services/sync_controller.h"
#include "support/countingRelay.h"
#include "support/referenceService.h"
#include "support/runTask.h"
#include "testing/fakeConnectivity.h"
#include "testing/fakeDevice.h"
#include "wire/wireJson.h"

#include <QCoreApplication>
#include <QDateTime>
#include <benchmark/benchmark.h>
#include <cctype>
#include <cstdio>
#include <sqlite3.h>
#include <stdexcept>
#include <string>
#include <sys/resource.h>
#include <vector>

namespace {

// bench::bind is always called qualified: unqualified, a std::string argument brings std::bind
// in by argument-dependent lookup, which wins for rvalues and binds nothing.
using bench::databasesDir;
using bench::liveFile;
using bench::workDir;

constexpr int kOrders = 10000;
// The checks below compare with this number exactly, so the batch size has to divide 10,000
// without a remainder: 10,000 / 100 = 100.
constexpr int kBatches = kOrders / SyncService::batchSize;
// The SQL in addOrders repeats this name and the counter's as literals; they must change together,
// or the orders would belong to someone other than the signed-in operator.
const QString kUser = QStringLiteral("operator01");
const QString kCounter = QStringLiteral("CNT01");

// CPU time used so far, in milliseconds: of the whole process (RUSAGE_SELF) or of the calling
// thread (RUSAGE_THREAD).
double cpuMs(int who)
{
    rusage usage {};
    getrusage(who, &usage);
    auto ms = [](const timeval &t) { return double(t.tv_sec) * 1e3 + double(t.tv_usec) / 1e3; };
    return ms(usage.ru_utime) + ms(usage.ru_stime);
}

ReferenceService *s_service = nullptr;

QString templateFile()
{
    return workDir().filePath("template.db");
}

// A run that shows nothing.
struct SilentContext : SyncScreenContext
{
    void showSnackBar(const QString &, bool, int) override { }
    void openProgress() override { }
    void closeProgress() override { }
    void showSuccessDialog() override { }
};

// 10,000 printed orders of the signed-in operator, none in a batch yet, 2 or 3 tickets each.
void addOrders()
{
    DatabaseService::instance().close();
    bench::Raw raw(liveFile());
    raw.exec("BEGIN");
    sqlite3_stmt *order = nullptr, *ticket = nullptr;
    sqlite3_prepare_v2(
        raw.handle(),
        "INSERT INTO order_mstr (om_order_no, om_userid, om_counter_name, om_mnmt_code, "
        "om_mnmt_type, "
        "om_booked_date, om_nationality, om_nationality_code, om_adult_count, om_child_count, "
        "om_zor_amt, om_msm_fee, om_ac_fee, om_lda_fee, om_spl_fee, om_amount, om_payment_method, "
        "om_status, om_sync_status, om_created_by, om_created_at) "
        "VALUES (?1, 'operator01', 'CNT01', '1204', 'MONUMENT', '2024-05-01', 'Indian', 101, ?2, "
        "1, "
        "80.0, 10.0, 20.0, 4.0, 2.0, 116.0, 'Cash', 'PRINTED', '', 'operator01', "
        "'2024-05-01 10:00:00.000')",
        -1, &order, nullptr);
    sqlite3_prepare_v2(
        raw.handle(),
        "INSERT INTO ticket_mstr (tm_ticket_no, tm_type, tm_zor_fee, tm_total_fee, "
        "tm_booking_date, "
        "tm_created_at, tm_created_by, tm_om_order_no) "
        "VALUES (?1, ?2, 40, 58.0, '2024-05-01', '2024-05-01 10:00:00.000', 'operator01', ?3)",
        -1, &ticket, nullptr);
    // Order numbers unique to this process, so each run lands new orders at the service.
    const std::string prefix = "BENCH" + std::to_string(QDateTime::currentSecsSinceEpoch()) + "-";
    for (int i = 0; i < kOrders; ++i) {
        const std::string no = prefix + std::to_string(i);
        const int tickets = 2 + i % 2;
        bench::bindText(order, 1, no);
        sqlite3_bind_int(order, 2, tickets - 1);
        sqlite3_step(order);
        sqlite3_reset(order);
        for (int t = 0; t < tickets; ++t) {
            bench::bindText(ticket, 1, no + (t ? "C" : "A") + std::to_string(t + 1));
            bench::bindText(ticket, 2, t ? "CHILD" : "ADULT");
            bench::bindText(ticket, 3, no);
            sqlite3_step(ticket);
            sqlite3_reset(ticket);
        }
    }
    sqlite3_finalize(order);
    sqlite3_finalize(ticket);
    raw.exec("COMMIT; PRAGMA wal_checkpoint(TRUNCATE);");
}

// Puts the live store back to the template. The order is essential: the connection is closed
// before its file is replaced, and database() is called only once the copy is in place.
void freshStore()
{
    DatabaseService::instance().close();
    bench::copyFile(templateFile(), liveFile());
    DatabaseService::instance().database();
}

// The whole run: 100 batches recorded, sent and marked.
void BM_syncRun_program(benchmark::State &state)
{
    int batches = 0;
    double processCpu = 0, mainCpu = 0;
    for (auto _ : state) {
        state.PauseTiming();
        freshStore();
        SilentContext context;
        const double processBefore = cpuMs(RUSAGE_SELF), mainBefore = cpuMs(RUSAGE_THREAD);
        state.ResumeTiming();
        const SyncService::RunResults results
            = test_support::runTask(SyncService::syncData(context, kCounter));
        state.PauseTiming();
        processCpu += cpuMs(RUSAGE_SELF) - processBefore;
        mainCpu += cpuMs(RUSAGE_THREAD) - mainBefore;
        batches = int(results.size());
        for (const auto &result : results)
            if (!result.second) {
                const std::string why = ("batch not accepted: " + result.first).toStdString();
                state.SkipWithError(why.c_str());
                break;
            }
        if (batches != kBatches)
            state.SkipWithError("not 100 batches");
        state.ResumeTiming();
    }
    state.counters["batches"] = batches;
    const double runs = double(state.iterations()) * kBatches;
    state.counters["cpu_per_batch_ms"] = processCpu / runs;
    state.counters["main_cpu_per_batch_ms"] = mainCpu / runs;

    // Once more through a relay that counts the connections the run opens.
    {
        freshStore();
        test_support::CountingRelay relay;
        if (!relay.start(quint16(s_service->port()))) {
            state.SkipWithError("the relay did not start");
            return;
        }
        Settings settings = Settings::current();
        const QUrl direct = settings.serviceBaseUrl;
        settings.serviceBaseUrl = QUrl(relay.baseUrl(direct.toString()));
        Settings::install(settings);
        SilentContext context;
        const SyncService::RunResults results
            = test_support::runTask(SyncService::syncData(context, kCounter));
        settings.serviceBaseUrl = direct;
        Settings::install(settings);
        if (int(results.size()) != kBatches)
            state.SkipWithError("not 100 batches through the relay");
        state.counters["connections"] = relay.accepted();
    }

    // Once more, outside the timing: the longest the event loop went unserved during the run.
    freshStore();
    SilentContext context;
    const bench::StallReport stalls = bench::measureStalls([&context]() -> QCoro::Task<void> {
        QCoro::Task<SyncService::RunResults> run = SyncService::syncData(context, kCounter);
        const SyncService::RunResults results = co_await std::move(run);
        if (int(results.size()) != kBatches)
            throw std::runtime_error("not 100 batches");
    });
    if (!stalls.error.empty())
        state.SkipWithError(stalls.error.c_str());
    state.counters["longest_gap_ms"] = stalls.longestGapMs;
}

// The counter's own work for one batch: record it, build the batch object and its text, mark it.
void BM_syncBatchBody_program(benchmark::State &state)
{
    // One copy serves the whole benchmark: 100 iterations take 100 orders each, exactly the 10,000
    // there are. More iterations than kBatches would run out of orders.
    freshStore();
    DatabaseService &db = DatabaseService::instance();
    size_t bytes = 0;
    for (auto _ : state) {
        const QString batchId = SyncService::newBatchId(kCounter);
        // A batch that is not full would have a smaller body and cost less, so it ends the
        // benchmark instead of lowering the average.
        if (db.recordSyncBatch(batchId, SyncService::batchSize) != SyncService::batchSize) {
            state.SkipWithError("fewer than 100 orders left");
            break;
        }
        const std::string body = wire::jsonText(SyncDataController::batchObject(batchId));
        // Reported as body_bytes here and in the floor benchmark, so a reader can see whether the
        // two bodies are of like size.
        bytes = body.size();
        db.updateSyncMasterStatus(batchId, QStringLiteral("Success"));
    }
    state.counters["body_bytes"] = double(bytes);
}

// The same through the C interface: the batch's rows and marks in one transaction, then its
// sync rows, tickets and reasons read back and the same body built from them with the same JSON
// writer, then its status set.
void BM_syncBatchBody_floor(benchmark::State &state)
{
    DatabaseService::instance().close();
    bench::copyFile(templateFile(), liveFile());
    bench::Raw raw(liveFile());
    sqlite3 *h = raw.handle();
    sqlite3_stmt *pick = nullptr, *order = nullptr, *insert = nullptr, *mark = nullptr,
                 *rows = nullptr, *tickets = nullptr, *reason = nullptr, *status = nullptr;
    sqlite3_prepare_v2(
        h,
        "SELECT om_order_no, om_userid FROM order_mstr WHERE om_sync_status IS NULL OR "
        "om_sync_status != 'True' ORDER BY om_id LIMIT 100",
        -1, &pick, nullptr);
    sqlite3_prepare_v2(h, "SELECT * FROM order_mstr WHERE om_order_no = ?", -1, &order, nullptr);
    sqlite3_prepare_v2(
        h,
        "INSERT INTO sync_mstr (sm_btch_id, sm_ticket_id, sm_user_id, sm_counter_name, "
        "sm_mnmt_code, sm_booked_date, sm_nationality, sm_nationality_code, sm_adult_count, "
        "sm_child_count, sm_amount, sm_payment_method, sm_ticket_status, sm_sync_status, "
        "sm_sync_at, sm_created_by, sm_created_at, sm_updated_by, sm_updated_at) "
        "SELECT ?1, om_order_no, om_userid, om_counter_name, om_mnmt_code, om_booked_date, "
        "om_nationality, om_nationality_code, om_adult_count, om_child_count, om_amount, "
        "om_payment_method, om_status, 'New', ?2, om_created_by, om_created_at, 'System', ?2 "
        "FROM order_mstr WHERE om_order_no = ?3",
        -1, &insert, nullptr);
    // As the program marks them: through the order-number index, not the operator's.
    sqlite3_prepare_v2(
        h, "UPDATE order_mstr SET om_sync_status = 'True' WHERE +om_userid = ? AND om_order_no = ?",
        -1, &mark, nullptr);
    sqlite3_prepare_v2(h, "SELECT * FROM sync_mstr WHERE sm_btch_id = ? ORDER BY sm_id", -1, &rows,
                       nullptr);
    sqlite3_prepare_v2(
        h, "SELECT tm_ticket_no, tm_type FROM ticket_mstr WHERE tm_om_order_no = ? ORDER BY tm_id",
        -1, &tickets, nullptr);
    sqlite3_prepare_v2(h, "SELECT om_cancellation_reason FROM order_mstr WHERE om_order_no = ?", -1,
                       &reason, nullptr);
    sqlite3_prepare_v2(h, "UPDATE sync_mstr SET sm_sync_status = ? WHERE sm_btch_id = ?", -1,
                       &status, nullptr);
    auto readAll = [](sqlite3_stmt *stmt) {
        long long n = 0;
        while (sqlite3_step(stmt) == SQLITE_ROW) {
            for (int c = 0; c < sqlite3_column_count(stmt); ++c)
                n += sqlite3_column_type(stmt, c) == SQLITE_TEXT ? sqlite3_column_bytes(stmt, c)
                                                                 : sqlite3_column_int64(stmt, c);
            ++n;
        }
        sqlite3_reset(stmt);
        return n;
    };
    const std::string now
        = QDateTime::currentDateTime().toString("yyyy-MM-ddTHH:mm:ss.zzz").toStdString();
    const std::string createdDate
        = QDateTime::currentDateTime().toString("yyyy-MM-ddTHH:mm:ss").toStdString();
    // The sync rows are read whole (as the counter reads them); their columns by name.
    std::vector<std::pair<std::string, int>> syncColumns;
    for (int c = 0; c < sqlite3_column_count(rows); ++c)
        syncColumns.emplace_back(sqlite3_column_name(rows, c), c);
    auto syncColumn = [&](const char *name) {
        for (const auto &[columnName, index] : syncColumns)
            if (columnName == name)
                return index;
        throw std::runtime_error(std::string("no column ") + name);
    };
    auto lower = [](std::string text) {
        for (char &c : text)
            c = char(std::tolower(static_cast<unsigned char>(c)));
        return text;
    };
    auto upper = [](std::string text) {
        for (char &c : text)
            c = char(std::toupper(static_cast<unsigned char>(c)));
        return text;
    };
    size_t bytes = 0;
    long long sink = 0;
    for (auto _ : state) {
        const std::string batchId = SyncService::newBatchId(kCounter).toStdString();
        raw.exec("BEGIN IMMEDIATE");
        int taken = 0;
        while (sqlite3_step(pick) == SQLITE_ROW) {
            const std::string no = reinterpret_cast<const char *>(sqlite3_column_text(pick, 0));
            const std::string user = reinterpret_cast<const char *>(sqlite3_column_text(pick, 1));
            bench::bindText(order, 1, no);
            sink += readAll(order);
            bench::bindText(insert, 1, batchId);
            bench::bindText(insert, 2, now);
            bench::bindText(insert, 3, no);
            sqlite3_step(insert);
            sqlite3_reset(insert);
            bench::bindText(mark, 1, user);
            bench::bindText(mark, 2, no);
            sqlite3_step(mark);
            sqlite3_reset(mark);
            ++taken;
        }
        sqlite3_reset(pick);
        raw.exec("COMMIT");
        if (taken != SyncService::batchSize) {
            state.SkipWithError("fewer than 100 orders left");
            break;
        }
        // The body, as the counter builds it, from the rows read back.
        bench::bindText(rows, 1, batchId);
        wire::Json details = wire::Json::array();
        long long printed = 0;
        while (sqlite3_step(rows) == SQLITE_ROW) {
            const std::string no = bench::columnText(rows, syncColumn("sm_ticket_id"));
            wire::Json ticketList = wire::Json::array();
            bench::bindText(tickets, 1, no);
            while (sqlite3_step(tickets) == SQLITE_ROW) {
                wire::Json t = wire::Json::object();
                t["ticketNo"] = bench::columnText(tickets, 0);
                t["ticketType"] = lower(bench::columnText(tickets, 1));
                ticketList.push_back(std::move(t));
            }
            sqlite3_reset(tickets);
            const std::string ticketStatus
                = bench::columnText(rows, syncColumn("sm_ticket_status"));
            if (lower(ticketStatus) == "printed")
                ++printed;
            const std::string booked = bench::columnText(rows, syncColumn("sm_booked_date"));
            wire::Json entry = wire::Json::object();
            entry["orderNo"] = no;
            entry["tickets"] = std::move(ticketList);
            entry["bookedDate"]
                = booked.substr(8, 2) + "-" + booked.substr(5, 2) + "-" + booked.substr(0, 4);
            entry["userId"] = bench::columnText(rows, syncColumn("sm_user_id"));
            entry["counterId"] = bench::columnText(rows, syncColumn("sm_counter_name"));
            entry["mnmtCode"] = bench::columnText(rows, syncColumn("sm_mnmt_code"));
            const int code = syncColumn("sm_nationality_code");
            if (sqlite3_column_type(rows, code) == SQLITE_INTEGER)
                entry["visitorType"] = sqlite3_column_int64(rows, code);
            else
                entry["visitorType"] = bench::columnText(rows, code);
            entry["nationality"] = upper(bench::columnText(rows, syncColumn("sm_nationality")));
            entry["adultCount"] = sqlite3_column_int64(rows, syncColumn("sm_adult_count"));
            entry["childCount"] = sqlite3_column_int64(rows, syncColumn("sm_child_count"));
            entry["amount"] = sqlite3_column_double(rows, syncColumn("sm_amount"));
            entry["paymentMethod"]
                = lower(bench::columnText(rows, syncColumn("sm_payment_method")));
            entry["status"] = ticketStatus;
            bench::bindText(reason, 1, no);
            entry["remarks"]
                = sqlite3_step(reason) == SQLITE_ROW ? bench::columnText(reason, 0) : std::string();
            sqlite3_reset(reason);
            details.push_back(std::move(entry));
        }
        sqlite3_reset(rows);
        wire::Json batch = wire::Json::object();
        batch["batchId"] = batchId;
        batch["createdDate"] = createdDate;
        batch["status"] = "SUCCESSFULLY_PROCESSED";
        batch["totalTransactions"] = static_cast<long long>(details.size());
        batch["successfulTransactions"] = printed;
        batch["failedTransactions"] = static_cast<long long>(details.size()) - printed;
        batch["ticketDetails"] = std::move(details);
        bytes = wire::jsonText(batch).size();
        bench::bindText(status, 1, "Success");
        bench::bindText(status, 2, batchId);
        sqlite3_step(status);
        sqlite3_reset(status);
    }
    benchmark::DoNotOptimize(sink);
    state.counters["body_bytes"] = double(bytes);
    for (sqlite3_stmt *s : { pick, order, insert, mark, rows, tickets, reason, status })
        sqlite3_finalize(s);
}

} // namespace

BENCHMARK(BM_syncRun_program)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK(BM_syncBatchBody_program)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(kBatches);
BENCHMARK(BM_syncBatchBody_floor)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(kBatches);

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    Paths::setOverrides(
        { databasesDir(), workDir().filePath("backups"), workDir().filePath("exports") });

    bench::ServiceBackedCounter counter;
    counter.device.machineId = QStringLiteral("bench-machine");
    s_service = &counter.service;
    if (!counter.start({ { kUser, QStringLiteral("Secret@123") } }))
        return 1;

    // The 30-day store of a busy counter, every order of it already uploaded, under the 10,000
    // orders to send: the pick of unsent orders must not read the month.
    bench::StoreOptions options;
    options.allSynced = true;
    bench::generateStore(options);
    DatabaseService::instance().initializeDatabase();
    // Real time: the service refuses password envelopes stamped far from its own clock.
    const SignInOutcome signedIn
        = test_support::runTask(SignInService::loginFromAPI(kUser, QStringLiteral("Secret@123")));
    if (signedIn.next != SignInOutcome::Next::Home || CommonServices::token.isEmpty()) {
        std::fprintf(stderr, "sign-in failed: %s\n", qPrintable(signedIn.message));
        return 1;
    }
    addOrders();
    bench::copyFile(liveFile(), templateFile());

    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    DatabaseService::instance().close();
    return 0;
}
