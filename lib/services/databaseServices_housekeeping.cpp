#include "services/databaseServices.h"

#include "services/clock.h"
#include "utils/textFormats.h"

namespace {

// An order has reached the service once one of its sync rows is marked "Success".
// sm_ticket_id is declared INTEGER, so the comparison reads the order number with that column's
// affinity, exactly as it was stored.
const char *const kSyncedOrder = "EXISTS (SELECT 1 FROM sync_mstr WHERE sync_mstr.sm_ticket_id = order_mstr.om_order_no "
                                 "AND sync_mstr.sm_sync_status = 'Success')";

} // namespace

void DatabaseService::deleteOldData()
{
    const QDateTime cutoffTime = Clock::current().nowLocal().addSecs(-30LL * 24 * 60 * 60);
    const QString cutoff = cutoffTime.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss"));

    // Old rows go by their own dates, except that an order still waiting to reach the service
    // stays, and with it its tickets and sync rows: a counter offline for weeks loses no sale.
    const QStringList statements = {
        QStringLiteral("DELETE FROM order_mstr WHERE datetime(substr(om_created_at, 1, 19)) < datetime(?) AND ")
                + QLatin1String(kSyncedOrder),
        QStringLiteral("DELETE FROM ticket_mstr WHERE datetime(substr(tm_created_at, 1, 19)) < datetime(?) "
                       "AND NOT EXISTS (SELECT 1 FROM order_mstr WHERE order_mstr.om_order_no = ticket_mstr.tm_om_order_no)"),
        QStringLiteral("DELETE FROM activity_log WHERE datetime(substr(al_date, 1, 19)) < datetime(?)"),
        // A list subquery: looked up once, not once per row, and it compares with the same affinity
        // as the order statement above. NULL order numbers are left out, or NOT IN would match nothing.
        QStringLiteral("DELETE FROM sync_mstr WHERE datetime(substr(sm_sync_at, 1, 19)) < datetime(?) "
                       "AND sm_ticket_id NOT IN (SELECT om_order_no FROM order_mstr WHERE om_order_no IS NOT NULL)"),
        QStringLiteral("DELETE FROM audit_log WHERE datetime(substr(adl_login_at, 1, 19)) < datetime(?)"),
    };

    // One transaction: the five deletions land together, and a failure leaves the file as it was.
    Transaction transaction(*this);
    for (const QString &sql : statements)
        exec(sql, { cutoff });
    transaction.commit();
}
