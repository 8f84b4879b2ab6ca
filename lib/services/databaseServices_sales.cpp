#include "services/databaseServices.h"

#include "services/activityLog.h"
#include "utils/textFormats.h"

int DatabaseService::getTicketCount()
{
    return activity_log::logAndPassOn({ QStringLiteral("Fetch Ticket Count"), QStringLiteral("MASTER") }, [&] {
        QSqlQuery query = exec(QStringLiteral("SELECT COUNT(*) FROM ticket_mstr WHERE tm_booking_date = ?"),
                               { nowDayText() });
        return query.next() ? query.value(0).toInt() : 0;
    });
}

std::optional<QString> DatabaseService::getStoredAccessToken(const QString &userName)
{
    QSqlQuery query = exec(QStringLiteral("SELECT ua_access_token FROM user_auth WHERE ua_user_name = ? LIMIT 1"),
                           { userName });
    if (!query.next())
        return std::nullopt;
    return query.value(0).toString();
}
