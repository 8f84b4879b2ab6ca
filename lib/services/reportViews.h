#pragma once

#include "models/report_model.h"
#include "services/dayReportPages.h"
#include "utils/export_csv.h"

#include <QCoroTask>
#include <QDate>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>

// What the history and reports screens show and save, decided without a window: the cells of
// the wide tables, the transposed cash tables and the cards of the compact layout, and the
// content of every export. The screens only render these.
namespace report_views {

// "" stays ""; otherwise the first character upper case and the rest lower case.
QString capitalizeFirstLetter(const QString &text);
// "₹ " and the amount in plain real form.
QString moneyText(double amount);

// The status switch's options: value and label.
struct StatusOption
{
    QString value;
    QString label;
};
const QList<StatusOption> &statusOptions();
QString defaultStatus(); // "PRINTED"

QString noRecordText(); // "No record found for selected date."

// A stored timestamp read back; an unreadable one stands for `now`, an empty one for nothing.
std::optional<QDateTime> storedTime(const QString &text, const QDateTime &now);

struct Table
{
    QStringList headers;
    QList<QStringList> rows; // the texts, held (small tables)
    int emphasisedColumn = -1; // the "Total" heading, shown in the accent colour
    // A large table formats a cell only when it is shown: `cell` gives the text of one of its
    // `lazyRows` rows, and `rows` stays empty.
    qsizetype lazyRows = 0;
    std::function<QString(qsizetype row, int column)> cell;

    qsizetype rowCount() const { return cell ? lazyRows : rows.size(); }
    QString text(qsizetype row, int column) const
    {
        return cell ? cell(row, column) : rows[row].value(column);
    }
    QStringList row(qsizetype row) const;
};

Table cashSummaryTable(const QList<CashSummaryReport> &list);
Table dayReportTable(const DayReportRows &list, const QDateTime &now);
// The same over a report read from the store as its rows are shown.
Table dayReportTable(const DayReportPages &pages, const QDateTime &now);
Table auditTable(const QList<AuditLogs> &list, const QDateTime &now);
Table counterTable(const QList<CounterReport> &list);
Table userTable(const QList<UserReport> &list);
Table syncTable(const QList<SyncReport> &list);

// The compact cash summary: three titled tables, each transposed (one column per nationality).
struct TitledTable
{
    QString title;
    Table table;
};
QList<TitledTable> cashSummaryCompactTables(const QList<CashSummaryReport> &list);

// One line of a compact card: a label over its value, or two such pairs side by side.
struct CardLine
{
    QString label1;
    QString value1;
    std::optional<QString> label2;
    QString value2;
};
using Card = QList<CardLine>;

Card dayReportCard(const DayReport &row, const QDateTime &now);
Card auditCard(const AuditLogs &row, const QDateTime &now);
Card counterCard(const CounterReport &row);
Card userCard(const UserReport &row);
Card syncCard(const SyncReport &row);

// Everything one export hands to ExportCsvUtil.
struct ExportContent
{
    QString fileTitle;
    QStringList headers;
    ExportRows rows;
    QString dateLine; // XLSX and CSV
    QString pdfDateLine; // PDF
    QString pdfTitle;
    QString invalidFormatMessage;
};

// History: dates as "yyyy-MM-dd"; `now` gives the file timestamp (and today for the sign-ins).
ExportContent cashSummaryExport(const QList<CashSummaryReport> &list, const QString &status,
                                QDate start, QDate end, const QDateTime &now);
ExportContent daySummaryExport(const DayReportRows &list, QDate start, QDate end,
                               const QDateTime &now);
// The same read from the store as the file is written (counted first when not yet counted,
// which may raise as the query does).
ExportContent daySummaryExport(const DayReportPages &pages, QDate start, QDate end,
                               const QDateTime &now);
// The tickets an export reads from the store at a time: a few milliseconds of reading.
constexpr int exportPageRows = 8192;
ExportContent auditLogsExport(const QList<AuditLogs> &list, const QDateTime &now);
// Reports: dates as "dd-MM-yyyy".
ExportContent counterSummaryExport(const QList<CounterReport> &list, const QString &status,
                                   QDate start, QDate end, const QDateTime &now);
ExportContent userSummaryExport(const QList<UserReport> &list, const QString &status, QDate start,
                                QDate end, const QDateTime &now);
ExportContent syncSummaryExport(const QList<SyncReport> &list, const QString &status, QDate start,
                                QDate end, const QDateTime &now);

// The job that writes `content` in `format` ("XLSX", "CSV" or "PDF"); nothing for any other
// format. Raises ExportError when the file cannot be started.
std::unique_ptr<ExportJob> exportJob(const ExportContent &content, const QString &format,
                                     const QString &counterName, const QString &userName);
// Writes the file in one go and returns its path; nothing for an unknown format. A failed write
// raises ExportError.
std::optional<QString> writeExport(const ExportContent &content, const QString &format,
                                   const QString &counterName, const QString &userName);
// The same, a slice at a time: the event loop runs between slices, so the window answers while a
// month of tickets is written.
QCoro::Task<std::optional<QString>> writeExportInSlices(ExportContent content, QString format,
                                                        QString counterName, QString userName);

// Keeps overlapping loads of one list in step: only the latest load may apply its result, so
// the list shown always belongs to the status shown.
class LoadSequence
{
public:
    int begin() { return ++m_latest; }
    bool isCurrent(int ticket) const { return ticket == m_latest; }
    int latest() const { return m_latest; }

private:
    int m_latest = 0;
};

} // namespace report_views
