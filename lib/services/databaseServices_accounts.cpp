#include "services/activityLog.h"
#include "services/clock.h"
#include "services/databaseServices.h"
#include "utils/textFormats.h"

using activity_log::logAndPassOn;

namespace {
const QString kSuccess = QStringLiteral("Success");
}

int DatabaseService::getLoginAttempts(const QString &userName)
{
    return logAndPassOn({ QStringLiteral("Fetch Login Attempts"), QStringLiteral("Login") }, [&] {
        const auto row = firstRow(QStringLiteral("SELECT ua_login_attempts FROM user_auth WHERE ua_user_name = ?"),
                                  { userName });
        if (!row)
            return 0;
        bool ok = false;
        const int attempts = row->value(QStringLiteral("ua_login_attempts")).toString().toInt(&ok);
        return ok ? attempts : 0;
    });
}

void DatabaseService::updateLoginAttempts(const QString &userName, int count)
{
    logAndPassOn(
            { QStringLiteral("Updating Login Attempts count"), QStringLiteral("Login") },
            [&] { exec(QStringLiteral("UPDATE user_auth SET ua_login_attempts = ? WHERE ua_user_name = ?"), { count, userName }); },
            kSuccess);
}

std::optional<QString> DatabaseService::getRetryAfter(const QString &userName)
{
    return logAndPassOn({ QStringLiteral("Fetching Block time"), QStringLiteral("Login") }, [&]() -> std::optional<QString> {
        const auto row = firstRow(QStringLiteral("SELECT ua_retry_after FROM user_auth WHERE ua_user_name = ?"), { userName });
        if (!row || row->value(QStringLiteral("ua_retry_after")).isNull())
            return std::nullopt;
        return row->value(QStringLiteral("ua_retry_after")).toString();
    });
}

void DatabaseService::updateTryAfter(const QString &userName)
{
    logAndPassOn(
            { QStringLiteral("Update try after"), QStringLiteral("Login") },
            [&] {
                const QString until = isoTimestampText(Clock::current().nowMicros() + 300LL * 1000000);
                exec(QStringLiteral("UPDATE user_auth SET ua_retry_after = ? WHERE ua_user_name = ?"), { until, userName });
            },
            kSuccess);
}

void DatabaseService::clearRetryAfter(const QString &userName)
{
    logAndPassOn(
            { QStringLiteral("Clear try after"), QStringLiteral("Login") },
            [&] { exec(QStringLiteral("UPDATE user_auth SET ua_retry_after = '' WHERE ua_user_name = ?"), { userName }); },
            kSuccess);
}

bool DatabaseService::isForceLogout(const QString &userName)
{
    const auto row = firstRow(QStringLiteral("SELECT ua_force_logout FROM user_auth WHERE ua_user_name = ?"), { userName });
    return row && row->value(QStringLiteral("ua_force_logout")).toString() == QLatin1String("Y");
}

QString DatabaseService::updateForceLogout(const QString &userName, const QString &flag, const QString &at)
{
    return logAndPassOn({ QStringLiteral("Updating Force Logout"), QStringLiteral("Logout") }, [&] {
        exec(QStringLiteral("UPDATE user_auth SET ua_force_logout = ?, ua_force_logout_at = ? WHERE ua_user_name = ?"),
             { flag, at, userName });
        return QStringLiteral("Force logout successful");
    });
}

void DatabaseService::deleteUserData(const QString &userName)
{
    try {
        logAndPassOn(
                { QStringLiteral("deleteUserData"), QStringLiteral("Reset Password") },
                [&] {
                    exec(QStringLiteral("DELETE FROM user_auth WHERE ua_user_name = ?"), { userName });
                    exec(QStringLiteral("DELETE FROM monuments_dtls WHERE md_ua_user_name = ?"), { userName });
                    exec(QStringLiteral("DELETE FROM fees_mstr WHERE fm_ua_user_name = ?"), { userName });
                },
                kSuccess);
    } catch (const std::exception &e) {
        qWarning().noquote() << "Error deleting data: " << e.what();
        throw;
    }
}

void DatabaseService::insertAuditLog(bool login, const QString &mode, const QString &who)
{
    QSqlDatabase db = database();
    ensureTable(db, QStringLiteral("audit_log"));
    if (login) {
        exec(QStringLiteral("INSERT INTO audit_log (adl_who, adl_login_at, adl_mode, adl_create_date) VALUES (?, ?, ?, ?)"),
             { who, nowTimestampText(), mode, nowDayText() });
        return;
    }
    exec(QStringLiteral("UPDATE audit_log SET adl_logout_at = ? WHERE adl_id = (SELECT max(adl_id) FROM audit_log)"),
         { nowTimestampText() });
}

namespace {
const char *const kReconciliation =
        "SELECT SUM(om_adult_count), SUM(om_child_count), SUM(om_amount), om_nationality FROM order_mstr "
        "WHERE om_userid = ? AND om_booked_date = ? AND om_status = 'PRINTED' GROUP BY om_nationality";
}

QList<QVariantMap> DatabaseService::getLogoutData(const QString &date, const QString &userName)
{
    return logAndPassOn({ QStringLiteral("Fetch Logout Summary."), QStringLiteral("Logout") },
                        [&] { return rows(QLatin1String(kReconciliation), { userName, date }); }, kSuccess);
}

QList<QVariantMap> DatabaseService::getForceLogoutData(const QString &date, const QString &userName)
{
    return logAndPassOn({ QStringLiteral("Fetch Force Logout Summary."), QStringLiteral("Force Logout") },
                        [&] { return rows(QLatin1String(kReconciliation), { userName, date }); }, kSuccess);
}
