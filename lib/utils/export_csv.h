#pragma once

#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantList>

#include <stdexcept>

// An export failed; the text starts with "Failed to export CSV: ", "... Excel: " or "... PDF: ".
class ExportError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// Writes one report table, with the counter / user / date information above it, into the
// export folder and returns the written file's full path. A value in a data row is a text,
// an integer or a real (QVariant of QString, int/qlonglong or double).
class ExportCsvUtil
{
public:
    using Rows = QList<QVariantList>;

    QString exportToCsv(const QString &counterName, const QString &userName, const QString &dateLine,
                        const QString &fileTitle, const QStringList &headers, const Rows &rows);
    QString exportToExcel(const QString &counterName, const QString &userName, const QString &dateLine,
                          const QString &fileTitle, const QStringList &headers, const Rows &rows);
    QString exportToPdf(const QString &counterName, const QString &userName, const QString &dateLine,
                        const QString &fileTitle, const QStringList &headers, const Rows &rows,
                        const QString &documentTitle);

    // The CSV text of the information block, the header and the rows: CRLF between lines,
    // none after the last.
    static QString csvText(const QString &counterName, const QString &userName, const QString &dateLine,
                           const QStringList &headers, const Rows &rows);
    // A text unchanged, an integer in decimal, a real in plain real form (50 -> "50.0").
    static QString valueText(const QVariant &value);

    static constexpr int maxPdfPages = 20;

private:
    // The export folder, created with its parents when missing.
    QString _getExportDirectory();
    QString _filePath(const QString &fileTitle, const QString &extension);
};
