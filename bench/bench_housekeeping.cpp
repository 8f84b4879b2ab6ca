// Old-data deletion and the database backup on a store of 100,000 orders, each beside the same
// work done directly through SQLite's C interface in one piece. Beside the program's time,
// longest_gap_ms is the longest the event loop went without serving a 10 ms timer during the
// job (the window's longest freeze); the floor, run in one piece, freezes for its whole time.

#include "benchSupport.h"
#include "platform/paths.h"
#include "services/databaseBackupService.h"
#include "services/databaseServices.h"
#include "testing/fakeClock.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <random>
#include <sqlite3.h>

namespace {

using bench::bindText;
using bench::databasesDir;
using bench::liveFile;
using bench::workDir;

// Order numbers run from ZOR1000000 to ZOR1099999, so every one has the same length.
constexpr int kOrders = 100000;
// Both the generated dates and the 30-day cutoff are counted from this moment, so the share of old
// rows is the same on whatever day the benchmark runs.
const QDateTime kNow(QDate(2024, 6, 30), QTime(12, 0));

QString templateFile()
{
    return workDir().filePath("template.db");
}

// 100,000 orders over the last 60 days (half of them past the 30-day cutoff), 2.5 tickets an
// order, one sync row for nine orders in ten (mostly "Success"), three log rows per sale.
void generateTemplate()
{
    // The folders are redirected before the service is first used here, so that the schema and
    // everything after it land in the work folder.
    Paths::setOverrides(
        { databasesDir(), workDir().filePath("backups"), workDir().filePath("exports") });
    DatabaseService::instance().initializeDatabase(); // the program's own schema and indexes
    DatabaseService::instance().close();

    bench::Raw raw(liveFile());
    // One transaction holds all the inserts; without it SQLite would commit after each statement.
    raw.exec("BEGIN");
    sqlite3_stmt *order = nullptr, *ticket = nullptr, *sync = nullptr, *log = nullptr;
    sqlite3_prepare_v2(
        raw.handle(),
        "INSERT INTO order_mstr (om_order_no, om_userid, om_counter_name, om_mnmt_code, "
        "om_booked_date, "
        "om_nationality, om_nationality_code, om_adult_count, om_child_count, om_amount, "
        "om_payment_method, om_status, om_sync_status, om_created_by, om_created_at) "
        "VALUES (?, 'op1', 'C1', 'M01', ?, 'Indian', 101, 2, 1, 120.0, 'CASH', 'PRINTED', ?, "
        "'System', ?)",
        -1, &order, nullptr);
    sqlite3_prepare_v2(raw.handle(),
                       "INSERT INTO ticket_mstr (tm_ticket_no, tm_type, tm_zor_fee, tm_total_fee, "
                       "tm_booking_date, "
                       "tm_created_at, tm_created_by, tm_om_order_no) VALUES (?, 'ADULT', 40, "
                       "40.0, ?, ?, 'System', ?)",
                       -1, &ticket, nullptr);
    sqlite3_prepare_v2(raw.handle(),
                       "INSERT INTO sync_mstr (sm_btch_id, sm_ticket_id, sm_user_id, "
                       "sm_booked_date, sm_sync_status, "
                       "sm_sync_at, sm_created_at, sm_updated_at, sm_updated_by) "
                       "VALUES (?, ?, 'op1', ?, ?, ?, ?, ?, 'System')",
                       -1, &sync, nullptr);
    sqlite3_prepare_v2(
        raw.handle(),
        "INSERT INTO activity_log (al_system, al_module, al_type, al_when, al_who, al_op, "
        "al_class, "
        "al_instance, al_error, al_msg, al_date) "
        "VALUES ('windows', 'DATABASE', 'Order Data', ?, '', 'Insert Order Details.', '', '', '', "
        "'Success', ?)",
        -1, &log, nullptr);
    // A fixed seed gives the same mix of synced, failed and unsynced orders on each run, so times
    // can be compared.
    std::mt19937 random(42);
    const qint64 start = kNow.addDays(-60).toSecsSinceEpoch();
    // The 64-bit type matters: span * i reaches about 5.2e11 before the division. Orders lie 51.84
    // s apart, and order 50,000 falls 2,592,000 s, or 30 days, after the start.
    const qint64 span = 60LL * 24 * 3600;
    for (int i = 0; i < kOrders; ++i) {
        const QDateTime at = QDateTime::fromSecsSinceEpoch(start + span * i / kOrders);
        const std::string created = at.toString("yyyy-MM-dd HH:mm:ss.zzz").toStdString();
        const std::string day = at.toString("yyyy-MM-dd").toStdString();
        const std::string no = "ZOR" + std::to_string(1000000 + i);
        // 0 to 7 get a "Success" sync row, 8 a "Fail" row, and 9 no row and an empty sync status
        // on the order.
        const int kind = int(random() % 10);
        bindText(order, 1, no);
        bindText(order, 2, day);
        bindText(order, 3, kind < 9 ? "True" : "");
        bindText(order, 4, created);
        sqlite3_step(order);
        sqlite3_reset(order);
        // Even orders get two tickets and odd ones three, 250,000 in all.
        const int tickets = 2 + int(i % 2); // 2.5 on average
        for (int t = 0; t < tickets; ++t) {
            bindText(ticket, 1, no + "A" + std::to_string(t + 1));
            bindText(ticket, 2, day);
            bindText(ticket, 3, created);
            bindText(ticket, 4, no);
            sqlite3_step(ticket);
            sqlite3_reset(ticket);
        }
        if (kind < 9) {
            // Sync times carry a T between date and time where the creation times have a space.
            // The deletes cut both to 19 characters and pass them through datetime(), which reads
            // either form.
            const std::string iso = at.toString("yyyy-MM-ddTHH:mm:ss.zzz").toStdString();
            // A hundred consecutive orders share a batch id: orders 0 to 99 get C1100000, the last
            // hundred C1100999.
            bindText(sync, 1, "C1" + std::to_string(100000 + i / 100));
            // The sm_ticket_id column holds the order number, not a ticket number; the deletes
            // match it against om_order_no.
            bindText(sync, 2, no);
            bindText(sync, 3, day);
            bindText(sync, 4, kind < 8 ? "Success" : "Fail");
            bindText(sync, 5, iso);
            bindText(sync, 6, created);
            bindText(sync, 7, iso);
            sqlite3_step(sync);
            sqlite3_reset(sync);
        }
        for (int l = 0; l < 3; ++l) {
            bindText(log, 1, created);
            // The log's date has no time, so datetime() reads it as midnight. Against a cutoff at
            // noon, all log rows of the cutoff day count as old, those of its afternoon too.
            bindText(log, 2, day);
            sqlite3_step(log);
            sqlite3_reset(log);
        }
    }
    // The statements are finalized while the connection is still open, since SQLite refuses to
    // close a connection that has unfinalized ones.
    for (sqlite3_stmt *s : { order, ticket, sync, log })
        sqlite3_finalize(s);
    // The checkpoint moves whatever is in the write-ahead log into the main file, because the
    // template is made by copying that file alone. It has to follow the COMMIT.
    raw.exec("COMMIT; PRAGMA wal_checkpoint(TRUNCATE);");
}

// Replaces the live file as a whole, so no connection may have it open at the time. The program
// benchmarks close the service when they end for this reason.
void freshLiveCopy()
{
    bench::copyFile(templateFile(), liveFile());
}

// The statements the counter runs, bound with the same cutoff.
const char *const kDeleteStatements[] = {
    "DELETE FROM order_mstr WHERE datetime(substr(om_created_at, 1, 19)) < datetime(?1) AND EXISTS "
    "(SELECT 1 FROM "
    "sync_mstr WHERE sync_mstr.sm_ticket_id = order_mstr.om_order_no AND sync_mstr.sm_sync_status "
    "= 'Success')",
    "DELETE FROM ticket_mstr WHERE datetime(substr(tm_created_at, 1, 19)) < datetime(?1) AND NOT "
    "EXISTS (SELECT 1 "
    "FROM order_mstr WHERE order_mstr.om_order_no = ticket_mstr.tm_om_order_no)",
    "DELETE FROM activity_log WHERE datetime(substr(al_date, 1, 19)) < datetime(?1)",
    "DELETE FROM sync_mstr WHERE datetime(substr(sm_sync_at, 1, 19)) < datetime(?1) AND "
    "sm_ticket_id NOT IN (SELECT "
    "om_order_no FROM order_mstr WHERE om_order_no IS NOT NULL)",
    "DELETE FROM audit_log WHERE datetime(substr(adl_login_at, 1, 19)) < datetime(?1)",
};

// The longest gap over a benchmark's iterations, reported beside its time.
void reportGap(benchmark::State &state, double longestGapMs)
{
    state.counters["longest_gap_ms"] = longestGapMs;
}

// A deletion uses up its own input: a second run on the same file would find the old rows already
// gone. Each iteration therefore closes the service, restores the full store and reconnects, all
// with the timer paused.
void BM_deleteOldData_program(benchmark::State &state)
{
    FakeClock clock(kNow);
    ClockOverride use(clock);
    double longestGap = 0;
    for (auto _ : state) {
        state.PauseTiming();
        DatabaseService::instance().close();
        freshLiveCopy();
        DatabaseService::instance().database();
        state.ResumeTiming();
        const bench::StallReport stalls
            = bench::measureStalls([] { return DatabaseService::instance().deleteOldData(); });
        if (!stalls.error.empty())
            state.SkipWithError(stalls.error.c_str());
        // The worst gap is kept, not an average, as one long freeze is what an operator would
        // notice.
        longestGap = std::max(longestGap, stalls.longestGapMs);
    }
    reportGap(state, longestGap);
    DatabaseService::instance().close();
}

void BM_deleteOldData_floor(benchmark::State &state)
{
    // The cutoff is 2024-05-31T12:00:00, worked out from kNow directly, so this benchmark needs no
    // fake clock.
    const std::string cutoff
        = kNow.addSecs(-30LL * 24 * 3600).toString("yyyy-MM-ddTHH:mm:ss").toStdString();
    for (auto _ : state) {
        state.PauseTiming();
        freshLiveCopy();
        {
            bench::Raw raw(liveFile());
            state.ResumeTiming();
            // Takes the write lock at the start and puts all the deletes in one transaction.
            raw.exec("BEGIN IMMEDIATE");
            // The order counts: tickets and sync rows go only once their order is gone, so orders
            // are deleted first. An old order with a "Success" row takes its tickets and sync row
            // with it; one with only a "Fail" row stays, and so do they.
            for (const char *sql : kDeleteStatements) {
                sqlite3_stmt *stmt = nullptr;
                sqlite3_prepare_v2(raw.handle(), sql, -1, &stmt, nullptr);
                bindText(stmt, 1, cutoff);
                // A DELETE returns no rows, so a single step that succeeds gives SQLITE_DONE.
                if (sqlite3_step(stmt) != SQLITE_DONE)
                    state.SkipWithError(sqlite3_errmsg(raw.handle()));
                sqlite3_finalize(stmt);
            }
            raw.exec("COMMIT");
            // Paused inside the block so that closing the connection at its end is not timed.
            state.PauseTiming();
        }
        state.ResumeTiming();
    }
}

// A backup leaves the store as it was, so one fresh copy serves all iterations.
void BM_backup_program(benchmark::State &state)
{
    DatabaseService::instance().close();
    freshLiveCopy();
    DatabaseService::instance().database();
    FakeClock clock(kNow);
    ClockOverride use(clock);
    double longestGap = 0;
    for (auto _ : state) {
        QString path;
        DatabaseBackupService backups;
        // The wrapper turns a task that yields a path into the void task measured here, and hands
        // the path out by reference for the check below.
        const bench::StallReport stalls = bench::measureStalls([&]() -> QCoro::Task<void> {
            QCoro::Task<QString> backup = backups.backupDatabaseFile();
            path = co_await std::move(backup);
        });
        longestGap = std::max(longestGap, stalls.longestGapMs);
        state.PauseTiming();
        if (path.isEmpty())
            state.SkipWithError("backup failed");
        QFile::remove(path);
        state.ResumeTiming();
    }
    reportGap(state, longestGap);
    DatabaseService::instance().close();
}

// SQLite's backup of the live connection in one step, into a file made a plain (rollback
// journal) database as the program's snapshot is.
void BM_backup_floor(benchmark::State &state)
{
    freshLiveCopy();
    bench::Raw raw(liveFile());
    const QString target = workDir().filePath("floor-backup.db");
    for (auto _ : state) {
        sqlite3 *copy = nullptr;
        sqlite3_open_v2(target.toUtf8().constData(), &copy,
                        SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
        // Without a journal or syncs the pages are copied at full speed; durability is restored
        // after the copy.
        sqlite3_exec(copy, "PRAGMA journal_mode=OFF; PRAGMA synchronous=OFF", nullptr, nullptr,
                     nullptr);
        sqlite3_backup *backup = sqlite3_backup_init(copy, "main", raw.handle(), "main");
        // A page count of -1 copies the whole database in one call, which ends in SQLITE_DONE.
        const int rc = backup ? sqlite3_backup_step(backup, -1) : SQLITE_ERROR;
        sqlite3_backup_finish(backup);
        // Synchronous goes back to FULL first, so that the writes of the journal mode changes are
        // synced. Ending on DELETE leaves a file that needs no write-ahead log beside it.
        sqlite3_exec(copy,
                     "PRAGMA synchronous=FULL; PRAGMA journal_mode=WAL; PRAGMA journal_mode=DELETE",
                     nullptr, nullptr, nullptr);
        sqlite3_close(copy);
        state.PauseTiming();
        if (rc != SQLITE_DONE)
            state.SkipWithError("backup failed");
        QFile::remove(target);
        state.ResumeTiming();
    }
}

} // namespace

// The count is fixed because the untimed preparation would otherwise be repeated as often as the
// library chose. Real time is used since CPU time leaves out waiting for the disk.
BENCHMARK(BM_deleteOldData_program)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_deleteOldData_floor)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_backup_program)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_backup_floor)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    // The store is built in the live file and then copied aside as the template, which must exist
    // before any benchmark asks for a fresh copy.
    generateTemplate();
    bench::copyFile(liveFile(), templateFile());
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
