#include "utils/export_csv.h"

#include "services/durableFile.h"
#include "services/filePermissions.h"
#include "services/paths.h"
#include "utils/textFormats.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFont>
#include <QFontMetricsF>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QTemporaryFile>
#include <QTextOption>
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <functional>
#include <minizip/unzip.h>
#include <utility>
#include <xlsxwriter.h>

namespace {

class Failure : public std::runtime_error
{
public:
    explicit Failure(const QString &text) : std::runtime_error(text.toStdString()) { }
};

// Turns any failure of `body` into "<prefix><first failure's text>".
template<typename Body>
auto guarded(const char *prefix, Body &&body) -> decltype(body())
{
    try {
        return body();
    } catch (const std::exception &e) {
        throw ExportError(std::string(prefix) + e.what());
    }
}

QList<QStringList> infoRows(const QString &counterName, const QString &userName, const QString &dateLine)
{
    return { { QStringLiteral("Counter Name"), counterName },
             { QStringLiteral("Username"), userName },
             { QStringLiteral("Report Generated on"), dateLine } };
}

bool isNumber(const QVariant &value)
{
    switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Double:
    case QMetaType::Float:
        return true;
    default:
        return false;
    }
}

// Appends `text` as UTF-8 to `out` as one CSV field: bare, or in double quotes (inner quotes
// doubled) when it holds a comma, a double quote, a carriage return or a line feed. A text that a
// spreadsheet would read as a formula (starting with =, +, - or @, or with a tab or a carriage
// return, which spreadsheets skip before looking for one) gets a leading apostrophe, so the
// spreadsheet shows it as the text it is; numbers are never written through here.
void appendCsvField(QByteArray &out, QStringView text)
{
    bool quote = false;
    bool ascii = true;
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (u == u',' || u == u'"' || u == u'\r' || u == u'\n')
            quote = true;
        else if (u >= 0x80)
            ascii = false;
    }
    if (quote)
        out += '"';
    if (!text.isEmpty()) {
        const char16_t first = text.front().unicode();
        if (first == u'=' || first == u'+' || first == u'-' || first == u'@' || first == u'\t'
            || first == u'\r')
            out += '\'';
    }
    if (ascii && !quote) {
        const qsizetype at = out.size();
        out.resize(at + text.size());
        char *dst = out.data() + at;
        for (const QChar c : text)
            *dst++ = char(c.unicode());
    } else if (!quote) {
        out += text.toUtf8();
    } else {
        for (qsizetype from = 0;;) {
            const qsizetype q = text.indexOf(QLatin1Char('"'), from);
            const QStringView piece = text.mid(from, q < 0 ? text.size() - from : q + 1 - from);
            out += piece.toUtf8();
            if (q < 0)
                break;
            out += '"'; // the inner quote doubled
            from = q + 1;
        }
        out += '"';
    }
}

// One CSV value: a text as a field, a number in its plain form.
void appendCsvValue(QByteArray &out, const QVariant &value)
{
    switch (value.typeId()) {
    case QMetaType::QString:
        appendCsvField(out, *static_cast<const QString *>(value.constData()));
        return;
    case QMetaType::Double:
    case QMetaType::Float:
        out += realText(value.toDouble()).toLatin1();
        return;
    default:
        if (isNumber(value))
            out += value.toString().toLatin1();
        else
            appendCsvField(out, ExportCsvUtil::valueText(value));
    }
}

template<typename Fields, typename Append>
void appendCsvLine(QByteArray &out, const Fields &fields, Append &&append)
{
    bool first = true;
    for (const auto &field : fields) {
        if (!first)
            out += ',';
        first = false;
        append(out, field);
    }
}

// The information block, the empty line and the header line, without a line end after it.
void appendCsvHead(QByteArray &out, const QString &counterName, const QString &userName, const QString &dateLine,
                   const QStringList &headers)
{
    auto text = [](QByteArray &o, const QString &t) { appendCsvField(o, t); };
    for (const QStringList &line : infoRows(counterName, userName, dateLine)) {
        appendCsvLine(out, line, text);
        out += "\r\n";
    }
    out += "\r\n"; // the empty line
    appendCsvLine(out, headers, text);
}

// ---- PDF layout -------------------------------------------------------------------------------
// Units are points (the writer runs at 72 dots per inch).
constexpr double kMargin = 20;
constexpr double kTitleSize = 18;
constexpr double kInfoSize = 12;
constexpr double kHeaderSize = 12;
constexpr double kCellSize = 10;
constexpr double kPadX = 4;
constexpr double kPadY = 3;
constexpr double kBorder = 1;
const QColor kHeaderFill(0x60, 0x7D, 0x8B);

QFont pdfFont(double points, bool bold)
{
    QFont font(QStringLiteral("Helvetica"));
    font.setStyleHint(QFont::Helvetica);
    font.setPointSizeF(points);
    font.setBold(bold);
    return font;
}

struct PdfRow
{
    QStringList cells;
    double height = 0;
};

// The export folder, created with its parents when missing.
QString exportDirectory()
{
    const QString dir = Paths::exportDir();
    // Exports list the sales: the folder is the operators' alone (and the files in it, by the
    // process's umask), and never reached through a link.
    if (const auto refusal = file_permissions::makeOwnPrivateFolder(dir))
        throw Failure(QStringLiteral("cannot use the folder %1: %2 %3")
                          .arg(dir, refusal->path, refusal->reason));
    return dir;
}

QString exportFilePath(const QString &fileTitle, const QString &extension)
{
    // The title names a file inside the export folder and nothing else.
    if (fileTitle.isEmpty() || fileTitle.contains(QLatin1Char('/')) || fileTitle.contains(QLatin1Char('\\'))
        || fileTitle == QLatin1String(".") || fileTitle == QLatin1String("..") || fileTitle.contains(QChar(0)))
        throw Failure(QStringLiteral("the file title \"%1\" is not a plain file name").arg(fileTitle));
    return exportDirectory() + QLatin1Char('/') + fileTitle + extension;
}

// The whole PDF document (at most the page limit, so it is made in one go).
QByteArray pdfDocument(const QString &counterName, const QString &userName, const QString &dateLine,
                       const QStringList &headers, const ExportRows &rows, const QString &documentTitle)
{
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    QPdfWriter writer(&buffer);
    writer.setResolution(72);
    writer.setCreator(QStringLiteral("Ticket Counter"));
    writer.setTitle(documentTitle);
    writer.setPageLayout(QPageLayout(QPageSize(QPageSize::A3), QPageLayout::Portrait,
                                     QMarginsF(kMargin, kMargin, kMargin, kMargin), QPageLayout::Point));

    QPainter painter;
    if (!painter.begin(&writer))
        throw Failure(QStringLiteral("cannot start the document"));

    const QRectF page = writer.pageLayout().paintRect(QPageLayout::Point);
    const double width = page.width();
    const double bottom = page.height();
    const QFont cellFont = pdfFont(kCellSize, false);
    // Every row is at least one line high and a page shows at least one row: a table with more
    // rows than the pages could ever hold is refused before any row is read.
    const double smallestRow = QFontMetricsF(cellFont, &writer).height() + 2 * kPadY;
    const qsizetype mostRows = qsizetype(ExportCsvUtil::maxPdfPages) * std::max<qsizetype>(1, qsizetype(bottom / smallestRow));
    if (rows.size() > mostRows)
        throw Failure(QStringLiteral("the document needs more than %1 pages").arg(ExportCsvUtil::maxPdfPages));
    QList<QVariantList> cellsOf(rows.size());
    qsizetype widest = headers.size();
    for (qsizetype i = 0; i < rows.size(); ++i) {
        rows.read(i, cellsOf[i]);
        widest = std::max(widest, cellsOf[i].size());
    }
    const int columns = int(std::max<qsizetype>(1, widest));
    const double columnWidth = width / columns;

    const QFont titleFont = pdfFont(kTitleSize, true);
    const QFont infoFont = pdfFont(kInfoSize, false);
    const QFont headerFont = pdfFont(kHeaderSize, true);
    QTextOption cellOption(Qt::AlignCenter);
    cellOption.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);

    auto rowFor = [&](const QStringList &cells, const QFont &font) {
        const QFontMetricsF metrics(font, &writer);
        double textHeight = metrics.height();
        for (const QString &cell : cells) {
            const QRectF box = metrics.boundingRect(QRectF(0, 0, columnWidth - 2 * kPadX, 1e6),
                                                    Qt::AlignCenter | Qt::TextWrapAnywhere, cell);
            textHeight = std::max(textHeight, box.height());
        }
        return PdfRow { cells, textHeight + 2 * kPadY };
    };

    const PdfRow headerRow = rowFor(headers, headerFont);
    // Rows are measured as the pages fill, so a table over the limit is refused early.
    QList<PdfRow> dataRows;
    auto measured = [&](qsizetype i) -> const PdfRow & {
        while (dataRows.size() <= i) {
            QStringList cells;
            const QVariantList &row = cellsOf[dataRows.size()];
            cells.reserve(row.size());
            for (const QVariant &v : row)
                cells << ExportCsvUtil::valueText(v);
            dataRows << rowFor(cells, cellFont);
        }
        return dataRows[i];
    };

    const double titleHeight = QFontMetricsF(titleFont, &writer).height();
    const double infoLine = QFontMetricsF(infoFont, &writer).height();
    const QStringList infoLines = { QStringLiteral("Counter Name: ") + counterName,
                                    QStringLiteral("Username: ") + userName,
                                    QStringLiteral("Report Generated on: ") + dateLine };

    // Lay the pages out first so that a document over the page limit is refused before
    // anything is drawn.
    struct PageSlice
    {
        qsizetype first = 0;
        qsizetype count = 0;
    };
    QList<PageSlice> slices;
    {
        double y = titleHeight + 3 * infoLine + 25; // title, information lines and the gap
        qsizetype next = 0;
        do {
            double used = y + headerRow.height;
            PageSlice slice { next, 0 };
            while (next < rows.size() && (used + measured(next).height <= bottom || slice.count == 0)) {
                used += dataRows[next].height;
                ++next;
                ++slice.count;
            }
            slices << slice;
            if (slices.size() > ExportCsvUtil::maxPdfPages)
                throw Failure(QStringLiteral("the document needs more than %1 pages").arg(ExportCsvUtil::maxPdfPages));
            y = titleHeight;
        } while (next < rows.size());
    }

    auto drawRow = [&](const PdfRow &row, double y, const QFont &font, bool header) {
        painter.setFont(font);
        for (int c = 0; c < columns; ++c) {
            const QRectF cell(c * columnWidth, y, columnWidth, row.height);
            if (header)
                painter.fillRect(cell, kHeaderFill);
            painter.setPen(QPen(Qt::black, kBorder));
            painter.drawRect(cell);
            if (c < row.cells.size()) {
                painter.setPen(header ? Qt::white : Qt::black);
                painter.drawText(cell.adjusted(kPadX, kPadY, -kPadX, -kPadY), row.cells.at(c), cellOption);
            }
        }
    };

    for (qsizetype p = 0; p < slices.size(); ++p) {
        if (p > 0 && !writer.newPage())
            throw Failure(QStringLiteral("cannot add a page"));
        painter.setPen(Qt::black);
        painter.setFont(titleFont);
        painter.drawText(QRectF(0, 0, width, titleHeight), Qt::AlignHCenter | Qt::AlignTop, documentTitle);
        double y = titleHeight;
        if (p == 0) {
            painter.setFont(infoFont);
            for (const QString &line : infoLines) {
                painter.drawText(QRectF(0, y, width, infoLine), Qt::AlignLeft | Qt::AlignVCenter, line);
                y += infoLine;
            }
            y += 25;
        }
        drawRow(headerRow, y, headerFont, true);
        y += headerRow.height;
        for (qsizetype i = 0; i < slices[p].count; ++i) {
            const PdfRow &row = dataRows[slices[p].first + i];
            drawRow(row, y, cellFont, false);
            y += row.height;
        }
    }
    if (!painter.end())
        throw Failure(QStringLiteral("cannot finish the document"));
    buffer.close();

    // Qt keeps page sizes in whole points (842 x 1191); A3 is 841.89 x 1190.55. The box is
    // patched in place with a text of the same length, so the cross-reference offsets hold.
    static constexpr char roundedBox[] = "/MediaBox [0 0 842.000000 1191.000000]";
    static constexpr char exactBox[] = "/MediaBox [0 0 841.890000 1190.550000]";
    static_assert(sizeof roundedBox == sizeof exactBox);
    QByteArray bytes = buffer.data();
    bytes.replace(roundedBox, exactBox);

    return bytes;
}

// A hidden file beside the export, private from its first byte, that becomes the export once it
// is complete and on the disk (durable_file::moveIntoPlace); until then the file of that name, if
// any, stays as it was, also through a power cut.
QString hiddenTemplate(const QString &path)
{
    return QFileInfo(path).path() + QStringLiteral("/.export-XXXXXX.part");
}

void moveHiddenIntoPlace(QTemporaryFile &hidden, const QString &path)
{
    hidden.close();
    QString error;
    if (!durable_file::moveIntoPlace(hidden.fileName(), path, &error))
        throw Failure(QStringLiteral("cannot write %1: %2").arg(path, error));
    hidden.setAutoRemove(false);
}

// Writes a file in full through a hidden file beside it, renamed into place once complete.
void saveWhole(const QString &path, const QByteArray &bytes)
{
    QTemporaryFile file(hiddenTemplate(path));
    if (!file.open() || file.write(bytes) != bytes.size() || !file.flush())
        throw Failure(QStringLiteral("cannot write %1: %2").arg(path, file.errorString()));
    moveHiddenIntoPlace(file, path);
}

using Clock = std::chrono::steady_clock;

// Runs `writeRow(i)` for the rows from `next` on until all are written or `budget` has passed;
// true once all are written.
template<typename WriteRow>
bool writeRowsFor(qsizetype &next, qsizetype count, std::chrono::milliseconds budget, WriteRow &&writeRow)
{
    const Clock::time_point until = Clock::now() + budget;
    while (next < count) {
        const qsizetype sliceEnd = std::min(count, next + 256);
        for (; next < sliceEnd; ++next)
            writeRow(next);
        if (Clock::now() >= until)
            break;
    }
    return next >= count;
}

} // namespace

class ExportJob::Writer
{
public:
    virtual ~Writer() = default;
    virtual bool step(std::chrono::milliseconds budget) = 0;
    virtual QString finish() = 0;
    virtual bool longFinish() const { return false; }
};

namespace {

class CsvWriter final : public ExportJob::Writer
{
public:
    CsvWriter(const QString &counterName, const QString &userName, const QString &dateLine,
              const QString &fileTitle, const QStringList &headers, ExportRows rows)
        : m_path(exportFilePath(fileTitle, QStringLiteral(".csv")))
        , m_file(hiddenTemplate(m_path))
        , m_rows(std::move(rows))
    {
        if (!m_file.open())
            throw Failure(QStringLiteral("cannot open a file in %1: %2")
                              .arg(QFileInfo(m_path).path(), m_file.errorString()));
        m_buffer.reserve(kFlushAt + 4096);
        appendCsvHead(m_buffer, counterName, userName, dateLine, headers);
    }

    bool step(std::chrono::milliseconds budget) override
    {
        const bool done = m_rows.isStreamed() ? writeStreamedFor(budget)
                                              : writeRowsFor(m_next, m_rows.size(), budget, [this](qsizetype i) {
                                                    m_rows.read(i, m_cells);
                                                    writeLine();
                                                });
        flush();
        return done;
    }

    QString finish() override
    {
        flush();
        if (!m_file.flush())
            throw Failure(QStringLiteral("cannot write %1: %2").arg(m_path, m_file.errorString()));
        moveHiddenIntoPlace(m_file, m_path);
        return m_path;
    }

private:
    static constexpr qsizetype kFlushAt = 1 << 20;

    void writeLine()
    {
        m_buffer += "\r\n";
        appendCsvLine(m_buffer, m_cells, appendCsvValue);
        if (m_buffer.size() >= kFlushAt)
            flush();
    }

    // Rows of unknown number: read until the source says there are no more, or `budget` has passed.
    bool writeStreamedFor(std::chrono::milliseconds budget)
    {
        if (m_streamEnded)
            return true;
        const Clock::time_point until = Clock::now() + budget;
        do {
            for (int i = 0; i < 256; ++i) {
                if (!m_rows.readNext(m_cells)) {
                    m_streamEnded = true;
                    return true;
                }
                writeLine();
            }
        } while (Clock::now() < until);
        return false;
    }

    void flush()
    {
        if (m_buffer.isEmpty())
            return;
        if (m_file.write(m_buffer) != m_buffer.size())
            throw Failure(QStringLiteral("cannot write %1: %2").arg(m_path, m_file.errorString()));
        m_buffer.clear(); // keeps its capacity
    }

    QString m_path;
    QTemporaryFile m_file;
    ExportRows m_rows;
    QByteArray m_buffer;
    QVariantList m_cells;
    qsizetype m_next = 0;
    bool m_streamEnded = false;
};

// libxlsxwriter does not notice when one of its scratch files cannot be written (a full disk):
// the book then closes without an error, with parts cut short. So the written book is read back:
// every XML part must close the element it opens, and the sheet must hold every row written.
void checkBook(const QString &path, qsizetype sheetRows)
{
    const QByteArray nativePath = QFile::encodeName(path);
    const std::unique_ptr<void, int (*)(unzFile)> zip(unzOpen64(nativePath.constData()), unzClose);
    if (!zip)
        throw Failure(QStringLiteral("the written book %1 cannot be read back").arg(path));
    QByteArray chunk(1 << 16, Qt::Uninitialized);
    for (int at = unzGoToFirstFile(zip.get()); at != UNZ_END_OF_LIST_OF_FILE; at = unzGoToNextFile(zip.get())) {
        char name[512] = {};
        unz_file_info64 info {};
        if (at != UNZ_OK || unzGetCurrentFileInfo64(zip.get(), &info, name, sizeof name - 1, nullptr, 0, nullptr, 0) != UNZ_OK
            || unzOpenCurrentFile(zip.get()) != UNZ_OK)
            throw Failure(QStringLiteral("the written book %1 cannot be read back").arg(path));
        const QByteArray part(name);
        const bool isSheet = part == "xl/worksheets/sheet1.xml";
        QByteArray head;
        QByteArray tail;
        QByteArray carry;
        qsizetype rows = 0;
        for (;;) {
            const int n = unzReadCurrentFile(zip.get(), chunk.data(), unsigned(chunk.size()));
            if (n < 0)
                throw Failure(QStringLiteral("the written book %1 is damaged (%2)").arg(path, QString::fromLatin1(part)));
            if (n == 0)
                break;
            const QByteArrayView piece(chunk.constData(), n);
            if (head.size() < 512)
                head += piece.first(std::min<qsizetype>(n, 512 - head.size()));
            if (isSheet) {
                // "<row " counted across the joints of the pieces too: the carried four bytes
                // cannot hold one whole.
                const QByteArray joined = carry + piece.toByteArray();
                rows += joined.count("<row ");
                carry = joined.right(4);
            }
            tail = (tail + piece.last(std::min<qsizetype>(n, 256)).toByteArray()).right(256);
        }
        if (unzCloseCurrentFile(zip.get()) != UNZ_OK)
            throw Failure(QStringLiteral("the written book %1 is damaged (%2)").arg(path, QString::fromLatin1(part)));
        if (!part.endsWith(".xml") && !part.endsWith(".rels"))
            continue;
        // The root element: the first element after the declaration.
        qsizetype open = head.indexOf('<');
        while (open >= 0 && open + 1 < head.size() && (head[open + 1] == '?' || head[open + 1] == '!'))
            open = head.indexOf('<', open + 1);
        qsizetype end = open + 1;
        while (open >= 0 && end < head.size() && head[end] != ' ' && head[end] != '>' && head[end] != '/'
               && head[end] != '\r' && head[end] != '\n')
            ++end;
        const QByteArray root = open >= 0 ? head.mid(open + 1, end - open - 1) : QByteArray();
        const QByteArray last = tail.trimmed();
        if (root.isEmpty() || !(last.endsWith("</" + root + '>') || (last.count('<') <= 2 && last.endsWith("/>"))))
            throw Failure(QStringLiteral("the written book %1 was cut short (%2); is the disk full?")
                                  .arg(path, QString::fromLatin1(part)));
        if (isSheet && rows != sheetRows)
            throw Failure(QStringLiteral("the written book %1 holds %2 of its %3 rows; is the disk full?")
                                  .arg(path)
                                  .arg(rows)
                                  .arg(sheetRows));
    }
}

class ExcelWriter final : public ExportJob::Writer
{
public:
    ExcelWriter(const QString &counterName, const QString &userName, const QString &dateLine,
                const QString &fileTitle, const QStringList &headers, ExportRows rows)
        : m_path(exportFilePath(fileTitle, QStringLiteral(".xlsx")))
        , m_hidden(hiddenTemplate(m_path))
        , m_rows(std::move(rows))
        , m_inlineTexts(m_rows.size() > ExportCsvUtil::inlineTextRows)
    {
        // The book is written under a hidden name of its own and renamed into place at the end.
        if (!m_hidden.open())
            throw Failure(QStringLiteral("cannot open a file in %1: %2").arg(QFileInfo(m_path).path(), m_hidden.errorString()));
        m_hidden.close();
        const QByteArray nativePath = QFile::encodeName(m_hidden.fileName());
        lxw_workbook_options options {};
        options.constant_memory = m_inlineTexts ? LXW_TRUE : LXW_FALSE;
        m_book = workbook_new_opt(nativePath.constData(), &options);
        if (!m_book)
            throw Failure(QStringLiteral("cannot create the workbook %1").arg(m_path));
        m_sheet = workbook_add_worksheet(m_book, "Sheet1");
        if (!m_sheet)
            throw Failure(QStringLiteral("cannot add the worksheet"));
        lxw_row_t r = 0;
        for (const QStringList &info : infoRows(counterName, userName, dateLine)) {
            for (int c = 0; c < info.size(); ++c)
                writeText(r, lxw_col_t(c), info.at(c));
            ++r;
        }
        for (int c = 0; c < headers.size(); ++c)
            writeText(kHeaderRow, lxw_col_t(c), headers.at(c));
    }

    // A book written in constant memory is a large one: its compression takes seconds.
    bool longFinish() const override { return m_inlineTexts; }

    ~ExcelWriter() override
    {
        if (m_book)
            lxw_workbook_free(m_book);
    }

    bool step(std::chrono::milliseconds budget) override
    {
        return writeRowsFor(m_next, m_rows.size(), budget, [this](qsizetype i) {
            m_rows.read(i, m_cells);
            const lxw_row_t r = lxw_row_t(kHeaderRow + 1 + i);
            for (int c = 0; c < m_cells.size(); ++c) {
                const QVariant &v = m_cells.at(c);
                if (isNumber(v)) {
                    check(worksheet_write_number(m_sheet, r, lxw_col_t(c), v.toDouble(), nullptr));
                    noteCell(r);
                } else {
                    writeText(r, lxw_col_t(c), ExportCsvUtil::valueText(v));
                }
            }
        });
    }

    QString finish() override
    {
        lxw_workbook *book = std::exchange(m_book, nullptr);
        check(workbook_close(book)); // frees the book, written or not
        checkBook(m_hidden.fileName(), m_rowsWithCells);
        moveHiddenIntoPlace(m_hidden, m_path);
        return m_path;
    }

private:
    static constexpr lxw_row_t kHeaderRow = 4;

    static void check(lxw_error error)
    {
        if (error != LXW_NO_ERROR)
            throw Failure(QString::fromUtf8(lxw_strerror(error)));
    }

    void writeText(lxw_row_t r, lxw_col_t c, const QString &text)
    {
        if (text.isEmpty())
            return; // an empty text leaves the cell empty
        check(worksheet_write_string(m_sheet, r, c, text.toUtf8().constData(), nullptr));
        noteCell(r);
    }

    // Rows are written in order; the sheet holds a row only when a cell of it was written.
    void noteCell(lxw_row_t r)
    {
        if (m_rowsWithCells == 0 || r != m_lastRow)
            ++m_rowsWithCells;
        m_lastRow = r;
    }

    QString m_path;
    QTemporaryFile m_hidden;
    ExportRows m_rows;
    const bool m_inlineTexts; // written row by row in constant memory, texts inline
    lxw_workbook *m_book = nullptr;
    lxw_worksheet *m_sheet = nullptr;
    QVariantList m_cells;
    qsizetype m_next = 0;
    qsizetype m_rowsWithCells = 0;
    lxw_row_t m_lastRow = 0;
};

class PdfFileWriter final : public ExportJob::Writer
{
public:
    PdfFileWriter(const QString &counterName, const QString &userName, const QString &dateLine, const QString &fileTitle,
                  const QStringList &headers, ExportRows rows, const QString &documentTitle)
        : m_path(exportFilePath(fileTitle, QStringLiteral(".pdf"))),
          m_bytes(pdfDocument(counterName, userName, dateLine, headers, rows, documentTitle))
    {
    }

    bool step(std::chrono::milliseconds) override { return true; }

    QString finish() override
    {
        saveWhole(m_path, m_bytes);
        return m_path;
    }

private:
    QString m_path;
    QByteArray m_bytes;
};

const char *prefixOf(ExportJob::Format format)
{
    switch (format) {
    case ExportJob::Format::Csv:
        return "Failed to export CSV: ";
    case ExportJob::Format::Excel:
        return "Failed to export Excel: ";
    case ExportJob::Format::Pdf:
        break;
    }
    return "Failed to export PDF: ";
}

} // namespace

ExportJob::ExportJob(Format format, const QString &counterName, const QString &userName, const QString &dateLine,
                     const QString &fileTitle, const QStringList &headers, ExportRows rows,
                     const QString &documentTitle)
    : m_prefix(prefixOf(format))
{
    guarded(m_prefix, [&] {
        if (rows.isStreamed() && format != Format::Csv)
            throw Failure(QStringLiteral("rows of unknown number are written only as CSV"));
        switch (format) {
        case Format::Csv:
            m_writer = std::make_unique<CsvWriter>(counterName, userName, dateLine, fileTitle, headers, std::move(rows));
            break;
        case Format::Excel:
            m_writer = std::make_unique<ExcelWriter>(counterName, userName, dateLine, fileTitle, headers, std::move(rows));
            break;
        case Format::Pdf:
            m_writer = std::make_unique<PdfFileWriter>(counterName, userName, dateLine, fileTitle, headers,
                                                       std::move(rows), documentTitle);
            break;
        }
    });
}

ExportJob::~ExportJob() = default;

bool ExportJob::longFinish() const
{
    return m_writer->longFinish();
}

bool ExportJob::step(std::chrono::milliseconds budget)
{
    return guarded(m_prefix, [&] { return m_writer->step(budget); });
}

QString ExportJob::finish()
{
    return guarded(m_prefix, [&] { return m_writer->finish(); });
}

QString ExportJob::writeAll()
{
    while (!step(std::chrono::hours(1))) { }
    return finish();
}

ExportRows ExportRows::streamed(Next next)
{
    ExportRows rows;
    rows.m_count = -1;
    rows.m_next = std::move(next);
    return rows;
}

ExportRows::ExportRows(Rows rows)
    : m_count(rows.size()),
      m_fill([held = std::move(rows)](qsizetype index, QVariantList &cells) { cells = held.at(index); })
{
}

QString ExportCsvUtil::valueText(const QVariant &value)
{
    switch (value.typeId()) {
    case QMetaType::Double:
    case QMetaType::Float:
        return realText(value.toDouble());
    case QMetaType::QString:
        return value.toString();
    default:
        if (!value.isValid() || value.isNull())
            return QString();
        return value.toString();
    }
}

namespace {

QString exportInOneGo(ExportJob::Format format, const QString &counterName, const QString &userName,
                      const QString &dateLine, const QString &fileTitle, const QStringList &headers,
                      const ExportRows &rows, const QString &documentTitle = QString())
{
    return ExportJob(format, counterName, userName, dateLine, fileTitle, headers, rows, documentTitle).writeAll();
}

} // namespace

QString ExportCsvUtil::exportToCsv(const QString &counterName, const QString &userName, const QString &dateLine,
                                   const QString &fileTitle, const QStringList &headers, const ExportRows &rows)
{
    return exportInOneGo(ExportJob::Format::Csv, counterName, userName, dateLine, fileTitle, headers, rows);
}

QString ExportCsvUtil::exportToExcel(const QString &counterName, const QString &userName, const QString &dateLine,
                                     const QString &fileTitle, const QStringList &headers, const ExportRows &rows)
{
    return exportInOneGo(ExportJob::Format::Excel, counterName, userName, dateLine, fileTitle, headers, rows);
}

QString ExportCsvUtil::exportToPdf(const QString &counterName, const QString &userName, const QString &dateLine,
                                   const QString &fileTitle, const QStringList &headers, const ExportRows &rows,
                                   const QString &documentTitle)
{
    return exportInOneGo(ExportJob::Format::Pdf, counterName, userName, dateLine, fileTitle, headers, rows,
                         documentTitle);
}
