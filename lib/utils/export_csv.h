#pragma once

#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantList>
#include <chrono>
#include <functional>
#include <memory>
#include <stdexcept>

// An export failed; the text starts with "Failed to export CSV: ", "... Excel: " or "... PDF: ".
class ExportError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// The data rows of an export: held, or read one at a time from a list the caller keeps (so a
// table of 225,000 tickets is never copied into cells before it is written). A value in a row is
// a text, an integer or a real (QVariant of QString, int/qlonglong or double).
class ExportRows
{
public:
    using Rows = QList<QVariantList>;
    // Puts the values of row `index` into `cells` (whose storage it may reuse).
    using Fill = std::function<void(qsizetype index, QVariantList &cells)>;

    ExportRows() = default;
    ExportRows(Rows rows); // NOLINT(google-explicit-constructor): held rows are the common case
    ExportRows(std::initializer_list<QVariantList> rows)
        : ExportRows(Rows(rows))
    {
    }
    ExportRows(qsizetype count, Fill fill)
        : m_count(count)
        , m_fill(std::move(fill))
    {
    }

    // Puts the values of the next row into `cells` and says whether there was one.
    using Next = std::function<bool(QVariantList &cells)>;
    // Rows read one after another from a source that does not know their number beforehand (a
    // table read a page at a time while the file is written). Only a CSV file is written from
    // them; the other formats need the number of rows first.
    static ExportRows streamed(Next next);
    bool isStreamed() const { return bool(m_next); }
    bool readNext(QVariantList &cells) const { return m_next(cells); }

    // The number of rows; not known for streamed rows.
    qsizetype size() const { return m_count; }
    bool isEmpty() const { return m_count == 0; }
    void read(qsizetype index, QVariantList &cells) const { m_fill(index, cells); }
    QVariantList operator[](qsizetype index) const
    {
        QVariantList cells;
        read(index, cells);
        return cells;
    }

private:
    qsizetype m_count = 0;
    Fill m_fill;
    Next m_next;
};

// Everything one report file holds: the information block above the table, the table, and for a
// PDF the document's title. The file is `fileTitle` plus the format's extension in the export
// folder.
struct ExportDocument
{
    QString counterName;
    QString userName;
    QString dateLine;
    QString fileTitle;
    QStringList headers;
    ExportRows rows;
    QString documentTitle {}; // PDF only
};

// One report file written a slice at a time, so that a long table never holds the event loop:
// `step` writes rows for about the time it is given, `finish` completes the file. The rows go to
// a hidden file beside the final one, which takes the final name only once it is complete: a
// failed or abandoned export leaves nothing half-written under that name (and an earlier file of
// the same name stays as it was).
class ExportJob
{
public:
    enum class Format { Csv, Excel, Pdf };

    // Raises ExportError (with the format's prefix) when the file cannot be started.
    ExportJob(Format format, ExportDocument document);
    ~ExportJob();
    ExportJob(const ExportJob &) = delete;
    ExportJob &operator=(const ExportJob &) = delete;

    // Writes rows until every row is written or `budget` has passed; true once all are written.
    // Raises ExportError.
    bool step(std::chrono::milliseconds budget);
    // Completes the file under its final name and returns its path; after every row is written.
    // It touches nothing but this job's own file, so it may run on another thread (an XLSX book
    // is compressed here, which takes seconds for a month of tickets). Raises ExportError.
    QString finish();
    // Every step, then finish: the file in one go.
    QString writeAll();
    // Whether `finish` takes long enough to be worth a worker thread (a large XLSX book).
    bool longFinish() const;

    class Writer;

private:
    std::unique_ptr<Writer> m_writer;
    const char *m_prefix;
};

// Writes one report table, with the counter / user / date information above it, into the
// export folder in one go and returns the written file's full path.
class ExportCsvUtil
{
public:
    using Rows = ExportRows::Rows;

    QString exportToCsv(const QString &counterName, const QString &userName,
                        const QString &dateLine, const QString &fileTitle,
                        const QStringList &headers, const ExportRows &rows);
    QString exportToExcel(const QString &counterName, const QString &userName,
                          const QString &dateLine, const QString &fileTitle,
                          const QStringList &headers, const ExportRows &rows);
    QString exportToPdf(const QString &counterName, const QString &userName,
                        const QString &dateLine, const QString &fileTitle,
                        const QStringList &headers, const ExportRows &rows,
                        const QString &documentTitle);

    // A text unchanged, an integer in decimal, a real in plain real form (50 -> "50.0").
    static QString valueText(const QVariant &value);

    static constexpr int maxPdfPages = 20;
    // Above this many rows an XLSX book is written row by row with its texts inline, in
    // constant memory; smaller books keep their texts in one shared table.
    static constexpr qsizetype inlineTextRows = 10000;
};
