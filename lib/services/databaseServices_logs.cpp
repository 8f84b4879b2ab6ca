#include "services/databaseServices.h"

#include "models/activity_log_model.h"
#include "services/activityLog.h"
#include "services/clock.h"
#include "utils/textFormats.h"

void DatabaseService::insertLogs(const QString &error, const QString &message, const QString &module,
                                 const QString &operation, const QString &type, const QString &who)
{
    QSqlDatabase db = database();
    ensureTable(db, QStringLiteral("activity_log"));
    const QString date = nowDayText();
    const QString when = nowTimestampText();
    exec(QStringLiteral("INSERT INTO activity_log (al_system, al_module, al_type, al_when, al_who, al_op, "
                        "al_class, al_instance, al_error, al_msg, al_date) "
                        "VALUES ('windows', ?, ?, ?, ?, ?, '', '', ?, ?, ?)"),
         { module, type, when, who, operation, error, message, date });
}

QList<ActivityLogsReport> DatabaseService::getActivityLogs(const QString &endDay, const QString &startDay)
{
    return activity_log::logAndPassOn(
            { QStringLiteral("Activity Logs Report"), QStringLiteral("Activity Logs Report") }, [&] {
                QList<ActivityLogsReport> reports;
                for (const QVariantMap &row :
                     rows(QStringLiteral("SELECT * FROM activity_log WHERE activity_log.al_date BETWEEN ? AND ? ORDER BY al_id"),
                          { startDay, endDay }))
                    reports.append(ActivityLogsReport::fromJson(row));
                return reports;
            });
}
