#include "utils/export_csv.h"

#include "services/paths.h"
#include "utils/textFormats.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFont>
#include <QFontMetricsF>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QTextOption>

#include <xlsxwriter.h>

#include <algorithm>
#include <functional>

namespace {

class Failure : public std::runtime_error
{
public:
    explicit Failure(const QString &text) : std::runtime_error(text.toStdString()) { }
};

// Turns any failure of `body` into "<prefix><first failure's text>".
template<typename Body>
QString guarded(const char *prefix, Body &&body)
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

// Appends one field: bare, or in double quotes (inner quotes doubled) when it holds a comma,
// a double quote, a carriage return or a line feed.
void appendCsvField(QString &out, const QString &text)
{
    bool quote = false;
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (u == u',' || u == u'"' || u == u'\r' || u == u'\n') {
            quote = true;
            break;
        }
    }
    if (!quote) {
        out += text;
        return;
    }
    out += QLatin1Char('"');
    for (const QChar c : text) {
        if (c == QLatin1Char('"'))
            out += QLatin1Char('"');
        out += c;
    }
    out += QLatin1Char('"');
}

void writeWhole(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw Failure(QStringLiteral("cannot open %1 for writing: %2").arg(path, file.errorString()));
    if (file.write(bytes) != bytes.size())
        throw Failure(QStringLiteral("cannot write %1: %2").arg(path, file.errorString()));
    if (!file.flush())
        throw Failure(QStringLiteral("cannot write %1: %2").arg(path, file.errorString()));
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

} // namespace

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

QString ExportCsvUtil::csvText(const QString &counterName, const QString &userName, const QString &dateLine,
                               const QStringList &headers, const Rows &rows)
{
    QString out;
    out.reserve(64 * (rows.size() + 6));
    auto appendLine = [&out](const auto &fields, auto &&textOf) {
        bool first = true;
        for (const auto &field : fields) {
            if (!first)
                out += QLatin1Char(',');
            first = false;
            appendCsvField(out, textOf(field));
        }
    };
    auto same = [](const QString &text) -> const QString & { return text; };
    const QList<QStringList> info = infoRows(counterName, userName, dateLine);
    for (const QStringList &line : info) {
        appendLine(line, same);
        out += QLatin1String("\r\n");
    }
    out += QLatin1String("\r\n"); // the empty line
    appendLine(headers, same);
    for (const QVariantList &row : rows) {
        out += QLatin1String("\r\n");
        appendLine(row, [](const QVariant &v) { return valueText(v); });
    }
    return out;
}

QString ExportCsvUtil::_getExportDirectory()
{
    const QString dir = Paths::exportDir();
    if (!QDir().mkpath(dir))
        throw Failure(QStringLiteral("cannot create the folder %1").arg(dir));
    return dir;
}

QString ExportCsvUtil::_filePath(const QString &fileTitle, const QString &extension)
{
    // The title names a file inside the export folder and nothing else.
    if (fileTitle.isEmpty() || fileTitle.contains(QLatin1Char('/')) || fileTitle.contains(QLatin1Char('\\'))
        || fileTitle == QLatin1String(".") || fileTitle == QLatin1String("..") || fileTitle.contains(QChar(0)))
        throw Failure(QStringLiteral("the file title \"%1\" is not a plain file name").arg(fileTitle));
    return _getExportDirectory() + QLatin1Char('/') + fileTitle + extension;
}

QString ExportCsvUtil::exportToCsv(const QString &counterName, const QString &userName, const QString &dateLine,
                                   const QString &fileTitle, const QStringList &headers, const Rows &rows)
{
    return guarded("Failed to export CSV: ", [&] {
        const QByteArray bytes = csvText(counterName, userName, dateLine, headers, rows).toUtf8();
        const QString path = _filePath(fileTitle, QStringLiteral(".csv"));
        writeWhole(path, bytes);
        return path;
    });
}

QString ExportCsvUtil::exportToExcel(const QString &counterName, const QString &userName, const QString &dateLine,
                                     const QString &fileTitle, const QStringList &headers, const Rows &rows)
{
    return guarded("Failed to export Excel: ", [&] {
        const QString path = _filePath(fileTitle, QStringLiteral(".xlsx"));
        const QByteArray nativePath = QFile::encodeName(path);
        lxw_workbook *workbook = workbook_new(nativePath.constData());
        if (!workbook)
            throw Failure(QStringLiteral("cannot create the workbook %1").arg(path));
        lxw_worksheet *sheet = workbook_add_worksheet(workbook, "Sheet1");
        if (!sheet) {
            workbook_close(workbook);
            throw Failure(QStringLiteral("cannot add the worksheet"));
        }
        auto check = [&](lxw_error error) {
            if (error != LXW_NO_ERROR)
                throw Failure(QString::fromUtf8(lxw_strerror(error)));
        };
        auto writeText = [&](lxw_row_t r, lxw_col_t c, const QString &text) {
            if (text.isEmpty())
                return; // an empty text leaves the cell empty
            check(worksheet_write_string(sheet, r, c, text.toUtf8().constData(), nullptr));
        };
        try {
            lxw_row_t r = 0;
            for (const QStringList &info : infoRows(counterName, userName, dateLine)) {
                for (int c = 0; c < info.size(); ++c)
                    writeText(r, lxw_col_t(c), info.at(c));
                ++r;
            }
            r = 4;
            for (int c = 0; c < headers.size(); ++c)
                writeText(r, lxw_col_t(c), headers.at(c));
            for (const QVariantList &row : rows) {
                ++r;
                for (int c = 0; c < row.size(); ++c) {
                    const QVariant &v = row.at(c);
                    if (isNumber(v))
                        check(worksheet_write_number(sheet, r, lxw_col_t(c), v.toDouble(), nullptr));
                    else
                        writeText(r, lxw_col_t(c), valueText(v));
                }
            }
        } catch (...) {
            workbook_close(workbook);
            throw;
        }
        check(workbook_close(workbook));
        return path;
    });
}

QString ExportCsvUtil::exportToPdf(const QString &counterName, const QString &userName, const QString &dateLine,
                                   const QString &fileTitle, const QStringList &headers, const Rows &rows,
                                   const QString &documentTitle)
{
    return guarded("Failed to export PDF: ", [&] {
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
        const int columns = std::max<int>(1, std::max<qsizetype>(headers.size(), [&] {
                                                 qsizetype n = 0;
                                                 for (const auto &row : rows)
                                                     n = std::max(n, row.size());
                                                 return n;
                                             }()));
        const double columnWidth = width / columns;

        const QFont titleFont = pdfFont(kTitleSize, true);
        const QFont infoFont = pdfFont(kInfoSize, false);
        const QFont headerFont = pdfFont(kHeaderSize, true);
        const QFont cellFont = pdfFont(kCellSize, false);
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
                const QVariantList &row = rows[dataRows.size()];
                cells.reserve(row.size());
                for (const QVariant &v : row)
                    cells << valueText(v);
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
                if (slices.size() > maxPdfPages)
                    throw Failure(QStringLiteral("the document needs more than %1 pages").arg(maxPdfPages));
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

        const QString path = _filePath(fileTitle, QStringLiteral(".pdf"));
        writeWhole(path, bytes);
        return path;
    });
}
