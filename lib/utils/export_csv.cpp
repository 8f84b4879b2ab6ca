/*
 * Runs an export from start to finish: ExportJob picks the writer for the format, forwards step
 * and finish to it, and turns failures into ExportError with the format's prefix. The caller
 * repeats step until it returns true and then calls finish; writeAll does both, and the three
 * exportTo functions are one-call wrappers around it. The rows travel inside ExportDocument,
 * either indexed with a known count or streamed one after another.
 */
#include "utils/export_csv.h"

#include "utils/exportWriter.h"
#include "utils/textFormats.h"

#include <string>
#include <utility>

// The writers of the three formats are in exportCsvWriter.cpp, exportExcelWriter.cpp and
// exportPdfWriter.cpp; what they share is in exportWriter.cpp.

namespace {

// Turns any failure of `body` into "<prefix><first failure's text>".
template <typename Body> auto guarded(const char *prefix, Body &&body) -> decltype(body())
{
    try {
        return body();
    } catch (const std::exception &e) {
        // Catches whatever derives from std::exception, so library errors such as a failed
        // allocation get the prefix as well as a writer's Failure.
        throw ExportError(std::string(prefix) + e.what());
    }
}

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

ExportJob::ExportJob(Format format, ExportDocument document)
    : m_prefix(prefixOf(format))
{
    // The prefix is set before this runs, so a failure while starting is labelled too. The
    // streamed check reads document before the switch moves it away.
    guarded(m_prefix, [&] {
        if (document.rows.isStreamed() && format != Format::Csv)
            throw export_writer::Failure(
                QStringLiteral("rows of unknown number are written only as CSV"));
        switch (format) {
        case Format::Csv:
            m_writer = export_writer::csvWriter(std::move(document));
            break;
        case Format::Excel:
            m_writer = export_writer::excelWriter(std::move(document));
            break;
        case Format::Pdf:
            m_writer = export_writer::pdfWriter(std::move(document));
            break;
        }
    });
}

// Defined here because deleting the writer needs the full Writer type, which export_csv.h only
// declares.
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
    // A step returns false when its hour runs out with rows left, hence the loop. No guard is
    // needed here: step and finish add the prefix themselves, and another would double it.
    while (!step(std::chrono::hours(1))) { }
    return finish();
}

ExportRows ExportRows::streamed(Next next)
{
    ExportRows rows;
    // With -1 as the count, isEmpty() is false even if the source yields nothing. m_fill stays
    // empty, so these rows can be read only through readNext, not by index.
    rows.m_count = -1;
    rows.m_next = std::move(next);
    return rows;
}

// The count is taken before the rows move into the closure, because m_count is declared ahead of
// m_fill.
ExportRows::ExportRows(Rows rows)
    : m_count(rows.size())
    , m_fill([held = std::move(rows)](qsizetype index, QVariantList &cells) {
        cells = held.at(index);
    })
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
        // An invalid or null value becomes an empty cell.
        if (!value.isValid() || value.isNull())
            return QString();
        return value.toString();
    }
}

QString ExportCsvUtil::exportToCsv(const QString &counterName, const QString &userName,
                                   const QString &dateLine, const QString &fileTitle,
                                   const QStringList &headers, const ExportRows &rows)
{
    return ExportJob(ExportJob::Format::Csv,
                     { counterName, userName, dateLine, fileTitle, headers, rows })
        .writeAll();
}

QString ExportCsvUtil::exportToExcel(const QString &counterName, const QString &userName,
                                     const QString &dateLine, const QString &fileTitle,
                                     const QStringList &headers, const ExportRows &rows)
{
    return ExportJob(ExportJob::Format::Excel,
                     { counterName, userName, dateLine, fileTitle, headers, rows })
        .writeAll();
}

QString ExportCsvUtil::exportToPdf(const QString &counterName, const QString &userName,
                                   const QString &dateLine, const QString &fileTitle,
                                   const QStringList &headers, const ExportRows &rows,
                                   const QString &documentTitle)
{
    // The values follow the member order of ExportDocument; only this format passes the last one,
    // documentTitle.
    return ExportJob(ExportJob::Format::Pdf,
                     { counterName, userName, dateLine, fileTitle, headers, rows, documentTitle })
        .writeAll();
}
