// Report file export: 10,000 rows x 8 columns as CSV, XLSX and PDF, each beside the same file
// written directly (the floor).

#include "platform/paths.h"
#include "utils/export_csv.h"

#include <QFile>
#include <QGuiApplication>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <string>
#include <xlsxwriter.h>

namespace {

// Same order as the cells in makeRows(): the first six columns are texts, the last two numbers.
const QStringList kHeaders = { "Order No", "Ticket No", "Monument", "Category",
                               "Payment",  "Booked At", "Amount",   "Tickets" };

// Values depend on i alone, so runs are comparable. Row 7 has order ORD2024050113000007, ticket
// TKT00000021, the monument Tomb "East", Cash, the amount 50 + 2 * 12.5 = 75 and 4 tickets. Both
// monument names need quoting in CSV, one for its comma and the other for its quotes.
ExportCsvUtil::Rows makeRows(int n)
{
    ExportCsvUtil::Rows rows;
    rows.reserve(n);
    for (int i = 0; i < n; ++i) {
        rows.append(
            { QStringLiteral("ORD2024050113%1").arg(i, 6, 10, QLatin1Char('0')),
              QStringLiteral("TKT%1").arg(i * 3, 8, 10, QLatin1Char('0')),
              i % 7 ? QStringLiteral("Fort, Main Gate") : QStringLiteral("Tomb \"East\""),
              QStringLiteral("Indian"), i % 2 ? QStringLiteral("Cash") : QStringLiteral("UPI"),
              QStringLiteral("2024-05-01 13:45:12.123"), 50.0 + (i % 5) * 12.5, (i % 4) + 1 });
    }
    return rows;
}

// Sends exports into a temporary folder while it lives. The member dir exists before the
// constructor's body reads its path, and the destructor's body drops the override before dir is
// removed. The overrides are shared by the process, so two of these must not overlap.
struct Folder
{
    Folder() { Paths::setOverrides({ {}, {}, dir.path() }); }
    ~Folder() { Paths::setOverrides({}); }
    QTemporaryDir dir;
};

void BM_ExportCsv(benchmark::State &state)
{
    Folder folder;
    // Built ahead of the loop, so that making the rows is not timed.
    const auto rows = makeRows(int(state.range(0)));
    ExportCsvUtil util;
    for (auto _ : state)
        benchmark::DoNotOptimize(util.exportToCsv(
            "Counter 7", "ravi", "Date: 2024-04-01 - 2024-05-01", "bench", kHeaders, rows));
}
BENCHMARK(BM_ExportCsv)->Arg(10000)->Unit(benchmark::kMillisecond);

// Floor: the same text from prepared UTF-8 strings, written with stdio.
void BM_ExportCsvFloor(benchmark::State &state)
{
    Folder folder;
    const auto rows = makeRows(int(state.range(0)));
    std::vector<std::vector<std::string>> cells;
    for (const auto &row : rows) {
        std::vector<std::string> r;
        // The exporter's own valueText() makes the cell texts, so the floor writes numbers in the
        // same form; the conversion stays outside the timed loop.
        for (const QVariant &v : row)
            r.push_back(ExportCsvUtil::valueText(v).toStdString());
        cells.push_back(std::move(r));
    }
    const std::string path = (folder.dir.path() + "/floor.csv").toStdString();
    for (auto _ : state) {
        std::string out
            = "Counter Name,Counter 7\r\nUsername,ravi\r\nReport Generated on,Date: x\r\n\r\nh";
        for (const auto &r : cells) {
            // The break goes before a row, not after it, so the text does not end in an empty
            // line.
            out += "\r\n";
            for (size_t i = 0; i < r.size(); ++i) {
                if (i)
                    out += ',';
                // A cell with a comma, quote or line break is wrapped in quotes and its own quotes
                // are doubled: Tomb "East" becomes "Tomb ""East""".
                if (r[i].find_first_of(",\"\r\n") != std::string::npos) {
                    out += '"';
                    for (char c : r[i])
                        out += c == '"' ? std::string("\"\"") : std::string(1, c);
                    out += '"';
                } else {
                    out += r[i];
                }
            }
        }
        // Opening with "wb" empties the file, so each iteration writes it anew instead of growing
        // it.
        FILE *f = std::fopen(path.c_str(), "wb");
        std::fwrite(out.data(), 1, out.size(), f);
        std::fclose(f);
    }
}
BENCHMARK(BM_ExportCsvFloor)->Arg(10000)->Unit(benchmark::kMillisecond);

void BM_ExportExcel(benchmark::State &state)
{
    Folder folder;
    const auto rows = makeRows(int(state.range(0)));
    ExportCsvUtil util;
    for (auto _ : state)
        benchmark::DoNotOptimize(
            util.exportToExcel("Counter 7", "ravi", "Date: x", "bench", kHeaders, rows));
}
BENCHMARK(BM_ExportExcel)->Arg(10000)->Unit(benchmark::kMillisecond);

// Floor: libxlsxwriter fed with prepared C strings and doubles.
void BM_ExportExcelFloor(benchmark::State &state)
{
    Folder folder;
    const auto rows = makeRows(int(state.range(0)));
    std::vector<std::vector<std::string>> texts;
    for (const auto &row : rows) {
        std::vector<std::string> r;
        // Just the six text columns are prepared; the two numeric ones are read from rows inside
        // the loop.
        for (int c = 0; c < 6; ++c)
            r.push_back(row[c].toString().toStdString());
        texts.push_back(std::move(r));
    }
    const std::string path = (folder.dir.path() + "/floor.xlsx").toStdString();
    for (auto _ : state) {
        lxw_workbook *wb = workbook_new(path.c_str());
        lxw_worksheet *ws = workbook_add_worksheet(wb, "Sheet1");
        for (size_t r = 0; r < texts.size(); ++r) {
            // Worksheet rows count from 0, so r + 5 puts the first data row on the sheet's sixth
            // line.
            for (int c = 0; c < 6; ++c)
                worksheet_write_string(ws, lxw_row_t(r + 5), lxw_col_t(c),
                                       texts[r][size_t(c)].c_str(), nullptr);
            worksheet_write_number(ws, lxw_row_t(r + 5), 6, rows[qsizetype(r)][6].toDouble(),
                                   nullptr);
            worksheet_write_number(ws, lxw_row_t(r + 5), 7, rows[qsizetype(r)][7].toDouble(),
                                   nullptr);
        }
        // Part of the timed work, since this call assembles and writes the file. It also frees the
        // workbook with its sheet, so wb and ws must not be used afterwards.
        workbook_close(wb);
    }
}
BENCHMARK(BM_ExportExcelFloor)->Arg(10000)->Unit(benchmark::kMillisecond);

// 10,000 rows need far more than the 20 pages a document may hold: this is the time to lay the
// table out and refuse it. A table that fits within 20 pages (600 rows) is written in full.
void BM_ExportPdf(benchmark::State &state)
{
    Folder folder;
    const auto rows = makeRows(int(state.range(0)));
    ExportCsvUtil util;
    bool refused = false;
    for (auto _ : state) {
        // The catch sits inside the loop, so a refused export still counts as a full iteration.
        // Exceptions of other types are not taken for a refusal.
        try {
            benchmark::DoNotOptimize(util.exportToPdf("Counter 7", "ravi", "Date: x", "bench",
                                                      kHeaders, rows, "Day Report"));
        } catch (const ExportError &) {
            refused = true;
        }
    }
    state.SetLabel(refused ? "refused: over 20 pages" : "written");
}
BENCHMARK(BM_ExportPdf)->Arg(10000)->Arg(600)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    // Must be set before the application object, which picks its platform plugin when built;
    // offscreen needs no display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
