#include "models/activity_log_model.h"
#include "platform/clock.h"
#include "services/activityLog.h"
#include "services/databaseServices.h"
#include "utils/textFormats.h"

#include <QSqlDatabase>
#include <QSqlQuery>
#include <algorithm>

void DatabaseService::insertLogs(const QString &error, const QString &message,
                                 const QString &module, const QString &operation,
                                 const QString &type, const QString &who)
{
    const QString date = nowDayText();
    const QString when = nowTimestampText();
    if (m_holdLogs) {
        m_heldLogs.append({ error, message, module, operation, type, who, date, when });
        return;
    }
    writeLogsOrKeep({ { error, message, module, operation, type, who, date, when } });
}

void DatabaseService::writeLogsOrKeep(const QList<QStringList> &logs)
{
    for (const QStringList &log : logs) {
        if (m_pendingLogs.size() < pendingLogsKept)
            m_pendingLogs.append(log);
        else
            ++m_droppedLogs;
    }
    try {
        writePendingLogs();
    } catch (const std::exception &e) {
        // Rows refused for another reason than the file (a statement the store will never take)
        // would block every later row: they go, the failure is passed on as before.
        if (!storeCannotBeWritten(e)) {
            m_pendingLogs.clear();
            m_droppedLogs = 0;
        }
        throw;
    }
}

void DatabaseService::writePendingLogs()
{
    // A statement at a time, each taken off the list once it is in: none is written twice.
    constexpr qsizetype kRowsPerStatement = 16;
    while (!m_pendingLogs.isEmpty()) {
        const QList<QStringList> rows = m_pendingLogs.mid(0, kRowsPerStatement);
        writeLogs(rows);
        m_pendingLogs.remove(0, rows.size());
    }
    if (m_droppedLogs > 0) {
        writeLog({ QStringLiteral("%1 rows of the activity log could not be kept while the store "
                                  "could not be written")
                       .arg(m_droppedLogs),
                   QString(), activity_log::databaseModule(), QStringLiteral("Insert Logs"),
                   QStringLiteral("Activity Log"), QString(), nowDayText(), nowTimestampText() });
        m_droppedLogs = 0;
    }
}

const char *const DatabaseService::logInsert
    = "INSERT INTO activity_log (al_system, al_module, al_type, al_when, "
      "al_who, al_op, al_class, al_instance, al_error, al_msg, al_date) ";

void DatabaseService::writeLog(const QStringList &log)
{
    writeLogs({ log });
}

void DatabaseService::writeLogs(const QList<QStringList> &logs)
{
    if (logs.isEmpty())
        return;
    // The rows of a sale (its order, each ticket) in a few statements rather than one each.
    constexpr qsizetype kRowsPerStatement = 16;
    ensureTable(database(), QStringLiteral("activity_log"));
    for (qsizetype at = 0; at < logs.size(); at += kRowsPerStatement) {
        // The last statement takes what is left: 35 entries go out as 16, 16 and 3.
        const qsizetype count = std::min(kRowsPerStatement, logs.size() - at);
        QString sql = QLatin1String(logInsert) + QLatin1String("VALUES ");
        QVariantList values;
        values.reserve(count * 8);
        for (qsizetype i = 0; i < count; ++i) {
            const QStringList &log = logs[at + i];
            sql += i ? QStringLiteral(", ('windows', ?, ?, ?, ?, ?, '', '', ?, ?, ?)")
                     : QStringLiteral("('windows', ?, ?, ?, ?, ?, '', '', ?, ?, ?)");
            // Reorders the entry from insertLogs' order to that of the columns in logInsert:
            // module, type, when, who, operation, error, message, date. A change to either order
            // has to be made here too.
            values << log[2] << log[4] << log[7] << log[5] << log[3] << log[0] << log[1] << log[6];
        }
        write(sql, values);
    }
}

QList<ActivityLogsReport> DatabaseService::getActivityLogs(const QString &endDay,
                                                           const QString &startDay)
{
    return activity_log::logAndPassOn(
        { QStringLiteral("Activity Logs Report"), QStringLiteral("Activity Logs Report") }, [&] {
            return readRecords<ActivityLogsReport>(query(
                QStringLiteral(
                    "SELECT al_id, al_system, al_module, al_type, al_when, al_op, al_msg "
                    "FROM activity_log WHERE activity_log.al_date BETWEEN ? AND ? ORDER BY al_id"),
                { startDay, endDay }));
        });
}

QList<ActivityLogsReport> DatabaseService::getActivityLogs(const QString &endDay,
                                                           const QString &startDay, qint64 firstId,
                                                           qint64 lastId)
{
    return activity_log::logAndPassOn(
        { QStringLiteral("Activity Logs Report"), QStringLiteral("Activity Logs Report") }, [&] {
            // NOT INDEXED: the ids bound the page, so it is read along the table in id order
            // rather than through the days' index and sorted.
            return readRecords<ActivityLogsReport>(
                query(QStringLiteral(
                          "SELECT al_id, al_system, al_module, al_type, al_when, al_op, al_msg "
                          "FROM activity_log NOT INDEXED WHERE al_id BETWEEN ? AND ? "
                          "AND activity_log.al_date BETWEEN ? AND ? ORDER BY al_id"),
                      { firstId, lastId, startDay, endDay }));
        });
}

std::optional<std::pair<qint64, qint64>> DatabaseService::activityLogIds()
{
    return activity_log::logAndPassOn(
        { QStringLiteral("Activity Logs Report"), QStringLiteral("Activity Logs Report") },
        [&]() -> std::optional<std::pair<qint64, qint64>> {
            // Each bound in a query of its own: SQLite finds a lone min() or max() of the row
            // id at one end of the table, but scans the whole table for the two together.
            const std::optional<QVariantMap> bounds
                = firstRow(QStringLiteral("SELECT (SELECT min(al_id) FROM activity_log) AS first, "
                                          "(SELECT max(al_id) FROM activity_log) AS last"));
            if (!bounds || bounds->value(QStringLiteral("first")).isNull())
                return std::nullopt;
            return std::pair { bounds->value(QStringLiteral("first")).toLongLong(),
                               bounds->value(QStringLiteral("last")).toLongLong() };
        });
}
