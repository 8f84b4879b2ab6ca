/*
 * Turns the report records into tables, cards and export contents, and writes the exports. The day
 * report is read lazily: dayTable and dayExport keep a row-finding function, over a whole list or
 * over pages, and work out cells when asked; the other reports are filled in at once. OrderTimes
 * remembers the current order's time texts between those calls. An ExportContent goes to
 * exportJob, which picks the format, and is written in one go by writeExport or in pieces by
 * writeExportInSlices. Headings and cells are matched by position, so both must change together.
 */
#include "services/reportViews.h"

#include "services/slices.h"
#include "services/worker.h"
#include "utils/textFormats.h"

#include <QCoroFuture>
#include <exception>
#include <functional>
#include <memory>

namespace report_views {

namespace {

    QString count(qint64 n)
    {
        return QString::number(n);
    }

    // Dashes stand in for the time's colons, which Windows does not allow in file names:
    // "2024-03-05_14-07-09".
    QString fileTimestamp(const QDateTime &now)
    {
        return now.toString(QStringLiteral("yyyy-MM-dd_HH-mm-ss"));
    }

    // An absent time gives an empty text, so an empty stored time shows as an empty cell.
    QString timeText(const std::optional<QDateTime> &t, const QString &format)
    {
        return t ? t->toString(format) : QString();
    }

    // The "HH:mm:ss" of a stored time. A month of tickets holds 90,000 of them: the usual stored
    // form ("yyyy-MM-dd HH:mm:ss" and its fractions) gives its digits as they stand, and only
    // other forms go through the full reading.
    QString clockTimeText(const QString &stored, const QDateTime &now)
    {
        auto digits
            = [&stored](qsizetype at, qsizetype count) { return decimalDigits(stored, at, count); };
        // The length is tested first, because the fixed positions need at least 19 characters and
        // the point a twentieth. "2024-03-05 14:07:09.123" passes and gives the 8 characters from
        // position 11, "14:07:09". A text with a zone letter right after the seconds takes the
        // slower way. Date and time are checked for range, so that 25:00:00 is not copied out.
        if (stored.size() >= 19 && (stored.size() == 19 || stored.at(19) == QLatin1Char('.'))
            && stored.at(4) == QLatin1Char('-') && stored.at(7) == QLatin1Char('-')
            && (stored.at(10) == QLatin1Char(' ') || stored.at(10) == QLatin1Char('T'))
            && stored.at(13) == QLatin1Char(':') && stored.at(16) == QLatin1Char(':')
            && QDate(digits(0, 4), digits(5, 2), digits(8, 2)).isValid()
            && QTime::isValid(digits(11, 2), digits(14, 2), digits(17, 2)))
            return stored.mid(11, 8);
        return timeText(storedTime(stored, now), QStringLiteral("HH:mm:ss"));
    }

    // The day report's columns: day_report::columns.
    using day_report::Form;
    constexpr int kDayColumnCount = day_report::columnCount;
    // The column is not checked here; callers keep it from 0 to below kDayColumnCount.
    const day_report::Column &dayColumn(int c)
    {
        return day_report::columns[c];
    }

    // The time texts of the order a ticket belongs to. The tickets of one order come one after
    // another and share its time, so each text is worked out once per order, when first asked.
    class OrderTimes
    {
    public:
        explicit OrderTimes(QDateTime now)
            : m_now(std::move(now))
        {
        }
        // Moves to the order of ticket `i` of `list`, page `page` of a report read in pages, and
        // to its stored time of result column `source`.
        void at(const DayReportRows &list, qsizetype i, quint64 page, int source)
        {
            // The page belongs to the key because each page has its own list, in which the same
            // order index may stand for another order. The list itself is not compared, so an
            // instance must serve a single report.
            if (m_order == list.orderIndex(i) && m_page == page && m_source == source)
                return;
            m_order = list.orderIndex(i);
            m_page = page;
            m_source = source;
            m_stored = list.text(i, source);
            // Clearing the flag is enough for m_created, which is read again before its next use.
            m_read = false;
            m_shownDay.reset();
            m_shownTime.reset();
            m_clock.reset();
        }
        const QString &stored() const { return m_stored; }
        // The screen's "dd-MM-yyyy" and "HH:mm:ss".
        const QString &shownDay()
        {
            // An unset optional means not worked out yet; an empty text is a finished answer and
            // is kept.
            if (!m_shownDay)
                m_shownDay = created() ? dayMonthYearText(created()->date()) : QString();
            return *m_shownDay;
        }
        const QString &shownTime()
        {
            if (!m_shownTime)
                m_shownTime = timeText(created(), QStringLiteral("HH:mm:ss"));
            return *m_shownTime;
        }
        // The export's "HH:mm:ss", read from the stored text's digits where it has the usual form.
        const QString &clock()
        {
            if (!m_clock)
                m_clock = clockTimeText(m_stored, m_now);
            return *m_clock;
        }

    private:
        // Parses the stored text at most once after each move, so shownDay and shownTime share one
        // parse while their columns read the same source.
        const std::optional<QDateTime> &created()
        {
            // The flag is separate because an empty stored text gives nullopt, which could not be
            // told from not yet read.
            if (!m_read) {
                m_created = storedTime(m_stored, m_now);
                m_read = true;
            }
            return m_created;
        }

        QDateTime m_now;
        qsizetype m_order = -1;
        quint64 m_page = 0;
        int m_source = -1;
        QString m_stored;
        bool m_read = false;
        std::optional<QDateTime> m_created;
        std::optional<QString> m_shownDay, m_shownTime, m_clock;
    };

    QString historyRange(QDate start, QDate end)
    {
        return dayText(start) + QStringLiteral(" - ") + dayText(end);
    }

    // A row of the day report: its list (a whole report, or the page holding it) and its place.
    struct DayRow
    {
        // Only referred to, so a row is used at once and not kept beyond the life of its list.
        const DayReportRows &list;
        qsizetype i;
        quint64 page = 0;
    };

    // Text and money are read straight from the list; the two time forms go through OrderTimes,
    // which must be moved to this ticket's order before it is asked.
    QString tableCell(const DayRow &row, int column, OrderTimes &times)
    {
        const auto &[list, i, page] = row;
        const int source = day_report::sourceOf(column);
        switch (dayColumn(column).form) {
        case Form::Text:
            return list.text(i, source);
        case Form::Day:
            times.at(list, i, page, source);
            return times.shownDay();
        case Form::Clock:
            times.at(list, i, page, source);
            return times.shownTime();
        case Form::Money:
            return moneyText(list.number(i, source));
        }
        // Reached only by a form that has no case above.
        return QString();
    }

    // What an export writes: the stored time as it stands, the price as a number.
    QVariant exportValue(const DayRow &row, int column, OrderTimes &times)
    {
        const int source = day_report::sourceOf(column);
        switch (dayColumn(column).form) {
        case Form::Day:
            times.at(row.list, row.i, row.page, source);
            return times.stored();
        case Form::Clock:
            times.at(row.list, row.i, row.page, source);
            return times.clock();
        case Form::Money:
            return row.list.number(row.i, source);
        case Form::Text:
            break;
        }
        return tableCell(row, column, times);
    }

    // The day table over rows found by `locate`, each cell written when it is shown.
    template <typename Locate> Table dayTable(qsizetype rows, Locate locate, const QDateTime &now)
    {
        Table t;
        for (const day_report::Column &column : day_report::columns)
            t.headers << QLatin1String(column.wideCaption);
        // Held by shared pointer so that copies of the cell function use one memory and can change
        // it although the lambda is const. It has no lock, so those copies belong on one thread.
        auto times = std::make_shared<OrderTimes>(now);
        // Only the count is set here; t.rows stays empty and the texts come from t.cell.
        t.lazyRows = rows;
        t.cell = [locate, times](qsizetype index, int column) -> QString {
            // An index outside the columns would read past the array in dayColumn.
            if (column < 0 || column >= kDayColumnCount)
                return QString();
            const std::optional<DayRow> row = locate(index);
            return row ? tableCell(*row, column, *times) : QString();
        };
        return t;
    }

    // The day report's export over rows found by `locate`, read as they are written.
    template <typename Locate>
    ExportContent dayExport(qsizetype rows, Locate locate, QDate start, QDate end,
                            const QDateTime &now)
    {
        ExportContent c;
        c.fileTitle = QStringLiteral("Day Report ") + fileTimestamp(now);
        for (const day_report::Column &column : day_report::columns)
            c.headers << QLatin1String(column.exportHeader);
        // Separate from the table's OrderTimes, so writing the export does not disturb what the
        // screen is showing.
        auto times = std::make_shared<OrderTimes>(now);
        c.rows = ExportRows(rows, [locate, times](qsizetype i, QVariantList &cells) {
            const std::optional<DayRow> row = locate(i);
            // The width is set for a missing row too, which is written as empty values so the
            // columns stay aligned.
            cells.resize(kDayColumnCount);
            for (int c = 0; c < kDayColumnCount; ++c)
                cells[c] = row ? exportValue(*row, c, *times) : QVariant();
        });
        c.dateLine = QStringLiteral("Date: ") + historyRange(start, end);
        c.pdfDateLine = QStringLiteral("Date ") + historyRange(start, end);
        c.pdfTitle = QStringLiteral("Day Report");
        c.invalidFormatMessage = QStringLiteral("Invalid format selected for Day Summary.");
        return c;
    }

    // The lambda holds its own copy of the list and each DayRow refers to that copy, so rows are
    // valid while the lambda lives. Their page number stays 0.
    auto heldRows(const DayReportRows &list)
    {
        return [list](qsizetype i) -> std::optional<DayRow> { return DayRow { list, i }; };
    }

    // Finds a row by asking the pages which one holds it. The page number travels with the row, so
    // OrderTimes can tell equal order indexes in different pages apart.
    auto pagedRows(const DayReportPages &pages)
    {
        return [pages](qsizetype i) -> std::optional<DayRow> {
            const DayReportPages::Place place = pages.locate(i);
            if (!place.rows)
                return std::nullopt;
            return DayRow { *place.rows, place.index, place.page };
        };
    }

    // Like tableCell for a single ticket, but with the day as "2024-03-05" instead of
    // "05-03-2024". With one ticket there is nothing to share, so the times are parsed directly
    // without OrderTimes.
    QString cardValue(const DayReport &r, int column, const QDateTime &now)
    {
        const int source = day_report::sourceOf(column);
        switch (dayColumn(column).form) {
        case Form::Text:
            return r.text(source);
        case Form::Day:
            return timeText(storedTime(r.text(source), now), QStringLiteral("yyyy-MM-dd"));
        case Form::Clock:
            return timeText(storedTime(r.text(source), now), QStringLiteral("HH:mm:ss"));
        case Form::Money:
            return moneyText(r.number(source));
        }
        return QString();
    }

    // The heading and cells shared by the counter and user tables.
    Table orderTotalsTable(const QString &nameHeading, const QList<OrderTotalsReport> &list)
    {
        Table t;
        t.headers = { nameHeading,
                      QStringLiteral("Ticket Count "),
                      QStringLiteral("Adult"),
                      QStringLiteral("Children"),
                      QStringLiteral("ZOR"),
                      QStringLiteral("LDA"),
                      QStringLiteral("SPL"),
                      QStringLiteral("Museum"),
                      QStringLiteral("Additional\nCharges(AC)"),
                      QStringLiteral("Total") };
        // Counted from 0: the tenth heading, Total.
        t.emphasisedColumn = 9;
        for (const OrderTotalsReport &r : list)
            t.rows.append({ r.name, count(r.orderCount), count(r.adults), count(r.children),
                            moneyText(r.baseAmount), moneyText(r.ldaTotal), moneyText(r.splTotal),
                            moneyText(r.msmTotal), moneyText(r.acTotal), moneyText(r.orderTotal) });
        return t;
    }

    // The last two lines hold one pair each, marked by nullopt as the second label.
    Card orderTotalsCard(const QString &nameLabel, const OrderTotalsReport &r)
    {
        return {
            { nameLabel, r.name, QStringLiteral("Ticket Count"), count(r.orderCount) },
            { QStringLiteral("Adult"), count(r.adults), QStringLiteral("Child"),
              count(r.children) },
            { QStringLiteral("ZOR"), moneyText(r.baseAmount), QStringLiteral("LDA"),
              moneyText(r.ldaTotal) },
            { QStringLiteral("SPL"), moneyText(r.splTotal), QStringLiteral("Museum"),
              moneyText(r.msmTotal) },
            { QStringLiteral("Additional Charged(AC)"), moneyText(r.acTotal), std::nullopt, {} },
            { QStringLiteral("Total"), moneyText(r.orderTotal), std::nullopt, {} }
        };
    }

    QStringList orderTotalsExportHeaders(const QString &nameHeading)
    {
        return { nameHeading,
                 QStringLiteral("Ticket Count"),
                 QStringLiteral("Adult"),
                 QStringLiteral("Children"),
                 QStringLiteral("ZOR"),
                 QStringLiteral("LDA"),
                 QStringLiteral("SPL"),
                 QStringLiteral("Museum"),
                 QStringLiteral("Additional Charges (AC)"),
                 QStringLiteral("Total") };
    }

    // Keeps numbers as numbers, unlike the table's texts, in the order of
    // orderTotalsExportHeaders.
    ExportCsvUtil::Rows orderTotalsExportRows(const QList<OrderTotalsReport> &list)
    {
        ExportCsvUtil::Rows rows;
        for (const OrderTotalsReport &r : list)
            rows.append({ r.name, r.orderCount, r.adults, r.children, r.baseAmount, r.ldaTotal,
                          r.splTotal, r.msmTotal, r.acTotal, r.orderTotal });
        return rows;
    }

    // The date lines and titles of the reports screen's three exports.
    ExportContent reportExport(const QString &report, const QString &status, QDate start, QDate end,
                               const QDateTime &now)
    {
        // Status "PRINTED" and report "Counter Report" give a file title like "Counter Report
        // Printed 2024-03-05_14-07-09" and the PDF title "Counter Report (Printed)". Headings and
        // rows are left for the caller to fill.
        const QString word = capitalizeFirstLetter(status);
        const QString range = start.toString(QStringLiteral("dd-MM-yyyy")) + QStringLiteral(" - ")
            + end.toString(QStringLiteral("dd-MM-yyyy"));
        ExportContent c;
        c.fileTitle = report + ' ' + word + ' ' + fileTimestamp(now);
        c.dateLine = QStringLiteral("Date: ") + range;
        c.pdfDateLine = QStringLiteral("Date ") + range;
        c.pdfTitle = report + QStringLiteral(" (") + word + ')';
        c.invalidFormatMessage = QStringLiteral("Invalid format selected for %1.").arg(report);
        return c;
    }

    // Copies the counter or user records into their shared OrderTotalsReport form, so one table
    // and one export routine serve both.
    template <typename T> QList<OrderTotalsReport> totalsOf(const QList<T> &list)
    {
        return QList<OrderTotalsReport>(list.begin(), list.end());
    }

} // namespace

// Lowers the letters after the first, so "QRGENERATED" becomes "Qrgenerated", not the caption "QR
// Generated" of statusOptions.
QString capitalizeFirstLetter(const QString &text)
{
    if (text.isEmpty())
        return text;
    return text.left(1).toUpper() + text.mid(1).toLower();
}

// 135 becomes "₹ 135.0". The compact cash tables call realText directly and so show no sign.
QString moneyText(double amount)
{
    return QStringLiteral("₹ ") + realText(amount);
}

// Each option pairs a status code with its caption. The list is built once and lives until the
// program ends, so the reference may be kept.
const QList<StatusOption> &statusOptions()
{
    static const QList<StatusOption> options {
        { QStringLiteral("PRINTED"), QStringLiteral("Printed") },
        { QStringLiteral("QRGENERATED"), QStringLiteral("QR Generated") },
        { QStringLiteral("CANCELLED"), QStringLiteral("Cancelled") }
    };
    return options;
}

// Equal to the first code in statusOptions; the two must change together.
QString defaultStatus()
{
    return QStringLiteral("PRINTED");
}

QString noRecordText()
{
    return QStringLiteral("No record found for selected date.");
}

// Reads a stored timestamp for display. Empty text means no time and gives nullopt, while text
// that cannot be read gives now. So "abc" shows the current time, and "2024-03-05 14:07:09.123456"
// gives 14:07:09 on that day.
std::optional<QDateTime> storedTime(const QString &text, const QDateTime &now)
{
    if (text.isEmpty())
        return std::nullopt;
    // The cut to 19 characters below also drops a zone suffix, so the clock time is taken as
    // written.
    QString iso = text;
    if (iso.size() > 10 && iso.at(10) == ' ')
        iso[10] = 'T';
    // Stored times carry milliseconds and sometimes microseconds; the seconds are what is shown.
    QDateTime t = QDateTime::fromString(iso.left(19), Qt::ISODate);
    // The first 19 characters did not parse, so the whole text gets a second try with fractions
    // allowed.
    if (!t.isValid())
        t = QDateTime::fromString(iso, Qt::ISODateWithMs);
    return t.isValid() ? t : now;
}

// Museum appears twice among the headings: first the count of museum tickets, then the museum fee.
// The emphasised column 10 is Total, counted from 0.
Table cashSummaryTable(const QList<CashSummaryReport> &list)
{
    Table t;
    t.headers
        = { QStringLiteral("Visitor Type"), QStringLiteral("Monument"), QStringLiteral("Combo"),
            QStringLiteral("Museum"),       QStringLiteral("Adults"),   QStringLiteral("Children"),
            QStringLiteral("ZOR"),          QStringLiteral("LDA"),      QStringLiteral("Museum"),
            QStringLiteral("AC"),           QStringLiteral("Total") };
    t.emphasisedColumn = 10;
    for (const CashSummaryReport &r : list)
        t.rows.append({ r.nationality, count(r.monumentTickets), count(r.comboTickets),
                        count(r.museumTickets), count(r.adults), count(r.children),
                        moneyText(r.baseAmount), moneyText(r.ldaTotal), moneyText(r.msmTotal),
                        moneyText(r.acTotal), moneyText(r.orderTotal) });
    return t;
}

// Reads cell by cell through text(); the headings set the number of cells.
QStringList Table::row(qsizetype index) const
{
    QStringList out;
    for (int c = 0; c < headers.size(); ++c)
        out << text(index, c);
    return out;
}

Table dayReportTable(const DayReportRows &list, const QDateTime &now)
{
    return dayTable(list.size(), heldRows(list), now);
}

// The row is located again for each cell, so showing one row costs a locate call per column.
Table dayReportTable(const DayReportPages &pages, const QDateTime &now)
{
    return dayTable(pages.size(), pagedRows(pages), now);
}

Table auditTable(const QList<AuditLogs> &list, const QDateTime &now)
{
    Table t;
    t.headers = { QStringLiteral("User"), QStringLiteral("Login At"), QStringLiteral("Logout At"),
                  QStringLiteral("Login Mode") };
    // Writes the day first, as the day table does; a record without a logout time gets an empty
    // cell.
    const auto shown = [&](const QString &stored) {
        const auto time = storedTime(stored, now);
        return time
            ? dayMonthYearText(time->date()) + ' ' + time->toString(QStringLiteral("HH:mm:ss"))
            : QString();
    };
    for (const AuditLogs &r : list)
        t.rows.append({ r.who, shown(r.loginAt), shown(r.logoutAt), r.mode });
    return t;
}

Table counterTable(const QList<CounterReport> &list)
{
    return orderTotalsTable(QStringLiteral("Counter Name"), totalsOf(list));
}

Table userTable(const QList<UserReport> &list)
{
    return orderTotalsTable(QStringLiteral("Username"), totalsOf(list));
}

Table syncTable(const QList<SyncReport> &list)
{
    Table t;
    t.headers = { QStringLiteral("Counter Name"), QStringLiteral("Ticket Count "),
                  QStringLiteral("Synced Count"), QStringLiteral("Unsynced Count"),
                  QStringLiteral("Percentage") };
    // The percentage is already on the scale 0 to 100: 75 shows as "75.0%".
    for (const SyncReport &r : list)
        t.rows.append({ r.counterName, count(r.total), count(r.synced), count(r.unsynced),
                        realText(r.percentage) + '%' });
    return t;
}

// Splits the cash summary into three small tables and swaps rows and columns: each record becomes
// a column, each figure a row. If the first nationality has 3 adults and the second 5, the Type
// table has both names as headings after Visitor Type, and the row Adults, 3, 5. An empty list
// leaves the label column alone.
QList<TitledTable> cashSummaryCompactTables(const QList<CashSummaryReport> &list)
{
    // Captures list by reference, which holds because all three calls finish before the function
    // returns.
    auto transposed
        = [&](const QString &title,
              const QList<std::pair<QString, std::function<QString(const CashSummaryReport &)>>>
                  &lines) {
              TitledTable out { title, {} };
              out.table.headers << QStringLiteral("Visitor Type");
              for (const CashSummaryReport &r : list)
                  out.table.headers << r.nationality;
              // Each line is a label and a function that picks its figure from a record, so a new
              // figure needs one more entry below.
              for (const auto &[label, cell] : lines) {
                  QStringList row { label };
                  for (const CashSummaryReport &r : list)
                      row << cell(r);
                  out.table.rows.append(row);
              }
              return out;
          };
    using R = const CashSummaryReport &;
    return {
        transposed(QStringLiteral("Counter Name"),
                   { { QStringLiteral("Monument"), [](R r) { return count(r.monumentTickets); } },
                     { QStringLiteral("Combo"), [](R r) { return count(r.comboTickets); } },
                     { QStringLiteral("Museum"), [](R r) { return count(r.museumTickets); } } }),
        transposed(QStringLiteral("Type"),
                   { { QStringLiteral("Adults"), [](R r) { return count(r.adults); } },
                     { QStringLiteral("Children"), [](R r) { return count(r.children); } } }),
        transposed(QStringLiteral("Amount"),
                   { { QStringLiteral("ZOR"), [](R r) { return realText(r.baseAmount); } },
                     { QStringLiteral("LDA"), [](R r) { return realText(r.ldaTotal); } },
                     { QStringLiteral("Museum"), [](R r) { return realText(r.msmTotal); } },
                     { QStringLiteral("AC"), [](R r) { return realText(r.acTotal); } },
                     { QStringLiteral("Total"), [](R r) { return realText(r.orderTotal); } } })
    };
}

Card dayReportCard(const DayReport &r, const QDateTime &now)
{
    // The columns of a line are next to each other in the list; a line holds one or two.
    Card card;
    // A column whose cardLine equals the previous one's joins its line: values 1, 1, 2 give one
    // full line and one with a single pair. A third column with the same cardLine would overwrite
    // the second pair.
    for (int c = 0; c < kDayColumnCount; ++c) {
        const QString label = QLatin1String(dayColumn(c).compactCaption);
        // The test for c > 0 keeps the look back inside the array; the first column thus opens a
        // line, and last() has one to work on.
        if (c > 0 && dayColumn(c).cardLine == dayColumn(c - 1).cardLine) {
            card.last().label2 = label;
            card.last().value2 = cardValue(r, c, now);
        } else {
            card.append(CardLine { label, cardValue(r, c, now), std::nullopt, {} });
        }
    }
    return card;
}

// A missing login or logout time leaves its value empty. The date is written year first, unlike
// auditTable's.
Card auditCard(const AuditLogs &r, const QDateTime &now)
{
    const QString format = QStringLiteral("yyyy-MM-dd HH:mm:ss");
    return { { QStringLiteral("User"), r.who, QStringLiteral("Login"),
               timeText(storedTime(r.loginAt, now), format) },
             { QStringLiteral("Login Mode"), r.mode, QStringLiteral("Logout"),
               timeText(storedTime(r.logoutAt, now), format) } };
}

Card counterCard(const CounterReport &r)
{
    return orderTotalsCard(QStringLiteral("Counter Name"), r);
}

Card userCard(const UserReport &r)
{
    return orderTotalsCard(QStringLiteral("Username"), r);
}

Card syncCard(const SyncReport &r)
{
    return { { QStringLiteral("Counter Name"), r.counterName, QStringLiteral("Ticket Count"),
               count(r.total) },
             { QStringLiteral("Synced Count"), count(r.synced), QStringLiteral("Unsynced Count"),
               count(r.unsynced) },
             { QStringLiteral("Percentage"),
               realText(r.percentage) + QStringLiteral(" %"),
               std::nullopt,
               {} } };
}

// The rows are raw numbers, complete before a job starts. status only words the titles, so the
// list must already be filtered by it.
ExportContent cashSummaryExport(const QList<CashSummaryReport> &list, const QString &status,
                                QDate start, QDate end, const QDateTime &now)
{
    const QString word = capitalizeFirstLetter(status);
    ExportContent c;
    c.fileTitle = QStringLiteral("Cash Summary Report ") + word + ' ' + fileTimestamp(now);
    c.headers = { QStringLiteral("Nationality"), QStringLiteral("Monument"),
                  QStringLiteral("Combo"),       QStringLiteral("Museum"),
                  QStringLiteral("Adult"),       QStringLiteral("Children"),
                  QStringLiteral("ZOR"),         QStringLiteral("LDA"),
                  QStringLiteral("Museum"),      QStringLiteral("Additional Charges (AC)"),
                  QStringLiteral("Total") };
    ExportRows::Rows rows;
    for (const CashSummaryReport &r : list)
        rows.append({ r.nationality, r.monumentTickets, r.comboTickets, r.museumTickets, r.adults,
                      r.children, r.baseAmount, r.ldaTotal, r.msmTotal, r.acTotal, r.orderTotal });
    c.rows = std::move(rows);
    c.dateLine = QStringLiteral("Date: ") + historyRange(start, end);
    c.pdfDateLine = QStringLiteral("Date ") + historyRange(start, end);
    c.pdfTitle = QStringLiteral("Cash Summary Report (") + word + ')';
    c.invalidFormatMessage = QStringLiteral("Invalid format selected for Cash Summary.");
    return c;
}

ExportContent daySummaryExport(const DayReportRows &list, QDate start, QDate end,
                               const QDateTime &now)
{
    return dayExport(list.size(), heldRows(list), start, end, now);
}

ExportContent daySummaryExport(const DayReportPages &pages, QDate start, QDate end,
                               const QDateTime &now)
{
    // The rows are read from the store as they are written, in large pages of the export's own.
    const DayReportPages reader = pages.reader(exportPageRows);
    // pagedRows copies the reader into the row function, so it outlives this call.
    return dayExport(reader.size(), pagedRows(reader), start, end, now);
}

// The date line is the day of now, so the list should hold that day's sign-ins. Login and logout
// texts are written as stored, without storedTime.
ExportContent auditLogsExport(const QList<AuditLogs> &list, const QDateTime &now)
{
    ExportContent c;
    c.fileTitle = QStringLiteral("Audit Logs Report ") + fileTimestamp(now);
    c.headers = { QStringLiteral("User"), QStringLiteral("Login At"), QStringLiteral("Logout At"),
                  QStringLiteral("Mode") };
    ExportRows::Rows rows;
    for (const AuditLogs &r : list)
        rows.append({ r.who, r.loginAt, r.logoutAt, r.mode });
    c.rows = std::move(rows);
    c.dateLine = QStringLiteral("Date: ") + dayText(now.date());
    c.pdfDateLine = c.dateLine;
    c.pdfTitle = QStringLiteral("Audit Logs Report");
    c.invalidFormatMessage = QStringLiteral("Invalid format selected for Audit Logs.");
    return c;
}

// reportExport supplies the titles and date lines; the headings and rows added here must agree in
// order.
ExportContent counterSummaryExport(const QList<CounterReport> &list, const QString &status,
                                   QDate start, QDate end, const QDateTime &now)
{
    ExportContent c = reportExport(QStringLiteral("Counter Report"), status, start, end, now);
    c.headers = orderTotalsExportHeaders(QStringLiteral("Counter Name"));
    c.rows = orderTotalsExportRows(totalsOf(list));
    return c;
}

ExportContent userSummaryExport(const QList<UserReport> &list, const QString &status, QDate start,
                                QDate end, const QDateTime &now)
{
    ExportContent c = reportExport(QStringLiteral("User Report"), status, start, end, now);
    c.headers = orderTotalsExportHeaders(QStringLiteral("User Name"));
    c.rows = orderTotalsExportRows(totalsOf(list));
    return c;
}

// The percentage goes out as a plain number; its sign is in the heading.
ExportContent syncSummaryExport(const QList<SyncReport> &list, const QString &status, QDate start,
                                QDate end, const QDateTime &now)
{
    ExportContent c = reportExport(QStringLiteral("Sync Report"), status, start, end, now);
    c.headers = { QStringLiteral("Counter Name"), QStringLiteral("Ticket Count"),
                  QStringLiteral("Sync Tickets"), QStringLiteral("Unsync Tickets"),
                  QStringLiteral("Percentage(%)") };
    ExportRows::Rows rows;
    for (const SyncReport &r : list)
        rows.append({ r.counterName, r.total, r.synced, r.unsynced, r.percentage });
    c.rows = std::move(rows);
    return c;
}

// Format names are compared exactly, so "csv" finds no job and gives null. XLSX and CSV differ
// only in the job's format; PDF takes its own date line and adds the title.
std::unique_ptr<ExportJob> exportJob(const ExportContent &c, const QString &format,
                                     const QString &counterName, const QString &userName)
{
    if (format == QLatin1String("XLSX"))
        return std::make_unique<ExportJob>(
            ExportJob::Format::Excel,
            ExportDocument { counterName, userName, c.dateLine, c.fileTitle, c.headers, c.rows });
    if (format == QLatin1String("CSV"))
        return std::make_unique<ExportJob>(
            ExportJob::Format::Csv,
            ExportDocument { counterName, userName, c.dateLine, c.fileTitle, c.headers, c.rows });
    if (format == QLatin1String("PDF"))
        return std::make_unique<ExportJob>(ExportJob::Format::Pdf,
                                           ExportDocument { counterName, userName, c.pdfDateLine,
                                                            c.fileTitle, c.headers, c.rows,
                                                            c.pdfTitle });
    return nullptr;
}

// Writes the whole export before returning, so the calling thread is blocked meanwhile. nullopt
// means an unknown format, as distinct from the text that writeAll returns.
std::optional<QString> writeExport(const ExportContent &c, const QString &format,
                                   const QString &counterName, const QString &userName)
{
    const std::unique_ptr<ExportJob> job = exportJob(c, format, counterName, userName);
    if (!job)
        return std::nullopt;
    return job->writeAll();
}

// Does writeExport's work in pieces, so the window can respond between them; nullopt again means
// an unknown format.
QCoro::Task<std::optional<QString>> writeExportInSlices(ExportContent content, QString format,
                                                        QString counterName, QString userName)
{
    // The job holds its own copy of the rows' list, so the screen may load another range meanwhile.
    const std::shared_ptr<ExportJob> job = exportJob(content, format, counterName, userName);
    if (!job)
        co_return std::nullopt;
    // The loop must end before finish() is called, because step returns true only when the
    // stepwise work is done.
    while (!job->step(slices::budget))
        co_await slices::nextTurn();
    if (!job->longFinish())
        co_return job->finish();
    // Compressing a large XLSX book touches nothing but the job's own file and cannot be cut
    // into slices: it runs on a worker thread while the window goes on.
    QCoro::Task<QString> finishing = worker::run([job] { return job->finish(); });
    // The lambda's copy of the shared pointer keeps the job alive for the worker, even if this
    // coroutine goes first.
    co_return co_await std::move(finishing);
}

} // namespace report_views
