// Report files written by ExportCsvUtil and read back with independent readers: Python's csv
// module and openpyxl, poppler's pdfinfo and pdftotext.

#include "platform/paths.h"
#include "services/activityLogExport.h"
#include "services/databaseServices.h"
#include "support/fileReaders.h"
#include "support/testEnv.h"
#include "support/testSystem.h"
#include "utils/export_csv.h"

#include <QCoreApplication>
#include <QCoroTask>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <functional>

namespace {

// Debian's interpreter, which sees python3-openpyxl.
QJsonDocument python(const QString &script, const QString &file)
{
    // The file reaches the script as sys.argv[1], and what the script prints is parsed as JSON. If
    // a script fails and prints no JSON, the document is null and its array or object is empty,
    // which the size checks in the tests then catch.
    return QJsonDocument::fromJson(
        run(QStringLiteral("/usr/bin/python3"), { QStringLiteral("-c"), script, file }).toUtf8());
}

QByteArray readAll(const QString &path)
{
    // EXPECT is used because ASSERT returns without a value and so cannot stand in a function that
    // returns one.
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
    return file.readAll();
}

// newline='' hands the line ends to the csv module untouched. Without it Python would turn the
// lone carriage return in "cr\rhere" into a line feed, and the comparison would fail.
const QString kCsvReader
    = QStringLiteral("import csv, json, sys\n"
                     "with open(sys.argv[1], newline='', encoding='utf-8') as f:\n"
                     "    print(json.dumps(list(csv.reader(f))))\n");

// Each cell comes with the name of its Python type, so the number 50 and the text "50" can be told
// apart. openpyxl hides how texts are stored, so the zip archive is opened as well, to see whether
// they sit in the shared table or inline in the sheet.
const QString kXlsxReader
    = QStringLiteral("import json, sys, zipfile, openpyxl\n"
                     "wb = openpyxl.load_workbook(sys.argv[1])\n"
                     "ws = wb['Sheet1']\n"
                     "rows = [[{'v': c.value, 't': type(c.value).__name__} for c in r] for r in "
                     "ws.iter_rows(min_row=1, max_row=ws.max_row)]\n"
                     "z = zipfile.ZipFile(sys.argv[1])\n"
                     "names = z.namelist()\n"
                     "sheet = z.read('xl/worksheets/sheet1.xml').decode()\n"
                     "print(json.dumps({'sheets': wb.sheetnames, 'rows': rows,\n"
                     "                  'sharedStrings': 'xl/sharedStrings.xml' in names,\n"
                     "                  'inlineStrings': 't=\"inlineStr\"' in sheet, 'styles': "
                     "len(wb._cell_styles)}))\n");

class ExportTest : public StoreTest
{
protected:
    QString exportDir() const { return Paths::exportDir(); }
    ExportCsvUtil util;
};

TEST_F(ExportTest, CsvQuotesOnlyWhatNeedsItAndReadsBackFieldByField)
{
    // The second row has four cells for five columns. Short rows are allowed: the line simply ends
    // after its last cell, with no comma for the missing one.
    const ExportCsvUtil::Rows rows = {
        { QStringLiteral("Agra, Fort"), QStringLiteral("say \"hi\""), QStringLiteral("two\nlines"),
          50.0, 7 },
        { QStringLiteral("plain"), QStringLiteral("ünïcode ₹"), QStringLiteral("cr\rhere"), 12.5 },
    };
    ASSERT_FALSE(QDir(exportDir()).exists()); // the first export creates the folder
    const QString path = util.exportToCsv(QString(), QStringLiteral("ravi"),
                                          QStringLiteral("Date: 2024-04-01 - 2024-04-03"),
                                          QStringLiteral("Day Report 2024-05-01_13-45-12"),
                                          { "Monument", "Note", "Text", "Amount", "Count" }, rows);
    // The title becomes the file name as given, with only the extension added.
    EXPECT_EQ(path, exportDir() + "/Day Report 2024-05-01_13-45-12.csv");

    const QByteArray bytes = readAll(path);
    EXPECT_FALSE(bytes.startsWith("\xEF\xBB\xBF")) << "no byte-order mark";
    EXPECT_FALSE(bytes.endsWith("\r\n")) << "no line end after the last line";
    // An empty counter name still leaves its comma, so the line keeps two fields. A blank line
    // separates the three information lines from the header.
    EXPECT_TRUE(bytes.startsWith(
        "Counter Name,\r\nUsername,ravi\r\nReport Generated on,Date: 2024-04-01 - 2024-04-03\r\n"
        "\r\nMonument,Note,Text,Amount,Count\r\n"));
    // A comma, a quote or a line break puts the field in quotes, and quotes inside it are doubled.
    // The double 50.0 keeps its decimal while the integer 7 has none.
    EXPECT_TRUE(bytes.contains("\"Agra, Fort\",\"say \"\"hi\"\"\",\"two\nlines\",50.0,7\r\n"));
    EXPECT_TRUE(bytes.endsWith(QStringLiteral("plain,ünïcode ₹,\"cr\rhere\",12.5").toUtf8()));

    const QJsonArray read = python(kCsvReader, path).array();
    // Three information lines, the blank line, the header and two rows make seven records. The
    // line breaks inside quoted fields must not add to them.
    ASSERT_EQ(read.size(), 7);
    EXPECT_EQ(read[0].toArray(), QJsonArray({ "Counter Name", "" }));
    EXPECT_EQ(read[3].toArray(), QJsonArray());
    EXPECT_EQ(read[5].toArray(),
              QJsonArray({ "Agra, Fort", "say \"hi\"", "two\nlines", "50.0", "7" }));
    EXPECT_EQ(read[6].toArray(), QJsonArray({ "plain", "ünïcode ₹", "cr\rhere", "12.5" }));
}

TEST_F(ExportTest, CsvWithoutRowsHasFiveLinesAndALaterSameTitleReplacesTheFile)
{
    const QString title = QStringLiteral("Activity Logs Report 2024-05-01_13-45-12");
    // This longer first file has other values in every part, so anything it left behind in the
    // second would show in the byte comparison.
    util.exportToCsv("C1", "u", "Date: x", title, { "Id" }, { { 1 }, { 2 } });
    const QString path = util.exportToCsv(
        "", "", "Date: 2024-05-01 - 2024-05-01", title,
        { "Id", "System", "Module", "Type", "Created At", "Operation", "Message" }, {});
    EXPECT_EQ(QDir(exportDir()).entryList(QDir::Files), QStringList { title + ".csv" });
    // With no rows the header is the last line, and so it has no line end.
    EXPECT_EQ(readAll(path),
              QByteArray("Counter Name,\r\nUsername,\r\nReport Generated on,Date: 2024-05-01 - "
                         "2024-05-01\r\n\r\n"
                         "Id,System,Module,Type,Created At,Operation,Message"));
    EXPECT_EQ(python(kCsvReader, path).array().size(), 5);
}

TEST_F(ExportTest, XlsxHasSheet1InfoRowsHeaderInRowFiveAndNumericCells)
{
    // The second row's category is the text "50", which a writer that guesses types would turn
    // into a number.
    const QString path = util.exportToExcel(
        QString(), QStringLiteral("ravi"), QStringLiteral("Date: 2024-04-01 - 2024-04-03"),
        QStringLiteral("Cash Summary"), { "Category", "Amount", "Tickets" },
        { { QStringLiteral("Indian"), 50.0, 3 }, { QStringLiteral("50"), 12.5, qlonglong(4) } });
    EXPECT_EQ(path, exportDir() + "/Cash Summary.xlsx");
    const QJsonObject book = python(kXlsxReader, path).object();
    EXPECT_EQ(book["sheets"].toArray(), QJsonArray { "Sheet1" });
    // A small book keeps its texts in the shared table.
    // ALargeXlsxIsWrittenInConstantMemoryAndHoldsTheSameCells covers the other form, where they
    // are inline.
    EXPECT_TRUE(book["sharedStrings"].toBool());
    EXPECT_FALSE(book["inlineStrings"].toBool());

    const QJsonArray rows = book["rows"].toArray();
    ASSERT_EQ(rows.size(), 7);
    // Rows and columns count from 1 here, as in the sheet, so cell(5, 1) is A5.
    auto cell = [&](int row, int col) { return rows[row - 1].toArray()[col - 1].toObject(); };
    EXPECT_EQ(cell(1, 1)["v"].toString(), "Counter Name");
    EXPECT_TRUE(cell(1, 2)["v"].isNull()) << "an empty counter name leaves B1 empty";
    EXPECT_EQ(cell(2, 2)["v"].toString(), "ravi");
    EXPECT_EQ(cell(3, 1)["v"].toString(), "Report Generated on");
    EXPECT_EQ(cell(3, 2)["v"].toString(), "Date: 2024-04-01 - 2024-04-03");
    EXPECT_TRUE(cell(4, 1)["v"].isNull());
    EXPECT_EQ(cell(5, 1)["v"].toString(), "Category");
    EXPECT_EQ(cell(5, 3)["v"].toString(), "Tickets");
    // 50.0 is the number 50, the text "50" stays text.
    EXPECT_EQ(cell(6, 2)["v"].toDouble(), 50.0);
    EXPECT_NE(cell(6, 2)["t"].toString(), "str");
    EXPECT_EQ(cell(6, 3)["v"].toDouble(), 3.0);
    EXPECT_EQ(cell(7, 1)["v"].toString(), "50");
    EXPECT_EQ(cell(7, 1)["t"].toString(), "str");
    EXPECT_EQ(cell(7, 2)["v"].toDouble(), 12.5);
}

TEST_F(ExportTest, XlsxWithoutRowsEndsWithTheHeaderRow)
{
    const QString path = util.exportToExcel("C1", "u", "Date: x", "Empty", { "A", "B" }, {});
    const QJsonArray rows = python(kXlsxReader, path).object()["rows"].toArray();
    // The header stays in row 5 when nothing follows it.
    ASSERT_EQ(rows.size(), 5);
    EXPECT_EQ(rows[4].toArray()[0].toObject()["v"].toString(), "A");
}

class PdfExport : public ExportTest
{
protected:
    // The order number is padded to five digits, so row 149 is ORD00149 and one pattern finds
    // every row in the page text.
    static ExportCsvUtil::Rows rows(int n)
    {
        ExportCsvUtil::Rows out;
        for (int i = 0; i < n; ++i)
            out.append({ QStringLiteral("ORD%1").arg(i, 5, 10, QLatin1Char('0')),
                         QStringLiteral("Indian"), 50.0, i });
        return out;
    }
    static QStringList pages(const QString &path)
    {
        // -layout keeps the cells of a table row on one line, and "-" sends the text to standard
        // output. pdftotext ends each page with a form feed, so splitting there leaves an empty
        // piece after the last page. That piece is removed, or the count would be one too high.
        QStringList text = run("pdftotext", { "-layout", path, "-" }).split(QLatin1Char('\f'));
        if (!text.isEmpty() && text.last().trimmed().isEmpty())
            text.removeLast();
        return text;
    }
};

TEST_F(PdfExport, A3PagesWithTitleAndHeaderOnEveryPage)
{
    // The title for the file name and the heading printed on the pages are separate arguments:
    // "Day Report 1" names the file, "Day Report" stands on each page.
    const QString path
        = util.exportToPdf("Counter 7", "ravi", "Date: 2024-04-01 - 2024-04-03", "Day Report 1",
                           { "Order No", "Category", "Amount", "Row" }, rows(150), "Day Report");
    EXPECT_EQ(path, exportDir() + "/Day Report 1.pdf");
    const QString info = run("pdfinfo", { path });
    // A3 is 297 by 420 mm, which is 841.89 by 1190.55 points at 72 points to the inch. The order
    // of the numbers also shows that the page is upright.
    EXPECT_TRUE(info.contains(QRegularExpression("Page size:\\s+841.89 x 1190.55 pts \\(A3\\)")))
        << info.toStdString();

    const QStringList text = pages(path);
    ASSERT_GE(text.size(), 2) << "150 rows do not fit on one A3 page";
    // pdfinfo's own count confirms the split into pages. The line end in the pattern keeps a count
    // of 2 from matching the start of 25.
    EXPECT_TRUE(
        info.contains(QRegularExpression(QStringLiteral("Pages:\\s+%1\\n").arg(text.size()))));
    for (const QString &page : text) {
        EXPECT_TRUE(page.contains("Day Report")) << "title on every page: " << page.toStdString();
        EXPECT_TRUE(page.contains(QRegularExpression("Order No\\s+Category\\s+Amount\\s+Row")))
            << "header on every page: " << page.toStdString();
    }
    EXPECT_TRUE(text[0].contains("Counter Name: Counter 7"));
    EXPECT_TRUE(text[0].contains("Username: ravi"));
    EXPECT_TRUE(text[0].contains("Report Generated on: Date: 2024-04-01 - 2024-04-03"));
    EXPECT_FALSE(text[1].contains("Counter Name:")) << "the information lines come once";
    EXPECT_TRUE(text[0].contains(QRegularExpression("ORD00000\\s+Indian\\s+50\\.0\\s+0")));
    EXPECT_TRUE(text.last().contains(QRegularExpression("ORD00149\\s+Indian\\s+50\\.0\\s+149")));
    // Every row once, in order.
    const QString all = text.join(QString());
    // A row dropped or repeated at a page break would change this count.
    EXPECT_EQ(all.count(QRegularExpression("ORD\\d{5}")), 150);
}

TEST_F(PdfExport, NoRowsGivesOnePageWithTheHeaderOnly)
{
    const QString path
        = util.exportToPdf("", "", "Date: x", "Empty", { "Id", "Message" }, {}, "Activity Logs");
    const QStringList text = pages(path);
    // A table without rows still gets its page, heading and column names.
    ASSERT_EQ(text.size(), 1);
    EXPECT_TRUE(text[0].contains("Activity Logs"));
    EXPECT_TRUE(text[0].contains(QRegularExpression("Id\\s+Message")));
}

TEST_F(PdfExport, MoreThanTwentyPagesFails)
{
    try {
        util.exportToPdf("C", "u", "Date: x", "Huge", { "Order No", "Category", "Amount", "Row" },
                         rows(3000), "Huge");
        // FAIL leaves the test by returning, not by throwing, so the catch below does not take it
        // for an export error.
        FAIL() << "a 3000-row table needs more than 20 pages";
    } catch (const ExportError &e) {
        EXPECT_TRUE(QString::fromUtf8(e.what()).startsWith("Failed to export PDF: ")) << e.what();
    }
    // Running into the page limit must not leave a partly written report.
    EXPECT_FALSE(QFile::exists(exportDir() + "/Huge.pdf"));
}

TEST_F(ExportTest, FailuresCarryTheFormatsPrefix)
{
    // A file where the export folder should be: the folder cannot be created.
    QDir().mkpath(QFileInfo(exportDir()).path());
    // The parent folder has to exist first, or this file could not be created in it.
    QFile blocker(exportDir());
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();

    // The calls are wrapped as functions so that one loop checks all three formats. Their
    // arguments are valid, so the blocked folder is the only reason to fail.
    const std::vector<std::pair<const char *, std::function<void()>>> cases = {
        { "Failed to export CSV: ", [&] { util.exportToCsv("c", "u", "d", "t", { "h" }, {}); } },
        { "Failed to export Excel: ",
          [&] { util.exportToExcel("c", "u", "d", "t", { "h" }, {}); } },
        { "Failed to export PDF: ",
          [&] { util.exportToPdf("c", "u", "d", "t", { "h" }, {}, "T"); } },
    };
    for (const auto &[prefix, call] : cases) {
        try {
            call();
            // ADD_FAILURE lets the loop go on, so one format that wrongly succeeds does not hide
            // the other two.
            ADD_FAILURE() << prefix << "expected a failure";
        } catch (const ExportError &e) {
            const QString text = QString::fromUtf8(e.what());
            EXPECT_TRUE(text.startsWith(prefix)) << e.what();
            EXPECT_GT(text.size(), qstrlen(prefix)) << "the first failure's text follows";
        }
    }
}

TEST_F(ExportTest, TitlesThatLeaveTheExportFolderAreRefused)
{
    // The title is used as a file name, so separators of both kinds are refused on every platform,
    // and so is an empty title.
    for (const QString &title : { QStringLiteral("../outside"), QStringLiteral("a/b"),
                                  QStringLiteral("a\\b"), QString() }) {
        EXPECT_THROW(util.exportToCsv("c", "u", "d", title, { "h" }, {}), ExportError)
            << title.toStdString();
    }
    // This is where the first title would have ended up, one level above the export folder.
    EXPECT_FALSE(QFile::exists(QFileInfo(exportDir()).path() + "/outside.csv"));
}

} // namespace

namespace {

// A table read row by row from a list the test keeps, as the day report is exported.
ExportRows generatedRows(qsizetype count)
{
    // The export gets a count and a function that fills the cells for one index, so no table is
    // held in memory. Row 9, for example, is T000009, Indian, 27.5, 9, because 9 % 7 is 2.
    // Assigning the whole list replaces what the previous row left in it.
    return ExportRows(count, [](qsizetype i, QVariantList &cells) {
        cells = { QStringLiteral("T%1").arg(i, 6, 10, QLatin1Char('0')), QStringLiteral("Indian"),
                  25.5 + double(i % 7), qlonglong(i) };
    });
}

} // namespace

TEST_F(ExportTest, ALargeXlsxIsWrittenInConstantMemoryAndHoldsTheSameCells)
{
    // Two rows past the limit, so the book is large enough to be written row by row. The check on
    // inline texts below confirms that this way was taken.
    const qsizetype count = ExportCsvUtil::inlineTextRows + 2;
    const QString path
        = util.exportToExcel("C1", "ravi", "Date: x", "Large",
                             { "Ticket", "Visitor", "Total", "Row" }, generatedRows(count));
    // openpyxl's read-only mode streams the sheet, and only the first six rows and the last are
    // printed. That keeps both the reader and its JSON small for a book of this size.
    const QJsonObject book
        = python(
              QStringLiteral(
                  "import json, sys, zipfile, openpyxl\n"
                  "wb = openpyxl.load_workbook(sys.argv[1], read_only=True)\n"
                  "rows = list(wb['Sheet1'].iter_rows(values_only=True))\n"
                  "sheet = zipfile.ZipFile(sys.argv[1]).read('xl/worksheets/sheet1.xml').decode()\n"
                  "print(json.dumps({'count': len(rows), 'head': rows[:6], 'last': rows[-1],\n"
                  "                  'inline': 't=\"inlineStr\"' in sheet}))\n"),
              path)
              .object();
    EXPECT_TRUE(book["inline"].toBool()) << "texts inline: the book was written row by row";
    // Five rows stand above the data: three of information, one blank and the header.
    ASSERT_EQ(book["count"].toInt(), 5 + count);
    const QJsonArray head = book["head"].toArray();
    EXPECT_EQ(head[1].toArray()[1].toString(), "ravi");
    EXPECT_EQ(head[4].toArray(), QJsonArray({ "Ticket", "Visitor", "Total", "Row" }));
    EXPECT_EQ(head[5].toArray(), QJsonArray({ "T000000", "Indian", 25.5, 0 }));
    const QJsonArray last = book["last"].toArray();
    EXPECT_EQ(last[0].toString(), QStringLiteral("T%1").arg(count - 1, 6, 10, QLatin1Char('0')));
    EXPECT_EQ(last[2].toDouble(), 25.5 + double((count - 1) % 7)) << "numbers stay numbers";
    // Hidden files are listed too, since a leftover working file would not show in a plain
    // listing.
    EXPECT_EQ(QDir(exportDir()).entryList(QDir::Files | QDir::Hidden), QStringList { "Large.xlsx" })
        << "no hidden file is left beside it";
    // Exports list the sales: the operators' alone, whatever the process's umask.
    const QString csv = util.exportToCsv("C1", "ravi", "Date: x", "Small", { "A" }, { { 1 } });
    const QString pdf
        = util.exportToPdf("C1", "ravi", "Date: x", "Small", { "A" }, { { 1 } }, "Small");
    for (const QString &file : { path, csv, pdf })
        EXPECT_TRUE(test_system::privateToOwner(file)) << file.toStdString();
    // The folder is checked as well as the three files, since its listing alone shows which
    // reports exist.
    EXPECT_TRUE(test_system::privateToOwner(exportDir()));
}

TEST_F(ExportTest, CsvTextsThatASpreadsheetWouldCalculateAreWrittenAsText)
{
    struct Case
    {
        // The cell as handed to the export, either a text or a number.
        QVariant value;
        // The exact bytes expected in the file, with any quotes but without the line end.
        QByteArray written;
        QString read; // the cell as a CSV reader gives it back
    };
    // A text that starts with =, +, -, @, a tab or a carriage return gets an apostrophe in front;
    // the same signs further inside leave it alone. Numbers are exempt, so -12.5 stays a number
    // while "-cmd" is changed. The apostrophe goes in before the quoting: "\r=1+2" ends up in
    // quotes with the apostrophe inside them, because of its carriage return.
    const std::vector<Case> cases = {
        { QStringLiteral("=HYPERLINK(\"http://x\")"), "\"'=HYPERLINK(\"\"http://x\"\")\"",
          "'=HYPERLINK(\"http://x\")" },
        { QStringLiteral("+91 98765"), "'+91 98765", "'+91 98765" },
        { QStringLiteral("-cmd"), "'-cmd", "'-cmd" },
        { QStringLiteral("@SUM(A1)"), "'@SUM(A1)", "'@SUM(A1)" },
        // Spreadsheets skip a leading tab or carriage return before they look for a formula.
        { QStringLiteral("\t=1+2"), "'\t=1+2", "'\t=1+2" },
        { QStringLiteral("\r=1+2"), "\"'\r=1+2\"", "'\r=1+2" },
        { QStringLiteral("\t"), "'\t", "'\t" },
        { QStringLiteral("a\tb=c"), "a\tb=c", "a\tb=c" },
        { QStringLiteral("a=b"), "a=b", "a=b" },
        { -12.5, "-12.5", "-12.5" },
        { qlonglong(-3), "-3", "-3" },
    };
    ExportCsvUtil::Rows rows;
    for (const Case &c : cases)
        rows.append({ c.value });
    // Counter and user name are texts from outside the table, and the same rule must hold for
    // them.
    const QString path
        = util.exportToCsv("=counter", "\t@ravi", "Date: x", "Formulas", { "Value" }, rows);
    // Splitting at line feeds is sound here because no value contains one. Each line but the last
    // keeps its carriage return.
    const QList<QByteArray> lines = readAll(path).split('\n');
    ASSERT_EQ(lines.size(), 5 + qsizetype(cases.size()));
    EXPECT_EQ(lines[0], "Counter Name,'=counter\r");
    EXPECT_EQ(lines[1], "Username,'\t@ravi\r");
    // The carriage return is cut off before comparing, except on the last line, which has no line
    // end.
    for (size_t i = 0; i < cases.size(); ++i)
        EXPECT_EQ(lines[5 + qsizetype(i)].chopped(i + 1 < cases.size() ? 1 : 0), cases[i].written)
            << i;

    const QJsonArray read = python(kCsvReader, path).array();
    ASSERT_EQ(read.size(), 5 + qsizetype(cases.size()));
    // A CSV reader removes the quotes but keeps the apostrophe, since that is part of the text.
    for (size_t i = 0; i < cases.size(); ++i)
        EXPECT_EQ(read[5 + qsizetype(i)].toArray(), QJsonArray({ cases[i].read })) << i;
}

TEST_F(ExportTest, AFailedOrAbandonedExportLeavesNothingUnderTheFinalNameAndKeepsTheEarlierFile)
{
    const QString title = QStringLiteral("Day Report 2024-05-01_13-45-12");
    // The report already in place, under the same title that the failing CSV exports below will
    // use.
    const QString earlierCsv = util.exportToCsv("C1", "u", "Date: x", title, { "Id" }, { { 1 } });
    const QByteArray earlier = readAll(earlierCsv);
    // Includes hidden files, so that an unfinished file under a temporary name would be noticed.
    auto leftInFolder = [&] {
        QStringList names = QDir(exportDir()).entryList(QDir::Files | QDir::Hidden);
        names.sort();
        return names;
    };
    {
        // The disk fills part way through a month of rows.
        test_system::FileSizeLimit full(256 * 1024);
        // If the limit cannot be set, the exports would succeed and the test would report the
        // wrong cause. The limit lasts until the end of this block, so the checks after it run
        // without one.
        ASSERT_TRUE(full.ok());
        for (auto format : { ExportJob::Format::Csv, ExportJob::Format::Excel }) {
            try {
                // The job is created inside the try, so a failure at any stage is caught, and the
                // job is destroyed before the folder is looked at.
                ExportJob job(format,
                              { "C1",
                                "u",
                                "Date: x",
                                title,
                                { "Ticket", "Visitor", "Total", "Row" },
                                generatedRows(60000) });
                // Each step works for about the given time and returns true once the rows are
                // done. Only then may finish() be called, which completes the file. Full storage
                // may show at either point.
                while (!job.step(std::chrono::milliseconds(20))) { }
                job.finish();
                ADD_FAILURE() << "format " << int(format)
                              << ": a file larger than the disk was reported written";
            } catch (const ExportError &e) {
                EXPECT_TRUE(QString::fromUtf8(e.what()).startsWith("Failed to export "))
                    << e.what();
            }
        }
    }
    // The failed CSV export had the same final name, so unchanged bytes show that it did not write
    // into the existing file.
    EXPECT_EQ(readAll(earlierCsv), earlier) << "the earlier file is untouched";
    EXPECT_EQ(leftInFolder(), QStringList { title + ".csv" });

    // An export given up after some slices (the screen closed) leaves no trace.
    for (auto format : { ExportJob::Format::Csv, ExportJob::Format::Excel }) {
        // The job goes out of scope after one short step, without finish(), and its destruction
        // has to clear away what was written.
        ExportJob job(format, { "C1", "u", "Date: x", title, { "Ticket" }, generatedRows(60000) });
        // False means that rows are left; 60,000 of them are not expected to fit in one
        // millisecond.
        EXPECT_FALSE(job.step(std::chrono::milliseconds(1)));
    }
    EXPECT_EQ(leftInFolder(), QStringList { title + ".csv" });
    EXPECT_EQ(readAll(earlierCsv), earlier);
}

namespace {

// A busy log in miniature: 10,000 rows over several pages of row ids, their days interleaved so
// that rows of the range sit between rows outside it, with texts that need quoting, texts a
// spreadsheet would calculate, non-ASCII texts and NULLs.
void fillActivityLog()
{
    DatabaseService &db = DatabaseService::instance();
    // Starts from an empty log, so that the rows and their number depend on this function alone.
    db.exec("DELETE FROM activity_log");
    // Row i falls on day i % 5 + 1 of April: 1 on the 2nd, 2 on the 3rd, 3 on the 4th, 4 on the
    // 5th, 5 on the 1st. Three rows in every five, 6,000 in all, therefore lie from the 2nd to the
    // 4th. The module is NULL for each seventh row, and i % 4 chooses the operation text. The
    // tests below work out their expected rows from these remainders.
    db.exec(
        "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 10000) "
        "INSERT INTO activity_log (al_system, al_module, al_type, al_when, al_op, al_msg, al_date) "
        "SELECT 'windows', CASE WHEN i % 7 = 0 THEN NULL ELSE 'Login' END, 'Info', "
        "'2024-04-0' || (i % 5 + 1) || ' 10:00:00.' || printf('%03d', i % 1000), "
        "CASE i % 4 WHEN 0 THEN 'said \"hi\", then left' WHEN 1 THEN '=SUM(A1)' WHEN 2 THEN 'two' "
        "|| char(10) || 'lines' "
        "ELSE 'ünïcode ₹' END, 'row ' || i, '2024-04-0' || (i % 5 + 1) FROM n");
}

struct SlicedRun
{
    // Holds a path after success, a readFailure when the log could not be read, and neither when
    // the export was given up.
    activity_log_export::Outcome outcome;
    int turns = 0; // turns of the event loop while the export ran
    bool finalNameSeen = false; // the final name existed before the export was over
};

// Runs the export to its end, looking at the export folder on every turn of the event loop.
// `onTurn(turn)` runs on each turn too.
SlicedRun runSliced(const QString &finalPath, std::function<bool()> stillWanted = {},
                    const std::function<void(int)> &onTurn = {})
{
    SlicedRun run;
    // A budget of zero milliseconds makes each slice as short as it can be, so the export is
    // spread over many turns and the loop below gets to look in between.
    QCoro::Task<activity_log_export::Outcome> task = activity_log_export::exportAuditLogsInSlices(
        QDate(2024, 4, 2), QDate(2024, 4, 4), "C1", "ravi", std::move(stillWanted),
        std::chrono::milliseconds(0));
    // The task goes on only when events are processed, so this loop is what drives it. The folder
    // is looked at before each turn, and |= keeps a sighting even if the file is gone again later.
    while (!task.isReady()) {
        run.finalNameSeen |= QFile::exists(finalPath);
        if (onTurn)
            onTurn(run.turns);
        ++run.turns;
        QCoreApplication::processEvents();
    }
    // The task is already finished here, so this fetches its result without waiting.
    run.outcome = QCoro::waitFor(task);
    return run;
}

QStringList filesIn(const QString &dir)
{
    // A folder that does not exist gives an empty list, the same as an empty folder.
    QStringList names = QDir(dir).entryList(QDir::Files | QDir::Hidden);
    names.sort();
    return names;
}

} // namespace

TEST_F(ExportTest, ActivityLogInSlicesHasTheBytesOfTheOneGoExportAndItsNameOnlyOnceComplete)
{
    // The table must exist before fillActivityLog can empty and fill it.
    DatabaseService::instance().initializeDatabase();
    fillActivityLog();
    const QDate start(2024, 4, 2), end(2024, 4, 4);
    // The export made in one go is the reference: its bytes and its name are what the sliced one
    // has to reproduce.
    const std::optional<QString> oneGo = activity_log_export::exportAuditLogs(
        activity_log_export::getActivityLogsData(start, end), start, end, "C1", "ravi");
    ASSERT_TRUE(oneGo);
    const QByteArray expected = readAll(*oneGo);
    // Removed so that finalNameSeen can only be set by the sliced export.
    ASSERT_TRUE(QFile::remove(*oneGo));

    const SlicedRun run = runSliced(*oneGo);
    // The message dereferences readFailure, which is fine because it is built only when the check
    // fails, and then there is a value.
    ASSERT_FALSE(run.outcome.readFailure) << run.outcome.readFailure->toStdString();
    ASSERT_EQ(run.outcome.path, oneGo);
    // Guards the other checks: an export that ran in one piece would give finalNameSeen no chance
    // to be set.
    EXPECT_GT(run.turns, 10) << "written over many turns of the event loop";
    EXPECT_FALSE(run.finalNameSeen)
        << "nothing under the final name before the export was complete";
    EXPECT_EQ(readAll(*oneGo), expected);
    EXPECT_EQ(filesIn(exportDir()), QStringList { QFileInfo(*oneGo).fileName() })
        << "no hidden file left";

    // Read back by Python: the heading, then the 6,000 rows of the three days in id order.
    const QJsonArray lines = python(kCsvReader, *oneGo).array();
    ASSERT_EQ(lines.size(), 5 + 6000);
    EXPECT_EQ(
        lines[4].toArray(),
        QJsonArray({ "Id", "System", "Module", "Type", "Created At", "Operation", "Message" }));
    // Row 1 has 1 % 5 + 1 = 2, so April 2nd, and 1 % 4 = 1, so the formula text, which is written
    // with an apostrophe in front.
    EXPECT_EQ(lines[5].toArray(),
              QJsonArray({ "1", "windows", "Login", "Info", "2024-04-02 10:00:00.001", "'=SUM(A1)",
                           "row 1" }));
    EXPECT_EQ(lines[6].toArray()[5].toString(), "two\nlines");
    EXPECT_EQ(lines[7].toArray()[5].toString(), "ünïcode ₹");
    // Rows 4 and 5 fall on the 5th and the 1st, so row 6 follows row 3.
    EXPECT_EQ(lines[8].toArray()[0].toString(), "6") << "rows of other days are left out";
    // This is row 7, the first whose module is NULL.
    EXPECT_EQ(lines[9].toArray()[2].toString(), "") << "a NULL module is empty";
    EXPECT_EQ(lines[10].toArray()[5].toString(), "said \"hi\", then left");
    // Row 9998 is on the 4th. Rows 9999 and 10000 fall on the 5th and the 1st, outside the range.
    EXPECT_EQ(lines.last().toArray()[0].toString(), "9998");
}

TEST_F(ExportTest, ActivityLogInSlicesThatFailsOrIsAbandonedLeavesNoFile)
{
    DatabaseService::instance().initializeDatabase();
    fillActivityLog();
    // Must match the name the export chooses. With any other name, finalNameSeen would watch for a
    // file that is never written and prove nothing.
    const QString finalPath = exportDir() + "/Activity Logs Report 2024-05-01_13-45-12.csv";

    // The screen left after a few slices.
    int asked = 0;
    // Answers true twice and false from the third time on, so the export is given up after it has
    // begun.
    SlicedRun run = runSliced(finalPath, [&] { return ++asked < 3; });
    // Giving up is not an error, so the outcome has neither a path nor a failure.
    EXPECT_FALSE(run.outcome.path);
    EXPECT_FALSE(run.outcome.readFailure);
    EXPECT_FALSE(run.finalNameSeen);
    EXPECT_EQ(filesIn(exportDir()), QStringList());

    // The log cannot be read part way through: told as a failure of the read, not of the file.
    run = runSliced(finalPath, {}, [](int turn) {
        // Renaming the table after a few turns makes the next read fail while the file is already
        // partly written.
        if (turn == 3)
            DatabaseService::instance().exec("ALTER TABLE activity_log RENAME TO gone");
    });
    EXPECT_FALSE(run.outcome.path);
    // ASSERT, because the next check dereferences the value.
    ASSERT_TRUE(run.outcome.readFailure);
    EXPECT_TRUE(run.outcome.readFailure->contains("activity_log"))
        << run.outcome.readFailure->toStdString();
    EXPECT_FALSE(run.finalNameSeen);
    // The partly written file must be gone under any name, hidden ones included.
    EXPECT_EQ(filesIn(exportDir()), QStringList());
}
