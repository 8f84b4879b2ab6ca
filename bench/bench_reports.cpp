// The six report queries of the history and reports screens on a generated 30-day store
// (90,000 orders, 225,000 tickets), each for one day and for the 30 days, beside the same SQL
// stepped directly through SQLite's C interface; and the CSV and XLSX export of the 30-day day
// report beside the same file written directly.

#include "benchSupport.h"
#include "models/report_model.h"
#include "services/clock.h"
#include "services/databaseServices.h"
#include "services/paths.h"
#include "services/reportViews.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>

#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <xlsxwriter.h>

#include <array>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

namespace {

// bench::bind is always called qualified: unqualified, a std::string argument brings std::bind
// in by argument-dependent lookup, which wins for rvalues and binds nothing.
using bench::databasesDir;
using bench::liveFile;
using bench::workDir;

constexpr int kDays = 30;
constexpr int kOrdersPerDay = 3000;
const QDate kFirstDay(2024, 6, 1);
const QDateTime kNow(QDate(2024, 6, 30), QTime(18, 0));

// One day in the middle of the month and the whole month.
struct Range
{
    const char *start;
    const char *end;
};
constexpr Range kOneDay { "2024-06-15", "2024-06-15" };
constexpr Range kMonth { "2024-06-01", "2024-06-30" };
const Range &range(const benchmark::State &state) { return state.range(0) == 1 ? kOneDay : kMonth; }

const char *const kUser = "op1";
const char *const kStatus = "PRINTED";

// 3,000 orders a day over June 2024 from four operators at three counters, statuses printed
// (8 in 10), QR generated and cancelled, four kinds of monument, 2 or 3 tickets an order; sync
// rows "Success" (8 in 10), "Fail", "New" and none; 40 sign-ins a day in the audit log.
void generate()
{
    Paths::setOverrides({ databasesDir(), workDir().filePath("backups"), workDir().filePath("exports") });
    DatabaseService::instance().initializeDatabase(); // the program's own schema and indexes
    DatabaseService::instance().close();

    bench::Raw raw(liveFile());
    raw.exec("BEGIN");
    sqlite3_stmt *order = nullptr, *ticket = nullptr, *sync = nullptr, *audit = nullptr;
    sqlite3_prepare_v2(raw.handle(),
                       "INSERT INTO order_mstr (om_order_no, om_userid, om_counter_name, om_mnmt_code, om_mnmt_type, "
                       "om_booked_date, om_nationality, om_nationality_code, om_adult_count, om_child_count, "
                       "om_zor_amt, om_msm_fee, om_ac_fee, om_lda_fee, om_spl_fee, om_amount, om_payment_method, "
                       "om_status, om_cancellation_reason, om_sync_status, om_created_by, om_created_at) "
                       "VALUES (?1, ?2, ?3, '0123', ?4, ?5, ?6, ?7, ?8, ?9, 80.0, 10.0, 20.0, 4.0, 2.0, 116.0, ?10, "
                       "?11, ?12, ?13, ?2, ?14)",
                       -1, &order, nullptr);
    sqlite3_prepare_v2(raw.handle(),
                       "INSERT INTO ticket_mstr (tm_ticket_no, tm_type, tm_zor_fee, tm_msm_fee, tm_spl_fee, "
                       "tm_lda_fee, tm_ac_fee, tm_total_fee, tm_booking_date, tm_created_at, tm_created_by, "
                       "tm_om_order_no) VALUES (?1, ?2, 40, 5.0, 1.0, 2.0, 10.0, 58.0, ?3, ?4, ?5, ?6)",
                       -1, &ticket, nullptr);
    sqlite3_prepare_v2(raw.handle(),
                       "INSERT INTO sync_mstr (sm_btch_id, sm_ticket_id, sm_user_id, sm_counter_name, sm_mnmt_code, "
                       "sm_booked_date, sm_nationality, sm_nationality_code, sm_adult_count, sm_child_count, "
                       "sm_amount, sm_payment_method, sm_ticket_status, sm_sync_status, sm_sync_at, sm_created_at, "
                       "sm_created_by, sm_updated_at, sm_updated_by) "
                       "VALUES (?1, ?2, ?3, ?4, '0123', ?5, ?6, ?7, 2, 0, 116.0, ?8, ?9, ?10, ?11, ?12, ?3, ?11, "
                       "'System')",
                       -1, &sync, nullptr);
    sqlite3_prepare_v2(raw.handle(),
                       "INSERT INTO audit_log (adl_who, adl_login_at, adl_logout_at, adl_mode, adl_create_date) "
                       "VALUES (?, ?, ?, ?, ?)",
                       -1, &audit, nullptr);
    const char *const types[] = { "MONUMENT", "MAUSOLEUM", "MUSEUM", "COMBO" };
    const char *const nationalities[] = { "Indian", "Foreigner", "SAARC" };
    const char *const payments[] = { "Cash", "UPI", "Card" };
    int n = 0;
    for (int d = 0; d < kDays; ++d) {
        const QDate date = kFirstDay.addDays(d);
        const std::string day = date.toString("yyyy-MM-dd").toStdString();
        for (int i = 0; i < kOrdersPerDay; ++i, ++n) {
            const QDateTime at(date, QTime(8, 0).addSecs(i * 12)); // 08:00 to 18:00
            const std::string created = at.toString("yyyy-MM-dd HH:mm:ss.zzz").toStdString();
            const std::string iso = at.toString("yyyy-MM-ddTHH:mm:ss.zzz").toStdString();
            const std::string no = "ORD" + std::to_string(10000000 + n);
            const int user = n % 4;
            const std::string userId = "op" + std::to_string(user + 1);
            const std::string counter = "C" + std::to_string(user % 3 + 1);
            const int kind = (n / 7) % 10;
            const char *status = kind < 8 ? "PRINTED" : kind == 8 ? "QRGENERATED" : "CANCELLED";
            const int syncKind = (n / 3) % 25; // 0-19 Success, 20-21 Fail, 22 New, 23-24 none
            const char *syncStatus = syncKind < 20 ? "Success" : syncKind < 22 ? "Fail" : syncKind < 23 ? "New" : nullptr;
            const char *nationality = nationalities[n % 3];
            const char *payment = payments[(n / 2) % 3];
            const int tickets = 2 + n % 2; // 2.5 on average
            bench::bindText(order, 1, no);
            bench::bindText(order, 2, userId);
            bench::bindText(order, 3, counter);
            bench::bindText(order, 4, types[(n / 5) % 4]);
            bench::bindText(order, 5, day);
            bench::bindText(order, 6, nationality);
            sqlite3_bind_int(order, 7, 101 + n % 3);
            sqlite3_bind_int(order, 8, tickets - 1);
            sqlite3_bind_int(order, 9, 1);
            bench::bindText(order, 10, payment);
            bench::bindText(order, 11, status);
            bench::bindText(order, 12, kind == 9 ? "Visitor left" : "");
            bench::bindText(order, 13, syncStatus ? "True" : "");
            bench::bindText(order, 14, created);
            sqlite3_step(order);
            sqlite3_reset(order);
            for (int t = 0; t < tickets; ++t) {
                bench::bindText(ticket, 1, no + (t ? "C" : "A") + std::to_string(t + 1));
                bench::bindText(ticket, 2, t ? "CHILD" : "ADULT");
                bench::bindText(ticket, 3, day);
                bench::bindText(ticket, 4, created);
                bench::bindText(ticket, 5, userId);
                bench::bindText(ticket, 6, no);
                sqlite3_step(ticket);
                sqlite3_reset(ticket);
            }
            if (syncStatus) {
                bench::bindText(sync, 1, counter + std::to_string(100000 + n / 100));
                bench::bindText(sync, 2, no);
                bench::bindText(sync, 3, userId);
                bench::bindText(sync, 4, counter);
                bench::bindText(sync, 5, day);
                bench::bindText(sync, 6, nationality);
                sqlite3_bind_int(sync, 7, 101 + n % 3);
                bench::bindText(sync, 8, payment);
                bench::bindText(sync, 9, status);
                bench::bindText(sync, 10, syncStatus);
                bench::bindText(sync, 11, iso);
                bench::bindText(sync, 12, created);
                sqlite3_step(sync);
                sqlite3_reset(sync);
            }
        }
        for (int s = 0; s < 40; ++s) {
            const QDateTime in(date, QTime(7, 0).addSecs(s * 900));
            bench::bindText(audit, 1, "op" + std::to_string(s % 4 + 1));
            bench::bindText(audit, 2, in.toString("yyyy-MM-dd HH:mm:ss.zzz").toStdString());
            bench::bindText(audit, 3, in.addSecs(600).toString("yyyy-MM-dd HH:mm:ss.zzz").toStdString());
            bench::bindText(audit, 4, s % 2 ? "Online" : "Offline");
            bench::bindText(audit, 5, day);
            sqlite3_step(audit);
            sqlite3_reset(audit);
        }
    }
    for (sqlite3_stmt *s : { order, ticket, sync, audit })
        sqlite3_finalize(s);
    raw.exec("COMMIT; PRAGMA wal_checkpoint(TRUNCATE);");
}

// --- The program ---

template<typename F>
void runProgram(benchmark::State &state, F query)
{
    DatabaseService::instance().database();
    qsizetype rows = 0;
    for (auto _ : state) {
        const auto list = query(range(state));
        rows = list.size();
        benchmark::DoNotOptimize(list.constData());
    }
    state.counters["rows"] = double(rows);
}

void BM_dayReport_program(benchmark::State &state)
{
    runProgram(state, [](const Range &r) { return DatabaseService::instance().getDayReport(r.start, r.end); });
}

void BM_cashSummaryReport_program(benchmark::State &state)
{
    runProgram(state, [](const Range &r) {
        return DatabaseService::instance().getCashSummaryReport(r.start, r.end, kStatus, kUser);
    });
}

void BM_userReport_program(benchmark::State &state)
{
    runProgram(state,
               [](const Range &r) { return DatabaseService::instance().getUserReport(r.start, r.end, kStatus, kUser); });
}

void BM_counterReport_program(benchmark::State &state)
{
    runProgram(state,
               [](const Range &r) { return DatabaseService::instance().getCounterReport(r.start, r.end, kStatus); });
}

void BM_syncReport_program(benchmark::State &state)
{
    runProgram(state, [](const Range &r) { return DatabaseService::instance().getSyncReport(r.start, r.end, kStatus); });
}

// The audit report reads one day (today) only.
void BM_auditLogs_program(benchmark::State &state)
{
    runProgram(state, [](const Range &r) { return DatabaseService::instance().getAuditLogs(r.start); });
}

// --- The floor: the same statements prepared, bound, stepped to the end with every column read ---

long long stepAll(sqlite3 *db, const char *sql, const std::vector<std::string> &values)
{
    sqlite3_stmt *stmt = nullptr;
    if (sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr) != SQLITE_OK)
        throw std::runtime_error(sqlite3_errmsg(db));
    for (size_t i = 0; i < values.size(); ++i)
        bench::bindText(stmt, int(i + 1), values[i]);
    long long rows = 0;
    double sink = 0;
    while (sqlite3_step(stmt) == SQLITE_ROW) {
        ++rows;
        const int columns = sqlite3_column_count(stmt);
        for (int c = 0; c < columns; ++c) {
            switch (sqlite3_column_type(stmt, c)) {
            case SQLITE_INTEGER:
                sink += double(sqlite3_column_int64(stmt, c));
                break;
            case SQLITE_FLOAT:
                sink += sqlite3_column_double(stmt, c);
                break;
            case SQLITE_NULL:
                break;
            default:
                sink += sqlite3_column_bytes(stmt, c);
                benchmark::DoNotOptimize(sqlite3_column_text(stmt, c));
            }
        }
    }
    benchmark::DoNotOptimize(sink);
    sqlite3_finalize(stmt);
    return rows;
}

template<typename F>
void runFloor(benchmark::State &state, F query)
{
    DatabaseService::instance().close();
    bench::Raw raw(liveFile());
    long long rows = 0;
    for (auto _ : state)
        rows = query(raw, range(state));
    state.counters["rows"] = double(rows);
}

void BM_dayReport_floor(benchmark::State &state)
{
    runFloor(state, [](bench::Raw &raw, const Range &r) {
        return stepAll(raw.handle(),
                       "SELECT * FROM ticket_mstr INNER JOIN order_mstr ON ticket_mstr.tm_om_order_no = "
                       "order_mstr.om_order_no WHERE order_mstr.om_booked_date BETWEEN ? AND ?",
                       { r.start, r.end });
    });
}

void BM_cashSummaryReport_floor(benchmark::State &state)
{
    runFloor(state, [](bench::Raw &raw, const Range &r) {
        const std::vector<std::string> values = { kUser, r.start, r.end, kStatus };
        raw.exec("BEGIN");
        const long long types = stepAll(
                raw.handle(),
                "SELECT om_nationality, om_mnmt_type, SUM( CASE WHEN om_mnmt_type IN ('MONUMENT', 'MAUSOLEUM') THEN "
                "(om_adult_count + om_child_count) WHEN om_mnmt_type = 'COMBO' THEN (om_adult_count + "
                "om_child_count) WHEN om_mnmt_type = 'MUSEUM' THEN (om_adult_count + om_child_count) ELSE 0 END ) AS "
                "type_count FROM order_mstr WHERE om_userid = ? AND om_booked_date BETWEEN ? AND ? AND om_status = ? "
                "GROUP BY om_nationality, om_mnmt_type;",
                values);
        const long long totals = stepAll(
                raw.handle(),
                "SELECT SUM(om_adult_count), SUM(om_child_count), SUM(om_zor_amt), SUM(om_msm_fee), SUM(om_ac_fee), "
                "SUM(om_lda_fee), SUM(om_amount), om_nationality FROM order_mstr WHERE om_userid = ? AND "
                "om_booked_date BETWEEN ? AND ? AND om_status = ? GROUP BY om_nationality",
                values);
        raw.exec("COMMIT");
        benchmark::DoNotOptimize(types);
        return totals;
    });
}

constexpr const char *kTotalsColumns =
        "COUNT(*) as totalTicketsCount, SUM(om_adult_count), SUM(om_child_count), SUM(om_zor_amt), SUM(om_ac_fee), "
        "SUM(om_msm_fee), SUM(om_lda_fee), SUM(om_spl_fee), SUM(om_amount)";

void BM_userReport_floor(benchmark::State &state)
{
    const std::string sql = std::string("SELECT om_userid, ") + kTotalsColumns
            + " FROM order_mstr WHERE om_userid = ? AND om_booked_date BETWEEN ? AND ? AND om_status = ? GROUP BY "
              "om_userid";
    runFloor(state, [&](bench::Raw &raw, const Range &r) {
        return stepAll(raw.handle(), sql.c_str(), { kUser, r.start, r.end, kStatus });
    });
}

void BM_counterReport_floor(benchmark::State &state)
{
    const std::string sql = std::string("SELECT om_counter_name, ") + kTotalsColumns
            + " FROM order_mstr WHERE om_booked_date BETWEEN ? AND ? AND om_status = ? GROUP BY om_counter_name";
    runFloor(state, [&](bench::Raw &raw, const Range &r) {
        return stepAll(raw.handle(), sql.c_str(), { r.start, r.end, kStatus });
    });
}

void BM_syncReport_floor(benchmark::State &state)
{
    runFloor(state, [](bench::Raw &raw, const Range &r) {
        return stepAll(raw.handle(),
                       "SELECT COALESCE(om_counter_name, 'Unknown') AS counterName, COUNT(*) AS totalTicketsCount, "
                       "SUM(CASE WHEN om_sync_status = 'True' AND sm_sync_status = 'Success' THEN 1 ELSE 0 END) AS "
                       "syncTickets, SUM(CASE WHEN (om_sync_status IS NULL OR om_sync_status = '' OR om_sync_status = "
                       "'True') AND (sm_sync_status IS NULL OR sm_sync_status = 'Fail') THEN 1 ELSE 0 END) AS "
                       "unsyncTickets, CASE WHEN COUNT(*) > 0 THEN (SUM(CASE WHEN om_sync_status = 'True' AND "
                       "sm_sync_status = 'Success' THEN 1 ELSE 0 END) * 100.0 / COUNT(*)) ELSE 0 END AS percentage "
                       "FROM order_mstr LEFT JOIN sync_mstr ON order_mstr.om_order_no = sync_mstr.sm_ticket_id WHERE "
                       "om_booked_date BETWEEN ? AND ? AND om_status = ? GROUP BY om_counter_name;",
                       { r.start, r.end, kStatus });
    });
}

void BM_auditLogs_floor(benchmark::State &state)
{
    runFloor(state, [](bench::Raw &raw, const Range &r) {
        return stepAll(raw.handle(), "SELECT * FROM audit_log WHERE adl_create_date = ?", { r.start });
    });
}

// --- Exports of the 30-day day report ---

double residentMegabytes(const char *field)
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind(field, 0) == 0)
            return std::stod(line.substr(std::string(field).size())) / 1024.0;
    return 0;
}

// Peak resident memory while the benchmark ran, above the resident memory at its start
// (the kernel's high-water mark is reset first, where it allows it).
struct PeakMemory
{
    PeakMemory()
    {
        std::ofstream("/proc/self/clear_refs") << "5";
        base = residentMegabytes("VmRSS:");
    }
    void report(benchmark::State &state) const
    {
        state.counters["peak_MB"] = residentMegabytes("VmHWM:");
        state.counters["peak_above_start_MB"] = residentMegabytes("VmHWM:") - base;
    }
    double base = 0;
};

const QList<DayReport> &monthDayReport()
{
    static const QList<DayReport> list = DatabaseService::instance().getDayReport(kMonth.start, kMonth.end);
    return list;
}

void exportProgram(benchmark::State &state, const QString &format)
{
    FakeClock clock(kNow);
    ClockOverride use(clock);
    const QList<DayReport> &list = monthDayReport();
    PeakMemory memory;
    for (auto _ : state) {
        const report_views::ExportContent content =
                report_views::daySummaryExport(list, QDate(2024, 6, 1), QDate(2024, 6, 30), kNow);
        const std::optional<QString> path = report_views::writeExport(content, format, "C1", kUser);
        if (!path)
            state.SkipWithError("no file written");
    }
    memory.report(state);
    state.counters["rows"] = double(list.size());
}

void BM_dayReportCsv_program(benchmark::State &state) { exportProgram(state, QStringLiteral("CSV")); }
void BM_dayReportXlsx_program(benchmark::State &state) { exportProgram(state, QStringLiteral("XLSX")); }

// The cells of the export as prepared UTF-8 texts and numbers, made outside the timing.
struct PreparedCells
{
    std::vector<std::array<std::string, 7>> texts;
    std::vector<double> totals;
};

const PreparedCells &preparedCells()
{
    static const PreparedCells cells = [] {
        PreparedCells c;
        for (const DayReport &r : monthDayReport()) {
            c.texts.push_back({ r.ticketNo.toStdString(), r.createdAt.toStdString(), r.createdAt.mid(11, 8).toStdString(),
                                r.nationality.toStdString(), r.paymentMethod.toStdString(), r.ticketType.toStdString(),
                                r.status.toStdString() });
            c.totals.push_back(r.ticketTotal);
        }
        return c;
    }();
    return cells;
}

void BM_dayReportCsv_floor(benchmark::State &state)
{
    const PreparedCells &cells = preparedCells();
    const std::string path = workDir().filePath("floor.csv").toStdString();
    PeakMemory memory;
    for (auto _ : state) {
        std::string out = "Counter Name,C1\r\nUsername,op1\r\nReport Generated on,Date: 2024-06-01 - 2024-06-30\r\n\r\n"
                          "Ticket No,Create date,Time,Visitor Type,Payment Type,Ticket Type,Status,Total(Rs.)";
        char number[32];
        for (size_t i = 0; i < cells.texts.size(); ++i) {
            out += "\r\n";
            for (const std::string &text : cells.texts[i]) {
                out += text;
                out += ',';
            }
            std::snprintf(number, sizeof number, "%.1f", cells.totals[i]);
            out += number;
        }
        FILE *f = std::fopen(path.c_str(), "wb");
        std::fwrite(out.data(), 1, out.size(), f);
        std::fclose(f);
    }
    memory.report(state);
    state.counters["rows"] = double(cells.texts.size());
}

void BM_dayReportXlsx_floor(benchmark::State &state)
{
    const PreparedCells &cells = preparedCells();
    const std::string path = workDir().filePath("floor.xlsx").toStdString();
    const char *const headers[] = { "Ticket No", "Create date", "Time", "Visitor Type", "Payment Type",
                                    "Ticket Type", "Status", "Total(Rs.)" };
    PeakMemory memory;
    for (auto _ : state) {
        lxw_workbook *wb = workbook_new(path.c_str());
        lxw_worksheet *ws = workbook_add_worksheet(wb, "Sheet1");
        worksheet_write_string(ws, 0, 0, "Counter Name", nullptr);
        worksheet_write_string(ws, 0, 1, "C1", nullptr);
        worksheet_write_string(ws, 1, 0, "Username", nullptr);
        worksheet_write_string(ws, 1, 1, "op1", nullptr);
        worksheet_write_string(ws, 2, 0, "Date: 2024-06-01 - 2024-06-30", nullptr);
        for (lxw_col_t c = 0; c < 8; ++c)
            worksheet_write_string(ws, 4, c, headers[c], nullptr);
        for (size_t r = 0; r < cells.texts.size(); ++r) {
            for (lxw_col_t c = 0; c < 7; ++c)
                worksheet_write_string(ws, lxw_row_t(r + 5), c, cells.texts[r][c].c_str(), nullptr);
            worksheet_write_number(ws, lxw_row_t(r + 5), 7, cells.totals[r], nullptr);
        }
        if (workbook_close(wb) != LXW_NO_ERROR)
            state.SkipWithError("workbook_close failed");
    }
    memory.report(state);
    state.counters["rows"] = double(cells.texts.size());
}

} // namespace

// Arg 1: one day; arg 30: the 30 days.
#define COUNTER_REPORT_BENCH(name) \
    BENCHMARK(name)->ArgName("days")->Arg(1)->Arg(30)->Unit(benchmark::kMillisecond)->UseRealTime()
COUNTER_REPORT_BENCH(BM_dayReport_program);
COUNTER_REPORT_BENCH(BM_dayReport_floor);
COUNTER_REPORT_BENCH(BM_cashSummaryReport_program);
COUNTER_REPORT_BENCH(BM_cashSummaryReport_floor);
COUNTER_REPORT_BENCH(BM_userReport_program);
COUNTER_REPORT_BENCH(BM_userReport_floor);
COUNTER_REPORT_BENCH(BM_counterReport_program);
COUNTER_REPORT_BENCH(BM_counterReport_floor);
COUNTER_REPORT_BENCH(BM_syncReport_program);
COUNTER_REPORT_BENCH(BM_syncReport_floor);
BENCHMARK(BM_auditLogs_program)->ArgName("days")->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_auditLogs_floor)->ArgName("days")->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_dayReportCsv_program)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);
BENCHMARK(BM_dayReportCsv_floor)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);
BENCHMARK(BM_dayReportXlsx_program)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK(BM_dayReportXlsx_floor)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    generate();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    DatabaseService::instance().close();
    return 0;
}
