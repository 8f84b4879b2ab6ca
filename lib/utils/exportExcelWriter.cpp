/*
 * Writes an export document as an .xlsx book through libxlsxwriter and reads the result back
 * before it gets its final name. The constructor opens a hidden file and writes the information
 * lines and headers, step() adds data rows within a time budget, and finish() closes, checks and
 * renames the book. Each cell written passes through noteCell(), whose row count finish() hands to
 * checkBook() for comparison with the stored sheet. Errors leave as a thrown Failure.
 */
#include "utils/exportWriter.h"

#include <QFile>
#include <QFileInfo>
#include <minizip/unzip.h>
#include <utility>
#include <xlsxwriter.h>

namespace export_writer {

namespace {

    // libxlsxwriter does not notice when one of its scratch files cannot be written (a full disk):
    // the book then closes without an error, with parts cut short. So the written book is read
    // back: every XML part must close the element it opens, and the sheet must hold every row
    // written.
    void checkBook(const QString &path, qsizetype sheetRows)
    {
        const QByteArray nativePath = QFile::encodeName(path);
        // The deleter closes the archive on every way out, including the throws below.
        const std::unique_ptr<void, int (*)(unzFile)> zip(unzOpen64(nativePath.constData()),
                                                          unzClose);
        if (!zip)
            throw Failure(QStringLiteral("the written book %1 cannot be read back").arg(path));
        QByteArray chunk(1 << 16, Qt::Uninitialized);
        // Only the end-of-list code stops the loop; another error code enters the body and is
        // thrown there as unreadable.
        for (int at = unzGoToFirstFile(zip.get()); at != UNZ_END_OF_LIST_OF_FILE;
             at = unzGoToNextFile(zip.get())) {
            // Zero-filled and offered one byte short, so even a name that fills the buffer stays
            // terminated.
            char name[512] = {};
            unz_file_info64 info {};
            if (at != UNZ_OK
                || unzGetCurrentFileInfo64(zip.get(), &info, name, sizeof name - 1, nullptr, 0,
                                           nullptr, 0)
                    != UNZ_OK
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
                    throw Failure(QStringLiteral("the written book %1 is damaged (%2)")
                                      .arg(path, QString::fromLatin1(part)));
                if (n == 0)
                    break;
                const QByteArrayView piece(chunk.constData(), n);
                // Only the first 512 and the last 256 bytes of a part are kept, enough to compare
                // its root element with its ending without holding a large sheet in memory.
                if (head.size() < 512)
                    head += piece.first(std::min<qsizetype>(n, 512 - head.size()));
                if (isSheet) {
                    // "<row " counted across the joints of the pieces too: the carried four bytes
                    // cannot hold one whole.
                    const QByteArray joined = carry + piece.toByteArray();
                    // If one piece ends in "<row" and the next starts with " r=", the first count
                    // misses the row and the joined text finds it once.
                    rows += joined.count("<row ");
                    carry = joined.right(4);
                }
                // Joining before cutting matters when the last piece is short: after a 10-byte
                // piece, 246 bytes of the earlier tail remain.
                tail = (tail + piece.last(std::min<qsizetype>(n, 256)).toByteArray()).right(256);
            }
            // Closing a part that was read to its end also reports a checksum mismatch, so this
            // result must be tested.
            if (unzCloseCurrentFile(zip.get()) != UNZ_OK)
                throw Failure(QStringLiteral("the written book %1 is damaged (%2)")
                                  .arg(path, QString::fromLatin1(part)));
            if (!part.endsWith(".xml") && !part.endsWith(".rels"))
                continue;
            // The root element: the first element after the declaration.
            qsizetype open = head.indexOf('<');
            // Steps over "<?xml ...?>" and "<!" constructs to the first real element.
            while (open >= 0 && open + 1 < head.size()
                   && (head[open + 1] == '?' || head[open + 1] == '!'))
                open = head.indexOf('<', open + 1);
            // The name runs to a space, ">", "/" or line end: "<worksheet xmlns=" yields
            // "worksheet", so the part must end in "</worksheet>".
            qsizetype end = open + 1;
            while (open >= 0 && end < head.size() && head[end] != ' ' && head[end] != '>'
                   && head[end] != '/' && head[end] != '\r' && head[end] != '\n')
                ++end;
            const QByteArray root = open >= 0 ? head.mid(open + 1, end - open - 1) : QByteArray();
            const QByteArray last = tail.trimmed();
            // A root closed in itself has no end tag, so "/>" is accepted too, but only with at
            // most two "<" in the tail: the declaration and the root. More would mean that the
            // "/>" may belong to an inner element.
            if (root.isEmpty()
                || !(last.endsWith("</" + root + '>')
                     || (last.count('<') <= 2 && last.endsWith("/>"))))
                throw Failure(
                    QStringLiteral("the written book %1 was cut short (%2); is the disk full?")
                        .arg(path, QString::fromLatin1(part)));
            if (isSheet && rows != sheetRows)
                throw Failure(
                    QStringLiteral("the written book %1 holds %2 of its %3 rows; is the disk full?")
                        .arg(path)
                        .arg(rows)
                        .arg(sheetRows));
        }
    }

    class ExcelWriter final : public ExportJob::Writer
    {
    public:
        explicit ExcelWriter(ExportDocument document)
            : m_path(exportFilePath(document.fileTitle, QStringLiteral(".xlsx")))
            , m_hidden(hiddenTemplate(m_path))
            , m_rows(std::move(document.rows))
            , m_inlineTexts(m_rows.size() > ExportCsvUtil::inlineTextRows)
        {
            // The book is written under a hidden name of its own and renamed into place at the end.
            if (!m_hidden.open())
                throw Failure(QStringLiteral("cannot open a file in %1: %2")
                                  .arg(QFileInfo(m_path).path(), m_hidden.errorString()));
            // libxlsxwriter opens the path itself; the closed temporary file still keeps its name
            // for that and for the later rename.
            m_hidden.close();
            const QByteArray nativePath = QFile::encodeName(m_hidden.fileName());
            lxw_workbook_options options {};
            // In constant memory the library keeps only the current row, so cells must be written
            // in rising row order from here on.
            options.constant_memory = m_inlineTexts ? LXW_TRUE : LXW_FALSE;
            m_book = workbook_new_opt(nativePath.constData(), &options);
            if (!m_book)
                throw Failure(QStringLiteral("cannot create the workbook %1").arg(m_path));
            m_sheet = workbook_add_worksheet(m_book, "Sheet1");
            if (!m_sheet)
                throw Failure(QStringLiteral("cannot add the worksheet"));
            lxw_row_t r = 0;
            for (const QStringList &info : infoRows(document)) {
                for (int c = 0; c < info.size(); ++c)
                    writeText(r, lxw_col_t(c), info.at(c));
                ++r;
            }
            // The headers go to a fixed row, however many information lines were written above.
            for (int c = 0; c < document.headers.size(); ++c)
                writeText(kHeaderRow, lxw_col_t(c), document.headers.at(c));
        }

        // A book written in constant memory is a large one: its compression takes seconds.
        bool longFinish() const override { return m_inlineTexts; }

        ~ExcelWriter() override
        {
            // Still set only when finish() was not reached; the book is then freed without being
            // written.
            if (m_book)
                lxw_workbook_free(m_book);
        }

        bool step(std::chrono::milliseconds budget) override
        {
            return writeRowsFor(m_next, m_rows.size(), budget, [this](qsizetype i) {
                m_rows.read(i, m_cells);
                // Sheet rows count from zero: data row 0 lands on row 5, which a spreadsheet shows
                // as row 6.
                const lxw_row_t r = lxw_row_t(kHeaderRow + 1 + i);
                for (int c = 0; c < m_cells.size(); ++c) {
                    const QVariant &v = m_cells.at(c);
                    if (isNumber(v)) {
                        // The sheet stores numbers as doubles, which hold integers exactly up to
                        // 2^53.
                        check(worksheet_write_number(m_sheet, r, lxw_col_t(c), v.toDouble(),
                                                     nullptr));
                        noteCell(r);
                    } else {
                        writeText(r, lxw_col_t(c), ExportCsvUtil::valueText(v));
                    }
                }
            });
        }

        QString finish() override
        {
            // Given up before the close, because check() may throw after the book has been freed
            // and the destructor would then free it again.
            lxw_workbook *book = std::exchange(m_book, nullptr);
            check(workbook_close(book)); // frees the book, written or not
            // Checked before the rename, so a book that fails never appears under its final name.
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
            // Returning before noteCell() keeps the count right: a row of empty texts alone has no
            // row element in the sheet.
            if (text.isEmpty())
                return; // an empty text leaves the cell empty
            check(worksheet_write_string(m_sheet, r, c, text.toUtf8().constData(), nullptr));
            noteCell(r);
        }

        // Rows are written in order; the sheet holds a row only when a cell of it was written.
        void noteCell(lxw_row_t r)
        {
            // The zero test is needed because m_lastRow starts at 0, which is also the first row's
            // number. Three cells on row 0, two on row 1 and the headers on row 4 count as 3.
            if (m_rowsWithCells == 0 || r != m_lastRow)
                ++m_rowsWithCells;
            m_lastRow = r;
        }

        // Members are initialized in this order: m_hidden is built from m_path, and m_inlineTexts
        // reads the size of m_rows.
        QString m_path;
        QTemporaryFile m_hidden;
        ExportRows m_rows;
        const bool m_inlineTexts; // written row by row in constant memory, texts inline
        lxw_workbook *m_book = nullptr;
        // Belongs to the book and is freed with it.
        lxw_worksheet *m_sheet = nullptr;
        QVariantList m_cells;
        qsizetype m_next = 0;
        qsizetype m_rowsWithCells = 0;
        lxw_row_t m_lastRow = 0;
    };

} // namespace

// The constructor already creates the file and writes the headers, so a failure there is thrown
// from this call.
std::unique_ptr<ExportJob::Writer> excelWriter(ExportDocument document)
{
    return std::make_unique<ExcelWriter>(std::move(document));
}

} // namespace export_writer
