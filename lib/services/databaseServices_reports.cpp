#include "models/report_model.h"
#include "services/activityLog.h"
#include "services/databaseServices.h"
#include "utils/textFormats.h"

#include <QDate>

#include <QHash>

using activity_log::logAndPassOn;

namespace {

// The records of a query built straight from the statement, with no map per row.
template<typename Record>
QList<Record> records(SqlCursor cursor)
{
    QList<Record> list;
    while (cursor.next())
        list.append(Record::fromValues(cursor));
    return list;
}

activity_log::Entry reportEntry(const char *name)
{
    return { QLatin1String(name), QLatin1String(name) };
}

const char *const kTotalsColumns =
        "COUNT(*) as totalTicketsCount, SUM(om_adult_count), SUM(om_child_count), SUM(om_zor_amt), SUM(om_ac_fee), "
        "SUM(om_msm_fee), SUM(om_lda_fee), SUM(om_spl_fee), SUM(om_amount)";

} // namespace

namespace {

// The columns the record reads, not every column of both tables; `%1` is the condition on
// om_booked_date.
QString dayReportSql(const char *bookedDays)
{
    return QStringLiteral("SELECT tm_ticket_no, om_created_at, om_nationality, om_payment_method, tm_type, om_status, "
                          "tm_total_fee FROM ticket_mstr INNER JOIN order_mstr ON ticket_mstr.tm_om_order_no = "
                          "order_mstr.om_order_no WHERE %1")
            .arg(QLatin1String(bookedDays));
}

void appendDayReport(DayReportRows &list, SqlCursor rows)
{
    while (rows.next())
        list.appendRow(rows);
}

} // namespace

DayReportRows DatabaseService::getDayReport(const QString &startDate, const QString &endDate)
{
    return logAndPassOn(reportEntry("Day Report"), [&] {
        DayReportRows list;
        appendDayReport(list, query(dayReportSql("order_mstr.om_booked_date BETWEEN ? AND ?"), { startDate, endDate }));
        return list;
    });
}

bool DatabaseService::appendDayReportDay(DayReportRows &list, const QString &startDate, const QString &endDate,
                                         int day)
{
    const QDate first = QDate::fromString(startDate, Qt::ISODate);
    const QDate last = QDate::fromString(endDate, Qt::ISODate);
    if (!first.isValid() || !last.isValid() || last <= first) {
        // Not a range of whole days: read in one piece.
        if (day > 0)
            return false;
        logAndPassOn(reportEntry("Day Report"), [&] {
            appendDayReport(list, query(dayReportSql("order_mstr.om_booked_date BETWEEN ? AND ?"), { startDate, endDate }));
        });
        return true;
    }
    const QDate date = first.addDays(day);
    if (day < 0 || date > last)
        return false;
    // [start, day 2), [day 2, day 3), ... [last day, end]: together exactly "BETWEEN start AND end".
    const QString from = day == 0 ? startDate : dayText(date);
    const bool lastDay = date == last;
    const QString to = lastDay ? endDate : dayText(date.addDays(1));
    logAndPassOn(reportEntry("Day Report"), [&] {
        appendDayReport(list, query(dayReportSql(lastDay ? "order_mstr.om_booked_date >= ? AND order_mstr.om_booked_date <= ?"
                                                         : "order_mstr.om_booked_date >= ? AND order_mstr.om_booked_date < ?"),
                                    { from, to }));
    });
    return true;
}

QList<CashSummaryReport> DatabaseService::getCashSummaryReport(const QString &startDate, const QString &endDate,
                                                               const QString &status, const QString &userName)
{
    return logAndPassOn(reportEntry("Cash Summary Report"), [&] {
        const QVariantList values = { userName, startDate, endDate, status };
        // Both statements read one snapshot, so a sale in between cannot skew the pivot.
        Transaction snapshot(*this, Transaction::Kind::Read);
        SqlCursor typeRows = query(
                QStringLiteral("SELECT om_nationality, om_mnmt_type, SUM( CASE WHEN om_mnmt_type IN ('MONUMENT', "
                               "'MAUSOLEUM') THEN (om_adult_count + om_child_count) WHEN om_mnmt_type = 'COMBO' THEN "
                               "(om_adult_count + om_child_count) WHEN om_mnmt_type = 'MUSEUM' THEN (om_adult_count + "
                               "om_child_count) ELSE 0 END ) AS type_count FROM order_mstr WHERE om_userid = ? AND "
                               "om_booked_date BETWEEN ? AND ? AND om_status = ? GROUP BY om_nationality, om_mnmt_type;"),
                values);
        // Tickets per nationality and kind of monument; mausoleums count as monuments.
        QHash<QString, QHash<QString, qint64>> pivot;
        while (typeRows.next()) {
            QHash<QString, qint64> &counters = pivot[typeRows.value(0).toString()];
            const QString type = typeRows.value(1).toString();
            const qint64 count = typeRows.value(2).toLongLong();
            if (type == QLatin1String("MONUMENT") || type == QLatin1String("MAUSOLEUM"))
                counters[QStringLiteral("MONUMENT")] += count;
            else
                counters[type] = count;
        }
        QList<CashSummaryReport> reports = records<CashSummaryReport>(query(
                QStringLiteral("SELECT SUM(om_adult_count), SUM(om_child_count), SUM(om_zor_amt), SUM(om_msm_fee), "
                               "SUM(om_ac_fee), SUM(om_lda_fee), SUM(om_amount), om_nationality FROM order_mstr WHERE "
                               "om_userid = ? AND om_booked_date BETWEEN ? AND ? AND om_status = ? GROUP BY om_nationality"),
                values));
        snapshot.commit();
        for (CashSummaryReport &report : reports) {
            const QHash<QString, qint64> counters = pivot.value(report.nationality);
            report.monumentTickets = counters.value(QStringLiteral("MONUMENT"));
            report.museumTickets = counters.value(QStringLiteral("MUSEUM"));
            report.comboTickets = counters.value(QStringLiteral("COMBO"));
        }
        return reports;
    });
}

QList<UserReport> DatabaseService::getUserReport(const QString &startDate, const QString &endDate,
                                                 const QString &status, const QString &userName)
{
    return logAndPassOn(reportEntry("User Report"), [&] {
        return records<UserReport>(query(QStringLiteral("SELECT om_userid, %1 FROM order_mstr WHERE om_userid = ? AND "
                                                       "om_booked_date BETWEEN ? AND ? AND om_status = ? GROUP BY om_userid")
                                                .arg(QLatin1String(kTotalsColumns)),
                                        { userName, startDate, endDate, status }));
    });
}

QList<CounterReport> DatabaseService::getCounterReport(const QString &startDate, const QString &endDate,
                                                       const QString &status)
{
    return logAndPassOn(reportEntry("Counter Report"), [&] {
        return records<CounterReport>(
                query(QStringLiteral("SELECT om_counter_name, %1 FROM order_mstr WHERE om_booked_date BETWEEN ? AND ? AND "
                                    "om_status = ? GROUP BY om_counter_name")
                             .arg(QLatin1String(kTotalsColumns)),
                     { startDate, endDate, status }));
    });
}

QList<SyncReport> DatabaseService::getSyncReport(const QString &startDate, const QString &endDate, const QString &status)
{
    return logAndPassOn(reportEntry("Sync Report"), [&] {
        return records<SyncReport>(query(
                QStringLiteral(
                        "SELECT COALESCE(om_counter_name, 'Unknown') AS counterName, COUNT(*) AS totalTicketsCount, "
                        "SUM(CASE WHEN om_sync_status = 'True' AND sm_sync_status = 'Success' THEN 1 ELSE 0 END) AS "
                        "syncTickets, SUM(CASE WHEN (om_sync_status IS NULL OR om_sync_status = '' OR om_sync_status = "
                        "'True') AND (sm_sync_status IS NULL OR sm_sync_status = 'Fail') THEN 1 ELSE 0 END) AS "
                        "unsyncTickets, CASE WHEN COUNT(*) > 0 THEN (SUM(CASE WHEN om_sync_status = 'True' AND "
                        "sm_sync_status = 'Success' THEN 1 ELSE 0 END) * 100.0 / COUNT(*)) ELSE 0 END AS percentage "
                        "FROM order_mstr LEFT JOIN sync_mstr ON order_mstr.om_order_no = sync_mstr.sm_ticket_id WHERE "
                        "om_booked_date BETWEEN ? AND ? AND om_status = ? GROUP BY om_counter_name;"),
                { startDate, endDate, status }));
    });
}

QList<AuditLogs> DatabaseService::getAuditLogs(const QString &date)
{
    return records<AuditLogs>(query(QStringLiteral("SELECT * FROM audit_log WHERE adl_create_date = ?"), { date }));
}
