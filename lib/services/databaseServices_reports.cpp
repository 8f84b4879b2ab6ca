/*
 * Runs the report queries and turns their rows into typed lists. Apart from the audit logs, each
 * report runs inside logAndPassOn under an entry carrying the report's name. The day report can be
 * read in one go or in steps: list the days with their ticket counts, find the key at an offset
 * inside a day, then read a page that starts after a key and hands back the key for the next one.
 * Both ways fill DayReportRows through the same append loop. The cash summary joins two statements
 * in memory by nationality, while the user, counter and sync reports map rows straight to records.
 */
#include "models/report_model.h"
#include "services/activityLog.h"
#include "services/databaseServices.h"
#include "services/reportQueries.h"
#include "utils/textFormats.h"

#include <QHash>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <iterator>

using activity_log::logAndPassOn;

namespace {

// One name fills both fields of the entry; it is read as Latin-1, so it must hold no other
// characters.
activity_log::Entry reportEntry(const char *name)
{
    return { QLatin1String(name), QLatin1String(name) };
}

QString dayReportSql(const char *bookedDays)
{
    // The two pieces are joined as they are, so one of them has to bring the space between the
    // base statement and the day condition.
    return QLatin1String(report_sql::dayReport) + QLatin1String(bookedDays);
}

// Room for the orders booked in the range, counted through the index of the booked day (a few
// milliseconds for a month), so the list does not grow by copies while it is read.
void reserveDayReport(DatabaseService &db, DayReportRows &list, const QString &startDate,
                      const QString &endDate)
{
    // This counts orders, so it is only a size hint: the list ends up with as many rows as the
    // report query returns.
    SqlCursor count = db.query(
        QStringLiteral("SELECT count(*) FROM order_mstr WHERE om_booked_date BETWEEN ? AND ?"),
        { startDate, endDate });
    // Rows already in the list are added in: with 10 held and 500 counted, room for 510 is asked
    // for. Without a row the list stays as it was.
    if (count.next())
        list.reserve(list.size() + count.value(0).toLongLong());
}

// Each row's columns by their places, looked up once; a row with a column that is not as stored
// by the program (NULL, another type) goes through appendRow, which refuses it naming the column.
// `each(rows)` is called after each row is appended.
template <typename Each = void (*)(const SqlCursor &)>
void appendDayReport(
    DayReportRows &list, SqlCursor &rows, Each each = [](const SqlCursor &) {})
{
    // The same index is used for this array, DayReportRows::columns, day_report::sourceHeld and
    // the fields of RowBytes, so all of them must keep one order of columns.
    int at[day_report::sourceCount];
    for (size_t c = 0; c < std::size(at); ++c)
        at[c] = rows.columnIndex(DayReportRows::columns[c]);
    // Reused for each row. Its texts are views, not copies, so the row is appended before the
    // cursor moves on.
    DayReportRows::RowBytes bytes;
    while (rows.next()) {
        bool whole = true;
        // Each source carries its index in its type, so `if constexpr` can choose between the
        // number and the text read at compile time.
        day_report::forEachSource([&](auto source) {
            constexpr int s = decltype(source)::value;
            if constexpr (day_report::sourceHeld[size_t(s)] == day_report::Held::TicketReal) {
                const std::optional<double> number = rows.realAt(at[s]);
                // A missing value only clears `whole`. The 0.0 put in its place is a filler that
                // never reaches the list, because such a row does not go through append.
                whole = whole && number;
                bytes.number[size_t(s)] = number.value_or(0.0);
            } else {
                const std::optional<QByteArrayView> text = rows.utf8At(at[s]);
                whole = whole && text;
                bytes.text[size_t(s)] = text.value_or(QByteArrayView());
            }
        });
        if (whole)
            list.append(bytes);
        else
            list.appendRow(rows);
        each(rows);
    }
}

// Accepts a temporary cursor, which cannot bind to the template's plain reference. Inside, `rows`
// has a name and is an lvalue, so the call goes to the template and not back here.
void appendDayReport(DayReportRows &list, SqlCursor &&rows)
{
    appendDayReport(list, rows);
}

} // namespace

DayReportRows DatabaseService::getDayReport(const QString &startDate, const QString &endDate)
{
    return logAndPassOn(reportEntry("Day Report"), [&] {
        DayReportRows list;
        reserveDayReport(*this, list, startDate, endDate);
        appendDayReport(list,
                        query(dayReportSql(report_sql::bookedBetween), { startDate, endDate }));
        return list;
    });
}

// Gives each day with its number of tickets. `toIncluded` lets ranges that meet at a day be
// counted without overlap: for days 1 to 3, the calls are 1 to before 2, 2 to before 3, and 3 up
// to and including 3.
QList<DatabaseService::DayReportDay>
DatabaseService::getDayReportDays(const QString &from, const QString &to, bool toIncluded)
{
    return logAndPassOn(reportEntry("Day Report"), [&] {
        QList<DayReportDay> days;
        SqlCursor rows = query(QLatin1String(toIncluded ? report_sql::dayReportDaysUpTo
                                                        : report_sql::dayReportDaysBefore),
                               { from, to });
        // The day stays the QVariant the query gave, so it can be bound again unchanged in
        // getDayReportKeyAt.
        while (rows.next())
            days.append({ rows.value(0), rows.value(1).toLongLong() });
        return days;
    });
}

// Appends at most `limit` rows that follow the key `after`, up to endDate, and returns the key of
// the last one, to be passed as `after` for the next page. When no row is read, `after` comes back
// unchanged.
DatabaseService::DayReportKey DatabaseService::appendDayReportPage(DayReportRows &list,
                                                                   const QString &endDate,
                                                                   const DayReportKey &after,
                                                                   int limit)
{
    return logAndPassOn(reportEntry("Day Report"), [&] {
        DayReportKey last = after;
        SqlCursor rows = query(QLatin1String(report_sql::dayReportPage),
                               { endDate, after.day, after.order, after.ticket, limit });
        // The order and the ticket are read from the two places right after this column, so the
        // page statement must select the three side by side in that order.
        const int keyColumn = rows.columnIndex("om_booked_date");
        // Each row's key is noted as it goes by; the day's text is made only when it changes.
        QByteArray dayText;
        bool read = false;
        appendDayReport(list, rows, [&](const SqlCursor &row) {
            read = true;
            last.order = row.integerAt(keyColumn + 1);
            last.ticket = row.integerAt(keyColumn + 2);
            const std::optional<QByteArrayView> day = row.utf8At(keyColumn);
            if (!day) {
                // A day that cannot be read as text keeps its stored value. The remembered text is
                // cleared so that it does not stand for a day the key no longer holds.
                last.day = row.value(keyColumn);
                dayText.clear();
            } else if (*day != dayText || last.day.typeId() != QMetaType::QString) {
                dayText = day->toByteArray();
                last.day = QString::fromUtf8(dayText);
            }
        });
        return read ? last : after;
    });
}

// Finds the key at a place inside one day, so that a page can be read when the page before it was
// not. The offset counts from the day's first ticket: for row 119 in a day that starts at row 100,
// it is 19. The day goes into the key as passed in, and the result is empty when the query gives
// no row.
std::optional<DatabaseService::DayReportKey> DatabaseService::getDayReportKeyAt(const QVariant &day,
                                                                                qint64 offset)
{
    return logAndPassOn(reportEntry("Day Report"), [&]() -> std::optional<DayReportKey> {
        SqlCursor row = query(QLatin1String(report_sql::dayReportKeyAt), { day, offset });
        if (!row.next())
            return std::nullopt;
        return DayReportKey { day, row.value(0).toLongLong(), row.value(1).toLongLong() };
    });
}

QList<CashSummaryReport> DatabaseService::getCashSummaryReport(const QString &startDate,
                                                               const QString &endDate,
                                                               const QString &status,
                                                               const QString &userName)
{
    return logAndPassOn(reportEntry("Cash Summary Report"), [&] {
        // Bound by position in both statements, so cashKinds and cashTotals must take user, start,
        // end and status in this order.
        const QVariantList values = { userName, startDate, endDate, status };
        // Both statements read one snapshot, so a sale in between cannot skew the pivot.
        Transaction snapshot(*this, Transaction::Kind::Read);
        SqlCursor typeRows = query(QLatin1String(report_sql::cashKinds), values);
        // Tickets per nationality and kind of monument; mausoleums count as monuments.
        QHash<QString, QHash<QString, qint64>> pivot;
        while (typeRows.next()) {
            QHash<QString, qint64> &counters = pivot[typeRows.value(0).toString()];
            const QString type = typeRows.value(1).toString();
            const qint64 count = typeRows.value(2).toLongLong();
            // A new counter starts at 0, and adding makes the order of the two kinds irrelevant: 5
            // for MONUMENT and 3 for MAUSOLEUM give 8 either way.
            if (type == QLatin1String("MONUMENT") || type == QLatin1String("MAUSOLEUM"))
                counters[QStringLiteral("MONUMENT")] += count;
            else
                counters[type] = count;
        }
        QList<CashSummaryReport> reports
            = readRecords<CashSummaryReport>(query(QLatin1String(report_sql::cashTotals), values));
        // Both results are in memory by now, so the snapshot can end before the merge.
        snapshot.commit();
        for (CashSummaryReport &report : reports) {
            // The nationality text must match exactly in both statements. One without a pivot
            // entry gets an empty hash, and its three counts become 0.
            const QHash<QString, qint64> counters = pivot.value(report.nationality);
            report.monumentTickets = counters.value(QStringLiteral("MONUMENT"));
            report.museumTickets = counters.value(QStringLiteral("MUSEUM"));
            report.comboTickets = counters.value(QStringLiteral("COMBO"));
        }
        return reports;
    });
}

// The user name is bound first here, whereas the counter and sync reports start with the dates;
// the values must follow each statement's own placeholders.
QList<UserReport> DatabaseService::getUserReport(const QString &startDate, const QString &endDate,
                                                 const QString &status, const QString &userName)
{
    return logAndPassOn(reportEntry("User Report"), [&] {
        return readRecords<UserReport>(
            query(QLatin1String(report_sql::userReport), { userName, startDate, endDate, status }));
    });
}

QList<CounterReport> DatabaseService::getCounterReport(const QString &startDate,
                                                       const QString &endDate,
                                                       const QString &status)
{
    return logAndPassOn(reportEntry("Counter Report"), [&] {
        return readRecords<CounterReport>(
            query(QLatin1String(report_sql::counterReport), { startDate, endDate, status }));
    });
}

QList<SyncReport> DatabaseService::getSyncReport(const QString &startDate, const QString &endDate,
                                                 const QString &status)
{
    return logAndPassOn(reportEntry("Sync Report"), [&] {
        return readRecords<SyncReport>(
            query(QLatin1String(report_sql::syncReport), { startDate, endDate, status }));
    });
}

// Runs without logAndPassOn, unlike the other reports, so reading the logs makes no entry here.
QList<AuditLogs> DatabaseService::getAuditLogs(const QString &date)
{
    return readRecords<AuditLogs>(query(QLatin1String(report_sql::auditLogs), { date }));
}
