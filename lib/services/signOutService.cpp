/*
 * Turns the operator's report rows into the texts of the reconciliation dialog and writes a
 * confirmed sign-out to the store. The rows from reconciliationRows are what Reconciliation::of
 * formats; record then runs the normal or the forced steps and ends the service session after
 * them. No state is kept here between calls.
 */
#include "services/signOutService.h"

#include "services/activityLog.h"
#include "services/bookingService.h"
#include "services/common_service_dio.h"
#include "services/databaseServices.h"
#include "utils/textFormats.h"

#include <QDebug>

Reconciliation Reconciliation::of(const QList<LogoutUserReport> &rows)
{
    Reconciliation r;
    for (const QString &label : BookingState::fallbackCategories()) {
        Line line { label, QStringLiteral("0"), QStringLiteral("0") };
        for (const LogoutUserReport &row : rows) {
            if (row.nationality.compare(label, Qt::CaseInsensitive) == 0) {
                line.count = QString::number(row.count);
                line.amount = realText(row.amount);
                break;
            }
        }
        r.lines.append(line);
    }
    double total = 0;
    // Sums the rows themselves, not the lines above, so the total can exceed what the lines add up
    // to: two rows of one category with 100 and 50 show 100 on its line but 150 in the total.
    for (const LogoutUserReport &row : rows)
        total += row.amount;
    r.total = realText(total);
    return r;
}

namespace sign_out {

QList<LogoutUserReport> reconciliationRows(Kind kind, const QString &userName)
{
    DatabaseService &db = DatabaseService::instance();
    const QString today = nowDayText();
    return kind == Kind::Forced ? db.getForceLogoutData(today, userName)
                                : db.getLogoutData(today, userName);
}

void record(Kind kind, const QString &userName)
{
    if (kind == Kind::Forced)
        recordForcedSignOut(userName);
    else
        recordSignOut(userName);
    // The session's connection to the service ends with it.
    service_connection::endSession();
}

void recordSignOut(const QString &userName)
{
    // The audit stamp does not log its own failure: it is said on stderr.
    try {
        DatabaseService::instance().insertAuditLog(false, QStringLiteral("Offline"), userName);
    } catch (const std::exception &e) {
        qWarning().noquote() << "sign-out stamp failed:" << e.what();
    }
}

void recordForcedSignOut(const QString &userName)
{
    DatabaseService &db = DatabaseService::instance();
    // A failed mark still leaves the deletion below to make the next sign-in online.
    activity_log::storeDone(
        [&] { db.updateForceLogout(userName, QStringLiteral("Y"), nowTimestampText()); });
    // A std::exception from the stamp is caught inside the call, so the deletion below is still
    // reached.
    recordSignOut(userName);
    activity_log::storeDone([&] { db.deleteUserData(userName); });
}

} // namespace sign_out
