/*
 * Turns a report into a complete A3 PDF held in memory, offered as an ExportJob writer.
 * Construction does nearly all the work: it reads and measures the rows, splits them into pages,
 * draws them and keeps the bytes, so step has nothing left to do and finish only saves. Layout and
 * drawing are separate passes over the same row heights and must agree on fonts, column width and
 * vertical offsets. A Failure thrown on the way leaves the constructor, and ExportJob turns it
 * into an ExportError.
 */
#include "utils/exportWriter.h"

#include <QBuffer>
#include <QFont>
#include <QFontMetricsF>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QTextOption>

namespace export_writer {

namespace {

    // ---- PDF layout
    // ------------------------------------------------------------------------------- Units are
    // points (the writer runs at 72 dots per inch).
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

    // The height is that of the tallest cell with its padding, so layout and drawing share one
    // figure.
    struct PdfRow
    {
        QStringList cells;
        double height = 0;
    };

    // The whole PDF document (at most the page limit, so it is made in one go).
    QByteArray pdfDocument(const ExportDocument &document)
    {
        const QString &documentTitle = document.documentTitle;
        const QStringList &headers = document.headers;
        const ExportRows &rows = document.rows;
        QBuffer buffer;
        buffer.open(QIODevice::WriteOnly);
        QPdfWriter writer(&buffer);
        writer.setResolution(72);
        writer.setCreator(QStringLiteral("Ticket Counter"));
        writer.setTitle(documentTitle);
        writer.setPageLayout(QPageLayout(QPageSize(QPageSize::A3), QPageLayout::Portrait,
                                         QMarginsF(kMargin, kMargin, kMargin, kMargin),
                                         QPageLayout::Point));

        // Declared after the buffer and the writer so that, when a Failure is thrown below, the
        // painter is destroyed before the device it draws on.
        QPainter painter;
        if (!painter.begin(&writer))
            throw Failure(QStringLiteral("cannot start the document"));

        // The painter's origin is already at the margin corner, so only the size matters: 842 - 2
        // * 20 = 802 points wide and 1191 - 2 * 20 = 1151 high.
        const QRectF page = writer.pageLayout().paintRect(QPageLayout::Point);
        const double width = page.width();
        const double bottom = page.height();
        const QFont cellFont = pdfFont(kCellSize, false);
        // Every row is at least one line high and a page shows at least one row: a table with more
        // rows than the pages could ever hold is refused before any row is read.
        const double smallestRow = QFontMetricsF(cellFont, &writer).height() + 2 * kPadY;
        // If a line were 12 points high, the smallest row would be 12 + 2 * 3 = 18, a page would
        // hold 1151 / 18 = 63 rows, and 20 pages would cap the table at 1260. Title and headers
        // are left out of the sum, so no table that would fit is refused; taller rows are caught
        // by the page count below.
        const qsizetype mostRows = qsizetype(ExportCsvUtil::maxPdfPages)
            * std::max<qsizetype>(1, qsizetype(bottom / smallestRow));
        if (rows.size() > mostRows)
            throw Failure(QStringLiteral("the document needs more than %1 pages")
                              .arg(ExportCsvUtil::maxPdfPages));
        // The size is a real count here, since ExportJob refuses streamed rows, whose count is -1,
        // before it makes this writer.
        QList<QVariantList> cellsOf(rows.size());
        qsizetype widest = headers.size();
        for (qsizetype i = 0; i < rows.size(); ++i) {
            rows.read(i, cellsOf[i]);
            widest = std::max(widest, cellsOf[i].size());
        }
        // The longest row or the header list decides, and the minimum of 1 prevents a division by
        // zero. Three headers over a five-value row give 5 columns of 802 / 5 = 160.4 points.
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
                // The width must equal the one drawRow leaves inside the padding, or the measured
                // height would not suit the drawn text; the huge height puts no limit on wrapping.
                const QRectF box
                    = metrics.boundingRect(QRectF(0, 0, columnWidth - 2 * kPadX, 1e6),
                                           Qt::AlignCenter | Qt::TextWrapAnywhere, cell);
                textHeight = std::max(textHeight, box.height());
            }
            return PdfRow { cells, textHeight + 2 * kPadY };
        };

        const PdfRow headerRow = rowFor(headers, headerFont);
        // Rows are measured as the pages fill, so a table over the limit is refused early.
        QList<PdfRow> dataRows;
        // Extends dataRows up to row i and returns a reference into it. A later call may append
        // and move the storage, so the result is used before calling again.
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
        const QStringList infoLines
            = { QStringLiteral("Counter Name: ") + document.counterName,
                QStringLiteral("Username: ") + document.userName,
                QStringLiteral("Report Generated on: ") + document.dateLine };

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
            // Runs once even for an empty table, which still gets a page with its header row.
            do {
                double used = y + headerRow.height;
                PageSlice slice { next, 0 };
                // The call to measured comes first in the condition because it fills
                // dataRows[next], which the body reads. The count test admits a row too tall for
                // the page as its first row; without it next would stop advancing.
                while (next < rows.size()
                       && (used + measured(next).height <= bottom || slice.count == 0)) {
                    used += dataRows[next].height;
                    ++next;
                    ++slice.count;
                }
                slices << slice;
                if (slices.size() > ExportCsvUtil::maxPdfPages)
                    throw Failure(QStringLiteral("the document needs more than %1 pages")
                                      .arg(ExportCsvUtil::maxPdfPages));
                // Later pages repeat the title but not the information lines, just as the drawing
                // loop does.
                y = titleHeight;
            } while (next < rows.size());
        }

        auto drawRow = [&](const PdfRow &row, double y, const QFont &font, bool header) {
            painter.setFont(font);
            for (int c = 0; c < columns; ++c) {
                const QRectF cell(c * columnWidth, y, columnWidth, row.height);
                // The fill goes first, as it would cover the border and text.
                if (header)
                    painter.fillRect(cell, kHeaderFill);
                painter.setPen(QPen(Qt::black, kBorder));
                painter.drawRect(cell);
                if (c < row.cells.size()) {
                    painter.setPen(header ? Qt::white : Qt::black);
                    painter.drawText(cell.adjusted(kPadX, kPadY, -kPadX, -kPadY), row.cells.at(c),
                                     cellOption);
                }
            }
        };

        for (qsizetype p = 0; p < slices.size(); ++p) {
            // The painter's begin already opened the first page.
            if (p > 0 && !writer.newPage())
                throw Failure(QStringLiteral("cannot add a page"));
            painter.setPen(Qt::black);
            painter.setFont(titleFont);
            painter.drawText(QRectF(0, 0, width, titleHeight), Qt::AlignHCenter | Qt::AlignTop,
                             documentTitle);
            double y = titleHeight;
            if (p == 0) {
                painter.setFont(infoFont);
                for (const QString &line : infoLines) {
                    painter.drawText(QRectF(0, y, width, infoLine),
                                     Qt::AlignLeft | Qt::AlignVCenter, line);
                    y += infoLine;
                }
                // This gap and the three lines above it must add up to the first-page start used
                // by the layout, or the rows would not end where it computed.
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
        // Ending the painter completes the PDF in the buffer, so the bytes are read only
        // afterwards.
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

    class PdfFileWriter final : public ExportJob::Writer
    {
    public:
        explicit PdfFileWriter(const ExportDocument &document)
            : m_path(exportFilePath(document.fileTitle, QStringLiteral(".pdf")))
            , m_bytes(pdfDocument(document))
        {
        }

        bool step(std::chrono::milliseconds) override { return true; }

        QString finish() override
        {
            saveWhole(m_path, m_bytes);
            return m_path;
        }

    private:
        // Declared before m_bytes and so initialised first: a bad file title or folder fails
        // before the document is built.
        QString m_path;
        QByteArray m_bytes;
    };

} // namespace

std::unique_ptr<ExportJob::Writer> pdfWriter(ExportDocument document)
{
    return std::make_unique<PdfFileWriter>(document);
}

} // namespace export_writer
