// The six report queries of the history and reports screens on a generated 30-day store
// (90,000 orders, 225,000 tickets), each for one day and for the 30 days, beside the same SQL
// stepped directly through SQLite's C interface; and the CSV and XLSX export of the 30-day day
// report beside the same file written directly. And what the operator waits for: a range chosen
// on the history screen (day report tab, in the program's frame with its theme, offscreen
// 1366x768) until its first screenful is painted and until its totals are shown, beside the day
// report's bare SQL for the same range.

#include "benchSupport.h"
#include "generate.h"
#include "models/report_model.h"
#include "myApp.h"
#include "platform/paths.h"
#include "screen/History_page.h"
#include "screen/Report_page.h"
#include "services/databaseServices.h"
#include "services/dayReportPages.h"
#include "services/reportQueries.h"
#include "services/reportViews.h"
#include "testing/fakeClock.h"
#include "widgets/reportPieces.h"

#include <QApplication>
#include <QCoroTimer>
#include <QDir>
#include <QFile>
#include <QTabBar>
#include <algorithm>
#include <array>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdio>
#include <fcntl.h>
#include <fstream>
#include <functional>
#include <malloc.h>
#include <sqlite3.h>
#include <string>
#include <unistd.h>
#include <vector>
#include <xlsxwriter.h>

namespace {

// bench::bind is always called qualified: unqualified, a std::string argument brings std::bind
// in by argument-dependent lookup, which wins for rvalues and binds nothing.
using bench::databasesDir;
using bench::liveFile;
using bench::workDir;

const QDateTime kNow(QDate(2024, 6, 30), QTime(18, 0));

// One day in the middle of the month and the whole month.
struct Range
{
    const char *start;
    const char *end;
};
constexpr Range kOneDay { "2024-06-15", "2024-06-15" };
constexpr Range kMonth { "2024-06-01", "2024-06-30" };
const Range &range(const benchmark::State &state)
{
    return state.range(0) == 1 ? kOneDay : kMonth;
}

const char *const kUser = "op1";
const char *const kStatus = "PRINTED";

// --- The program ---

template <typename F> void runProgram(benchmark::State &state, F query)
{
    DatabaseService::instance().database();
    qsizetype rows = 0;
    for (auto _ : state) {
        const auto list = query(range(state));
        rows = list.size();
        benchmark::DoNotOptimize(&list);
    }
    state.counters["rows"] = double(rows);
}

void BM_dayReport_program(benchmark::State &state)
{
    runProgram(state, [](const Range &r) {
        return DatabaseService::instance().getDayReport(r.start, r.end);
    });
}

void BM_cashSummaryReport_program(benchmark::State &state)
{
    runProgram(state, [](const Range &r) {
        return DatabaseService::instance().getCashSummaryReport(r.start, r.end, kStatus, kUser);
    });
}

void BM_userReport_program(benchmark::State &state)
{
    runProgram(state, [](const Range &r) {
        return DatabaseService::instance().getUserReport(r.start, r.end, kStatus, kUser);
    });
}

void BM_counterReport_program(benchmark::State &state)
{
    runProgram(state, [](const Range &r) {
        return DatabaseService::instance().getCounterReport(r.start, r.end, kStatus);
    });
}

void BM_syncReport_program(benchmark::State &state)
{
    runProgram(state, [](const Range &r) {
        return DatabaseService::instance().getSyncReport(r.start, r.end, kStatus);
    });
}

// The audit report reads one day (today) only.
void BM_auditLogs_program(benchmark::State &state)
{
    runProgram(state,
               [](const Range &r) { return DatabaseService::instance().getAuditLogs(r.start); });
}

// --- The floor: the same statements prepared, bound, stepped to the end with every column read ---

// The program's own statements.
const std::string kDaySql = std::string(report_sql::dayReport) + report_sql::bookedBetween;
const char *const kCashTypesSql = report_sql::cashKinds;
const char *const kCashTotalsSql = report_sql::cashTotals;
const char *const kSyncSql = report_sql::syncReport;
const char *const kAuditSql = report_sql::auditLogs;
std::string userSql()
{
    return report_sql::userReport;
}
std::string counterSql()
{
    return report_sql::counterReport;
}

// EXPLAIN QUERY PLAN of each statement, as text.
void printPlans()
{
    bench::Raw raw(liveFile());
    const std::pair<const char *, std::string> statements[] = {
        { "day report", kDaySql },
        { "day report, a page after a key", report_sql::dayReportPage },
        { "day report, the tickets of each day", report_sql::dayReportDaysBefore },
        { "day report, the key of a ticket of a day", report_sql::dayReportKeyAt },
        { "cash summary (kinds)", kCashTypesSql },
        { "cash summary (totals)", kCashTotalsSql },
        { "user report", userSql() },
        { "counter report", counterSql() },
        { "sync report", kSyncSql },
        { "audit logs", kAuditSql },
    };
    for (const auto &[name, sql] : statements) {
        std::printf("%s: %s\n", name, sql.c_str());
        sqlite3_stmt *stmt = nullptr;
        const std::string explain = "EXPLAIN QUERY PLAN " + sql;
        if (sqlite3_prepare_v2(raw.handle(), explain.c_str(), -1, &stmt, nullptr) != SQLITE_OK)
            throw std::runtime_error(sqlite3_errmsg(raw.handle()));
        while (sqlite3_step(stmt) == SQLITE_ROW)
            std::printf("    %s\n", reinterpret_cast<const char *>(sqlite3_column_text(stmt, 3)));
        sqlite3_finalize(stmt);
        std::printf("\n");
    }
}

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

template <typename F> void runFloor(benchmark::State &state, F query)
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
        return stepAll(raw.handle(), kDaySql.c_str(), { r.start, r.end });
    });
}

// Notes when a paint pass of the frame that painted a report table's rows ended: the frame's
// update request is handled here, with an application-wide filter that sees the paints of the
// pass.
class PaintWatch : public QObject
{
public:
    explicit PaintWatch(QWidget *frame)
        : m_frame(frame)
    {
        frame->installEventFilter(this);
    }
    void reset() { m_tablePainted = m_seen = false; }
    bool seen() const { return m_seen; }
    std::chrono::steady_clock::time_point paintedAt() const { return m_paintedAt; }
    // The end of the first paint pass, from now on, that painted a report table and after which
    // `holds` holds (the first screenful of a range, the range's totals on the screen).
    struct Watch
    {
        std::function<bool()> holds;
        bool seen = false;
        std::chrono::steady_clock::time_point at;
        bool done() const { return !holds || seen; }
    };
    Watch first;
    Watch shown;
    static void watch(Watch &w, std::function<bool()> holds)
    {
        w = Watch {};
        w.holds = std::move(holds);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == m_frame && event->type() == QEvent::UpdateRequest && !m_inPass) {
            m_inPass = true;
            QCoreApplication::instance()->installEventFilter(this);
            static_cast<QObject *>(m_frame)->event(event);
            QCoreApplication::instance()->removeEventFilter(this);
            m_inPass = false;
            if (m_tablePainted && !m_seen) {
                m_seen = true;
                m_paintedAt = std::chrono::steady_clock::now();
            }
            for (Watch *w : { &first, &shown })
                if (w->holds && !w->seen && m_tablePainted && w->holds()) {
                    w->seen = true;
                    w->at = std::chrono::steady_clock::now();
                }
            return true;
        }
        if (event->type() == QEvent::Paint && watched->parent()
            && qobject_cast<ReportTable *>(watched->parent()))
            m_tablePainted = true;
        return false;
    }

private:
    QWidget *m_frame;
    bool m_inPass = false;
    bool m_tablePainted = false;
    bool m_seen = false;
    std::chrono::steady_clock::time_point m_paintedAt;
};

// The screen in the program's frame, with its theme, maximised on a 1366x768 screen.
// With `firstShown`, the time is until the first paint pass after which it holds (the range's
// first rows on the screen, whether or not all its lists are in); with `totalsShown`, also the
// time until a paint pass after which that holds (the range's totals and counts on the screen),
// as the counter totals_shown_ms.
template <typename Page>
void screenProgram(benchmark::State &state, int tab, const char *list,
                   const std::function<qsizetype(Page *)> &rowsOf,
                   const std::function<bool(Page *)> &firstShown = {},
                   const std::function<bool(Page *)> &totalsShown = {})
{
    FakeClock clock(kNow);
    ClockOverride use(clock);
    DatabaseService::instance().database();
    auto *page = new Page(SessionValues { QStringLiteral("101"), QStringLiteral("Agra"),
                                          QString::fromLatin1(kUser), QStringLiteral("digest"),
                                          QStringLiteral("C1") });
    MyApp frame(page);
    frame.resize(1366, 705);
    frame.show();
    PaintWatch painted(&frame);
    page->tabBar()->setCurrentIndex(tab);
    bench::settleEvents();
    const Range &r = range(state);
    // Between repetitions the other range is shown, so that each one really changes the list.
    const DateRange chosen { QDate::fromString(QString::fromLatin1(r.start), Qt::ISODate),
                             QDate::fromString(QString::fromLatin1(r.end), Qt::ISODate) };
    const DateRange other { chosen.start.addDays(-1), chosen.start.addDays(-1) };
    const QString awaited = QString::fromLatin1(list);
    // Done when the awaited list is in and the screen's table has since been painted (by the
    // window's own update, as the operator sees it).
    bool loaded = false;
    const QMetaObject::Connection watch
        = QObject::connect(page, &ReportScreenFrame::listLoaded, page,
                           [&loaded, &awaited, &painted](const QString &name, bool) {
                               if (name == awaited && !loaded) {
                                   loaded = true;
                                   painted.reset();
                               }
                           });
    auto showChosen = [&]() -> QCoro::Task<void> {
        loaded = false;
        page->showRange(chosen);
        while (!loaded || !painted.seen())
            co_await QCoro::sleepFor(std::chrono::milliseconds(1));
    };
    qsizetype rows = 0;
    std::vector<double> shownMs;
    for (auto _ : state) {
        page->showRange(other);
        bench::settleEvents();
        loaded = false;
        if (firstShown)
            PaintWatch::watch(painted.first, [&] { return firstShown(page); });
        if (totalsShown)
            PaintWatch::watch(painted.shown, [&] { return totalsShown(page); });
        const auto submitted = std::chrono::steady_clock::now();
        page->showRange(chosen);
        while (!loaded || !painted.seen() || !painted.first.done() || !painted.shown.done())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        state.SetIterationTime(
            std::chrono::duration<double>((firstShown ? painted.first.at : painted.paintedAt())
                                          - submitted)
                .count());
        if (totalsShown)
            shownMs.push_back(
                std::chrono::duration<double, std::milli>(painted.shown.at - submitted).count());
        PaintWatch::watch(painted.first, {});
        PaintWatch::watch(painted.shown, {});
        bench::settleEvents();
        rows = rowsOf(page);
    }
    state.counters["rows"] = double(rows);
    if (!shownMs.empty()) {
        std::sort(shownMs.begin(), shownMs.end());
        state.counters["totals_shown_ms"] = shownMs[shownMs.size() / 2];
    }
    bench::settleEvents();
    state.counters["rss_MB"] = bench::statusMegabytes("VmRSS:");
    // What the process holds once the allocator hands its free memory back: the list shown and
    // the window, without the heap freed by earlier reloads.
    malloc_trim(0);
    state.counters["rss_trimmed_MB"] = bench::statusMegabytes("VmRSS:");

    // Once more, outside the timing: the longest the event loop went unserved meanwhile.
    page->showRange(other);
    bench::settleEvents();
    const bench::StallReport stalls = bench::measureStalls(showChosen);
    QObject::disconnect(watch);
    state.counters["longest_gap_ms"] = stalls.longestGapMs;
}

// The number of tickets of a range, straight from the store (outside the timing).
qsizetype rangeTickets(const Range &r)
{
    bench::Raw raw(liveFile());
    const std::string sql = "SELECT count(*) FROM (" + kDaySql + ")";
    sqlite3_stmt *stmt = nullptr;
    if (sqlite3_prepare_v2(raw.handle(), sql.c_str(), -1, &stmt, nullptr) != SQLITE_OK)
        throw std::runtime_error(sqlite3_errmsg(raw.handle()));
    bench::bindText(stmt, 1, r.start);
    bench::bindText(stmt, 2, r.end);
    const qsizetype n = sqlite3_step(stmt) == SQLITE_ROW ? sqlite3_column_int64(stmt, 0) : -1;
    sqlite3_finalize(stmt);
    return n;
}

ReportTable *shownTable(ReportScreenFrame *page)
{
    return page->body() ? page->body()->findChild<ReportTable *>() : nullptr;
}

// The history screen's day report tab: the time is the first screenful of the table painted (its
// first row the range's first ticket); totals_shown_ms the range's totals and counts shown (the
// cash summary in and the table as long as the range: every ticket of it within reach of the
// scroll bar), each from the submission.
void BM_historyScreen_program(benchmark::State &state)
{
    const qsizetype tickets = rangeTickets(range(state));
    const QString firstTicket = DatabaseService::instance()
                                    .getDayReport(range(state).start, range(state).end)
                                    .at(0)
                                    .ticketNo;
    const auto firstShown = [firstTicket](HistoryPage *page) {
        const ReportTable *table = shownTable(page);
        return table && table->rowCount() > 0 && table->rowTexts(0).value(0) == firstTicket;
    };
    screenProgram<HistoryPage>(
        state, HistoryPage::DayReportTab, "dayReport",
        [](HistoryPage *page) { return page->dayReport().size(); }, firstShown,
        [tickets, firstShown](HistoryPage *page) {
            return firstShown(page) && !page->cashSummary().isEmpty()
                && shownTable(page)->rowCount() == tickets;
        });
}

// The reports screen's counter tab (its three lists: counters, users, sync).
void BM_reportsScreen_program(benchmark::State &state)
{
    screenProgram<ReportPage>(state, ReportPage::CounterReports, "syncReport",
                              [](ReportPage *page) { return page->counterReport().size(); });
}

// The screen's floor is the day report's bare SQL for the same range.
void BM_historyScreen_floor(benchmark::State &state)
{
    BM_dayReport_floor(state);
}

void BM_cashSummaryReport_floor(benchmark::State &state)
{
    runFloor(state, [](bench::Raw &raw, const Range &r) {
        const std::vector<std::string> values = { kUser, r.start, r.end, kStatus };
        raw.exec("BEGIN");
        const long long types = stepAll(raw.handle(), kCashTypesSql, values);
        const long long totals = stepAll(raw.handle(), kCashTotalsSql, values);
        raw.exec("COMMIT");
        benchmark::DoNotOptimize(types);
        return totals;
    });
}

void BM_userReport_floor(benchmark::State &state)
{
    const std::string sql = userSql();
    runFloor(state, [&](bench::Raw &raw, const Range &r) {
        return stepAll(raw.handle(), sql.c_str(), { kUser, r.start, r.end, kStatus });
    });
}

void BM_counterReport_floor(benchmark::State &state)
{
    const std::string sql = counterSql();
    runFloor(state, [&](bench::Raw &raw, const Range &r) {
        return stepAll(raw.handle(), sql.c_str(), { r.start, r.end, kStatus });
    });
}

void BM_syncReport_floor(benchmark::State &state)
{
    runFloor(state, [](bench::Raw &raw, const Range &r) {
        return stepAll(raw.handle(), kSyncSql, { r.start, r.end, kStatus });
    });
}

void BM_auditLogs_floor(benchmark::State &state)
{
    runFloor(state, [](bench::Raw &raw, const Range &r) {
        return stepAll(raw.handle(), kAuditSql, { r.start });
    });
}

// --- Exports of the 30-day day report ---

// Peak resident memory while the benchmark ran, above the resident memory at its start
// (the kernel's high-water mark is reset first, where it allows it).
struct PeakMemory
{
    PeakMemory()
    {
        // Heap left free by an earlier benchmark goes back first (repetitions run in random
        // order), then the peak is reset to what the process now holds.
        malloc_trim(0);
        std::ofstream("/proc/self/clear_refs") << "5";
        base = bench::statusMegabytes("VmRSS:");
    }
    void report(benchmark::State &state) const
    {
        state.counters["peak_MB"] = bench::statusMegabytes("VmHWM:");
        state.counters["peak_above_start_MB"] = bench::statusMegabytes("VmHWM:") - base;
    }
    double base = 0;
};

const DayReportRows &monthDayReport()
{
    static const DayReportRows list
        = DatabaseService::instance().getDayReport(kMonth.start, kMonth.end);
    return list;
}

// The export as the screen runs it: a slice at a time on the event loop (a large XLSX book is
// compressed on a worker thread), with the longest gap the event loop went unserved.
// With `fromStore`, the rows are read from the store as they are written, as the history screen's
// export does now (counted first, as the screen has when its count is in).
void exportProgram(benchmark::State &state, const QString &format, bool fromStore = false)
{
    FakeClock clock(kNow);
    ClockOverride use(clock);
    const DayReportRows &list = monthDayReport();
    DayReportPages pages;
    if (fromStore) {
        pages = DayReportPages::firstPage(kMonth.start, kMonth.end);
        pages.count();
    }
    PeakMemory memory;
    double longestGap = 0;
    for (auto _ : state) {
        const bench::StallReport stalls = bench::measureStalls([&]() -> QCoro::Task<void> {
            // Made before the co_await: GCC 12 mishandles a conditional's temporary held across
            // a suspension.
            const QDate start(2024, 6, 1), end(2024, 6, 30);
            report_views::ExportContent content = fromStore
                ? report_views::daySummaryExport(pages, start, end, kNow)
                : report_views::daySummaryExport(list, start, end, kNow);
            QCoro::Task<std::optional<QString>> writing = report_views::writeExportInSlices(
                std::move(content), format, QStringLiteral("C1"), QString::fromLatin1(kUser));
            const std::optional<QString> path = co_await std::move(writing);
            if (!path)
                throw std::runtime_error("no file written");
        });
        longestGap = std::max(longestGap, stalls.longestGapMs);
        // A month of tickets is over the PDF's page limit: the refusal is what is measured there.
        if (!stalls.error.empty() && format != QLatin1String("PDF"))
            state.SkipWithError(stalls.error.c_str());
    }
    memory.report(state);
    state.counters["rows"] = double(list.size());
    state.counters["longest_gap_ms"] = longestGap;
}

void BM_dayReportCsv_program(benchmark::State &state)
{
    exportProgram(state, QStringLiteral("CSV"));
}
void BM_dayReportCsvFromStore(benchmark::State &state)
{
    exportProgram(state, QStringLiteral("CSV"), true);
}
void BM_dayReportXlsx_program(benchmark::State &state)
{
    exportProgram(state, QStringLiteral("XLSX"));
}
void BM_dayReportPdf_program(benchmark::State &state)
{
    exportProgram(state, QStringLiteral("PDF"));
}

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
            c.texts.push_back({ r.ticketNo.toStdString(), r.createdAt().toStdString(),
                                r.createdAt().mid(11, 8).toStdString(),
                                r.nationality().toStdString(), r.paymentMethod().toStdString(),
                                r.ticketType.toStdString(), r.status().toStdString() });
            c.totals.push_back(r.ticketTotal);
        }
        return c;
    }();
    return cells;
}

// The export's bytes made from prepared cells and written to `path` with stdio; with `durable`,
// as a file written under another name, synced, renamed into place and its folder synced, which
// is what an export of the program does so that a power cut leaves the old file or the new one.
void writeCsvDirectly(benchmark::State &state, bool durable)
{
    const PreparedCells &cells = preparedCells();
    const std::string folder = workDir().path().toStdString();
    const std::string path = folder + "/floor.csv";
    const std::string hidden = folder + "/.floor.csv.part";
    PeakMemory memory;
    for (auto _ : state) {
        std::string out
            = "Counter Name,C1\r\nUsername,op1\r\nReport Generated on,Date: 2024-06-01 - "
              "2024-06-30\r\n\r\n"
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
        FILE *f = std::fopen((durable ? hidden : path).c_str(), "wb");
        std::fwrite(out.data(), 1, out.size(), f);
        if (durable) {
            std::fflush(f);
            ::fdatasync(::fileno(f));
        }
        std::fclose(f);
        if (durable) {
            std::rename(hidden.c_str(), path.c_str());
            const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY);
            ::fsync(dir);
            ::close(dir);
        }
    }
    memory.report(state);
    state.counters["rows"] = double(cells.texts.size());
}

void BM_dayReportCsv_floor(benchmark::State &state)
{
    writeCsvDirectly(state, true);
}
// The same bytes left to the page cache: what the durable write adds.
void BM_dayReportCsvUnsynced(benchmark::State &state)
{
    writeCsvDirectly(state, false);
}

void BM_dayReportXlsx_floor(benchmark::State &state)
{
    const PreparedCells &cells = preparedCells();
    const std::string path = workDir().filePath("floor.xlsx").toStdString();
    const char *const headers[] = { "Ticket No",    "Create date", "Time",   "Visitor Type",
                                    "Payment Type", "Ticket Type", "Status", "Total(Rs.)" };
    PeakMemory memory;
    for (auto _ : state) {
        // Texts inline, rows written as they come: the constant-memory mode a book this size is
        // written in.
        lxw_workbook_options options {};
        options.constant_memory = LXW_TRUE;
        lxw_workbook *wb = workbook_new_opt(path.c_str(), &options);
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

// Arg 1: one day; arg 30: the 30 days. Each repetition first runs untimed for a while (a
// program's connection and a floor's are both opened afresh, with cold page caches) and then
// long enough for the 30-day queries to run several times.
#define COUNTER_REPORT_BENCH(name)                                                                 \
    BENCHMARK(name)                                                                                \
        ->ArgName("days")                                                                          \
        ->Arg(1)                                                                                   \
        ->Arg(30)                                                                                  \
        ->Unit(benchmark::kMillisecond)                                                            \
        ->UseRealTime()                                                                            \
        ->MinWarmUpTime(0.3)                                                                       \
        ->MinTime(1.0)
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
BENCHMARK(BM_auditLogs_program)
    ->ArgName("days")
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MinWarmUpTime(0.3);
BENCHMARK(BM_auditLogs_floor)
    ->ArgName("days")
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MinWarmUpTime(0.3);
// The screens time each range from its submission to the first paint of the table (manual time):
// what is let go after that paint (the old lists) is not waited for.
#define SCREEN_BENCH(name)                                                                         \
    BENCHMARK(name)                                                                                \
        ->ArgName("days")                                                                          \
        ->Arg(1)                                                                                   \
        ->Arg(30)                                                                                  \
        ->Unit(benchmark::kMillisecond)                                                            \
        ->UseManualTime()                                                                          \
        ->MinWarmUpTime(0.3)                                                                       \
        ->MinTime(1.0)
SCREEN_BENCH(BM_historyScreen_program);
COUNTER_REPORT_BENCH(BM_historyScreen_floor);
SCREEN_BENCH(BM_reportsScreen_program);
BENCHMARK(BM_dayReportCsv_program)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);
BENCHMARK(BM_dayReportCsvFromStore)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);
BENCHMARK(BM_dayReportCsv_floor)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);
BENCHMARK(BM_dayReportCsvUnsynced)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);
BENCHMARK(BM_dayReportXlsx_program)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK(BM_dayReportXlsx_floor)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK(BM_dayReportPdf_program)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    bench::generateStore();
    if (argc > 1 && std::string(argv[1]) == "--plans") {
        DatabaseService::instance().close();
        printPlans();
        return 0;
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    DatabaseService::instance().close();
    return 0;
}
