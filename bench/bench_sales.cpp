// The write of a sale ("Proceed": one order, its tickets and their activity-log rows in one
// transaction) for 1, 10 and 60 tickets on the generated 30-day store (90,000 orders), beside
// the same inserts run directly through SQLite's C interface in one transaction.

#include "benchSupport.h"
#include "generate.h"
#include "platform/paths.h"
#include "services/bookingService.h"
#include "services/databaseServices.h"
#include "testing/fakeClock.h"

#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>
#include <array>
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using bench::bindText;
using bench::databasesDir;
using bench::liveFile;
using bench::workDir;

// Both kinds of benchmark share this moment: the program gets it through FakeClock, and the direct
// inserts repeat it as the literal '2024-06-30 12:00:00.000', so a change here has to be made in
// their SQL too.
const QDateTime kNow(QDate(2024, 6, 30), QTime(12, 0));

// Adults and children of a sale of n tickets (at most 50 adults and 10 children).
std::pair<int, int> split(int tickets)
{
    // Below 10 tickets there are no children; from there it is a fifth, capped. So 1 gives 1 adult
    // and 0 children, 10 gives 8 and 2, and 60 gives min(10, 12) = 10 children and 50 adults.
    const int children = tickets >= 10 ? std::min(10, tickets / 5) : 0;
    return { tickets - children, children };
}

// The benchmark library may call this several times with growing iteration counts, so the booking
// is set up anew at each call, outside the timed loop. Inside it only createOrder runs, and each
// pass writes another order from the same booking.
void proceedProgram(benchmark::State &state, int tickets)
{
    FakeClock clock(kNow);
    // Declared after the clock, so it is destroyed first and the clock outlives it.
    ClockOverride use(clock);
    BookingState booking("op1");
    booking.fetchMonumentListFromDatabase(); // the single monument and its Indian fees
    const auto [adults, children] = split(tickets);
    booking.adultsText = QString::number(adults);
    booking.childrenText = QString::number(children);
    for (auto _ : state) {
        if (!createOrder(booking, QStringLiteral("C01")))
            state.SkipWithError("the order was not written");
    }
}

// The order matters: saleLogRows fills each LogRow in it, and proceedFloor binds by the same
// position. A new column also needs another placeholder in the log insert.
constexpr std::array<const char *, 11> kLogColumns
    = { "al_system", "al_module",   "al_type",  "al_when", "al_who", "al_op",
        "al_class",  "al_instance", "al_error", "al_msg",  "al_date" };
using LogRow = std::array<std::string, kLogColumns.size()>;

std::string logColumnList()
{
    std::string list;
    for (const char *name : kLogColumns)
        list += (list.empty() ? "" : ", ") + std::string(name);
    return list;
}

// The activity-log rows the program writes inside the transaction of a sale of this size,
// taken from one real sale on the store.
std::vector<LogRow> saleLogRows(int tickets)
{
    DatabaseService &db = DatabaseService::instance();
    // The highest id before the sale marks where its rows begin. An aggregate query returns one
    // row even on an empty table, and coalesce turns its null into 0.
    const qint64 before = db.firstRow("SELECT coalesce(max(al_id), 0) AS last FROM activity_log")
                              ->value("last")
                              .toLongLong();
    FakeClock clock(kNow);
    ClockOverride use(clock);
    BookingState booking("op1");
    booking.fetchMonumentListFromDatabase();
    const auto [adults, children] = split(tickets);
    booking.adultsText = QString::number(adults);
    booking.childrenText = QString::number(children);
    if (!createOrder(booking, QStringLiteral("C01")))
        throw std::runtime_error("the sample sale was not written");
    std::vector<LogRow> rows;
    const QString sql = QString::fromStdString(
        "SELECT " + logColumnList() + " FROM activity_log WHERE al_id > ? ORDER BY al_id");
    for (const QVariantMap &row : db.rows(sql, { before })) {
        LogRow r;
        for (size_t c = 0; c < kLogColumns.size(); ++c)
            r[c] = row.value(QLatin1String(kLogColumns[c])).toString().toStdString();
        // Every value is kept as text, and a null becomes an empty string.
        rows.push_back(r);
    }
    return rows;
}

// The sale's order, its tickets and the activity-log rows the program writes with them, in one
// durable transaction.
void proceedFloor(benchmark::State &state, int tickets)
{
    // This has to come before the close below, because it makes a real sale through
    // DatabaseService. That sale stays in the store and is not timed.
    const std::vector<LogRow> logRows = saleLogRows(tickets);
    DatabaseService::instance().close();
    bench::Raw raw(liveFile());
    sqlite3_stmt *order = nullptr, *ticket = nullptr, *log = nullptr;
    const std::string logInsert = "INSERT INTO activity_log (" + logColumnList()
        + ") VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)";
    sqlite3_prepare_v2(raw.handle(), logInsert.c_str(), -1, &log, nullptr);
    // Only the order number and the two counts are bound; the other values are literals, so the
    // timed loop does little beyond SQLite's own work.
    sqlite3_prepare_v2(
        raw.handle(),
        "INSERT INTO order_mstr (om_order_no, om_userid, om_counter_name, om_mnmt_code, "
        "om_mnmt_type, "
        "om_booked_date, om_nationality, om_nationality_code, om_adult_count, om_child_count, "
        "om_zor_amt, om_msm_fee, om_ac_fee, om_lda_fee, om_spl_fee, om_amount, om_payment_method, "
        "om_status, om_sync_status, om_created_by, om_created_at) "
        "VALUES (?, 'op1', 'C01', '0123', 'A', '2024-06-30', 'Indian', 101, ?, ?, 40, 5.0, 10.0, "
        "2.0, "
        "1.0, 57.0, 'Cash', 'QRGENERATED', '', 'op1', '2024-06-30 12:00:00.000')",
        -1, &order, nullptr);
    sqlite3_prepare_v2(
        raw.handle(),
        "INSERT INTO ticket_mstr (tm_ticket_no, tm_om_order_no, tm_type, tm_zor_fee, tm_ac_fee, "
        "tm_lda_fee, tm_msm_fee, tm_spl_fee, tm_total_fee, tm_booking_date, tm_created_at, "
        "tm_created_by) VALUES (?, ?, 'ADULT', 40, 10.0, 2.0, 5.0, 1.0, 58.0, '2024-06-30', "
        "'2024-06-30 12:00:00.000', 'op1')",
        -1, &ticket, nullptr);
    const auto [adults, children] = split(tickets);
    long long n = 0;
    for (auto _ : state) {
        const std::string no = "FLOOR" + std::to_string(++n);
        // IMMEDIATE takes the write lock at the start instead of at the first insert. Without a
        // transaction SQLite would commit each insert separately, and 60 tickets would pay for
        // over 60 commits.
        raw.exec("BEGIN IMMEDIATE");
        bindText(order, 1, no);
        sqlite3_bind_int(order, 2, adults);
        sqlite3_bind_int(order, 3, children);
        sqlite3_step(order);
        // A stepped statement must be reset before new values can be bound to it, so each insert
        // here ends with a reset.
        sqlite3_reset(order);
        for (int t = 0; t < tickets; ++t) {
            bindText(ticket, 1, no + "T" + std::to_string(t));
            bindText(ticket, 2, no);
            sqlite3_step(ticket);
            sqlite3_reset(ticket);
        }
        for (const LogRow &row : logRows) {
            // SQLite numbers parameters from 1 while the array starts at 0, hence c + 1.
            for (size_t c = 0; c < row.size(); ++c)
                bindText(log, int(c + 1), row[c]);
            sqlite3_step(log);
            sqlite3_reset(log);
        }
        // The commit is inside the loop, so its cost counts in the time of each sale.
        raw.exec("COMMIT");
    }
    state.counters["log_rows"] = double(logRows.size());
    // The statements belong to raw's connection and are finalized while it is still open; raw
    // itself goes at the end of the function.
    sqlite3_finalize(order);
    sqlite3_finalize(ticket);
    sqlite3_finalize(log);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    // The store is built once, before anything is registered, and all six benchmarks share it, so
    // rows written by one are there for the next.
    bench::generateStore();
    for (int tickets : { 1, 10, 60 }) {
        const std::string name = "BM_proceed" + std::to_string(tickets) + "tickets";
        // The lambda copies tickets because it runs later, in RunSpecifiedBenchmarks, when the
        // loop variable is gone. Real time is used so that waiting for the disk counts, which CPU
        // time would leave out.
        benchmark::RegisterBenchmark((name + "_program").c_str(),
                                     [tickets](benchmark::State &s) { proceedProgram(s, tickets); })
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime();
        benchmark::RegisterBenchmark((name + "_floor").c_str(),
                                     [tickets](benchmark::State &s) { proceedFloor(s, tickets); })
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime();
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    DatabaseService::instance().close();
    return 0;
}
