#include "models/user_authentication_model.h"
#include "platform/clock.h"
#include "services/activityLog.h"
#include "services/databaseServices.h"
#include "services/encrypt_decrypt.h"
#include "services/passwordDigest.h"
#include "utils/textFormats.h"

#include <QSqlDatabase>
#include <QSqlQuery>

using activity_log::logAndPassOn;

namespace {
const QString kSuccess = QStringLiteral("Success");
}

int DatabaseService::getLoginAttempts(const QString &userName)
{
    return logAndPassOn({ QStringLiteral("Fetch Login Attempts"), QStringLiteral("Login") }, [&] {
        const auto row = firstRow(
            QStringLiteral("SELECT ua_login_attempts FROM user_auth WHERE ua_user_name = ?"),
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
        [&] {
            exec(
                QStringLiteral("UPDATE user_auth SET ua_login_attempts = ? WHERE ua_user_name = ?"),
                { count, userName });
        },
        kSuccess);
}

std::optional<QString> DatabaseService::getRetryAfter(const QString &userName)
{
    return logAndPassOn(
        { QStringLiteral("Fetching Block time"), QStringLiteral("Login") },
        [&]() -> std::optional<QString> {
            const auto row = firstRow(
                QStringLiteral("SELECT ua_retry_after FROM user_auth WHERE ua_user_name = ?"),
                { userName });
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
            exec(QStringLiteral("UPDATE user_auth SET ua_retry_after = ? WHERE ua_user_name = ?"),
                 { until, userName });
        },
        kSuccess);
}

void DatabaseService::clearRetryAfter(const QString &userName)
{
    logAndPassOn(
        { QStringLiteral("Clear try after"), QStringLiteral("Login") },
        [&] {
            exec(QStringLiteral("UPDATE user_auth SET ua_retry_after = '' WHERE ua_user_name = ?"),
                 { userName });
        },
        kSuccess);
}

bool DatabaseService::isForceLogout(const QString &userName)
{
    const auto row
        = firstRow(QStringLiteral("SELECT ua_force_logout FROM user_auth WHERE ua_user_name = ?"),
                   { userName });
    return row && row->value(QStringLiteral("ua_force_logout")).toString() == QLatin1String("Y");
}

QString DatabaseService::updateForceLogout(const QString &userName, const QString &flag,
                                           const QString &at)
{
    return logAndPassOn({ QStringLiteral("Updating Force Logout"), QStringLiteral("Logout") }, [&] {
        exec(QStringLiteral("UPDATE user_auth SET ua_force_logout = ?, ua_force_logout_at = ? "
                            "WHERE ua_user_name = ?"),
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
                exec(QStringLiteral("DELETE FROM monuments_dtls WHERE md_ua_user_name = ?"),
                     { userName });
                exec(QStringLiteral("DELETE FROM fees_mstr WHERE fm_ua_user_name = ?"),
                     { userName });
            },
            kSuccess);
    } catch (const std::exception &e) {
        qWarning().noquote().nospace() << "Error deleting data: " << e.what();
        throw;
    }
}

void DatabaseService::insertAuditLog(bool login, const QString &mode, const QString &who)
{
    QSqlDatabase db = database();
    ensureTable(db, QStringLiteral("audit_log"));
    if (login) {
        exec(QStringLiteral("INSERT INTO audit_log (adl_who, adl_login_at, adl_mode, "
                            "adl_create_date) VALUES (?, ?, ?, ?)"),
             { who, nowTimestampText(), mode, nowDayText() });
        return;
    }
    exec(QStringLiteral("UPDATE audit_log SET adl_logout_at = ? WHERE adl_id = (SELECT max(adl_id) "
                        "FROM audit_log)"),
         { nowTimestampText() });
}

namespace {
const char *const kReconciliation = "SELECT SUM(om_adult_count), SUM(om_child_count), "
                                    "SUM(om_amount), om_nationality FROM order_mstr "
                                    "WHERE om_userid = ? AND om_booked_date = ? AND om_status = "
                                    "'PRINTED' GROUP BY om_nationality";
}

QList<LogoutUserReport> DatabaseService::getLogoutData(const QString &date, const QString &userName)
{
    return logAndPassOn(
        { QStringLiteral("Fetch Logout Summary."), QStringLiteral("Logout") },
        [&] {
            return readRecords<LogoutUserReport>(
                query(QLatin1String(kReconciliation), { userName, date }));
        },
        kSuccess);
}

QList<LogoutUserReport> DatabaseService::getForceLogoutData(const QString &date,
                                                            const QString &userName)
{
    return logAndPassOn(
        { QStringLiteral("Fetch Force Logout Summary."), QStringLiteral("Force Logout") },
        [&] {
            return readRecords<LogoutUserReport>(
                query(QLatin1String(kReconciliation), { userName, date }));
        },
        kSuccess);
}

namespace {

const char *const kCredentialColumns
    = "ua_user_name, ua_user_pass, ua_counter_name, ua_city_code, ua_city_name, "
      "ua_access_token, ua_user_role, ua_refresh_token";

// A stored row with its tokens read back in the clear.
std::optional<UserCredential> credentialOf(std::optional<UserCredential> credential)
{
    // A look-up that found no row passes through empty, with nothing to decrypt.
    if (credential)
        credential->accessToken = SecurityUtil::_decrypt(credential->accessToken);
    return credential;
}

} // namespace

QString DatabaseService::insertUserData(const QString &cityCode, const QString &cityName,
                                        const QString &counterId, const QString &refreshToken,
                                        const QString &token, qint64 tokenExp,
                                        const QString &userName, const QString &password,
                                        const QString &userRole)
{
    return insertUserData(cityCode, cityName, counterId, refreshToken, token, tokenExp, userName,
                          PasswordCheck::of(storedPasswords(userName, counterId), password),
                          userRole);
}

QList<StoredPassword> DatabaseService::storedPasswords(const QString &userName,
                                                       const QString &counterId)
{
    QList<StoredPassword> stored;
    logAndPassOn({ QStringLiteral("User Data Insert"), QStringLiteral("User") }, [&] {
        ensureTable(database(), QStringLiteral("user_auth"));
        SqlCursor row = query(QStringLiteral("SELECT ua_id, ua_user_pass FROM user_auth WHERE "
                                             "ua_user_name = ? AND ua_counter_name = ? "
                                             "ORDER BY ua_id"),
                              { userName, counterId });
        while (row.next())
            stored.append({ row.value(0).toLongLong(), row.value(1).toString() });
    });
    return stored;
}

QString DatabaseService::insertUserData(const QString &cityCode, const QString &cityName,
                                        const QString &counterId, const QString &refreshToken,
                                        const QString &token, qint64 tokenExp,
                                        const QString &userName, const PasswordCheck &password,
                                        const QString &userRole)
{
    const QString digest = password.digest;
    const bool updated = !password.matching.isEmpty();
    logAndPassOn({ QStringLiteral("User Data Insert"), QStringLiteral("User") }, [&] {
        ensureTable(database(), QStringLiteral("user_auth"));
        const QString now = nowTimestampText();
        const QString accessToken = SecurityUtil::_encrypt(token);
        const QString storedRefresh = SecurityUtil::_encrypt(refreshToken);
        if (updated) {
            for (qint64 id : password.matching)
                exec(QStringLiteral(
                         "UPDATE user_auth SET ua_access_token = ?, ua_refresh_token = ?, "
                         "ua_login_attempts = 5, ua_retry_after = '', ua_ol_login_at = ?, "
                         "ua_updated_by = 'System', ua_updated_at = ? WHERE ua_id = ?"),
                     { accessToken, storedRefresh, now, now, id });
            return;
        }
        exec(
            QStringLiteral(
                "INSERT INTO user_auth (ua_user_role, ua_user_name, ua_user_pass, ua_counter_name, "
                "ua_access_token, ua_refresh_token, ua_token_exp_at, ua_city_code, ua_city_name, "
                "ua_login_attempts, ua_retry_after, ua_ol_login_at, ua_ol_logout_at, "
                "ua_off_login_at, "
                "ua_off_logout_at, ua_ol_last_success_at, ua_ol_last_failed_at, "
                "ua_force_logout_at, "
                "ua_force_logout, ua_ol_nunsuccess, ua_created_by, ua_created_at) "
                "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, 5, '', ?, '', '', '', '', '', '', 'N', '', "
                "'System', ?)"),
            { userRole, userName, digest, counterId, accessToken, storedRefresh, tokenExp, cityCode,
              cityName, now, now });
    });
    BaseServices().insertLogs(
        QString(),
        updated ? QStringLiteral("Updated User Data") : QStringLiteral("Inserted User Data"),
        QStringLiteral("DATABASE"),
        updated ? QStringLiteral("User Data Update") : QStringLiteral("User Data Insert"),
        QStringLiteral("User"), QString());
    return digest;
}

std::optional<UserCredential> DatabaseService::getUserData(const QString &userName,
                                                           const QString &digest)
{
    return logAndPassOn(
        { QStringLiteral("Fetch user data with username and password"), QStringLiteral("User") },
        [&] {
            return credentialOf(readFirst<UserCredential>(
                query(QStringLiteral(
                          "SELECT %1 FROM user_auth WHERE ua_user_name = ? AND ua_user_pass = ? "
                          "ORDER BY ua_id")
                          .arg(QLatin1String(kCredentialColumns)),
                      { userName, digest })));
        },
        kSuccess);
}

std::optional<UserCredential> DatabaseService::getUserDataWithUserName(const QString &userName)
{
    return logAndPassOn(
        { QStringLiteral("Fetch user data with username"), QStringLiteral("User") },
        [&] { return getUserName(userName); }, kSuccess);
}

std::optional<UserCredential> DatabaseService::getUserName(const QString &userName)
{
    return credentialOf(readFirst<UserCredential>(
        query(QStringLiteral("SELECT %1 FROM user_auth WHERE ua_user_name = ? ORDER BY ua_id")
                  .arg(QLatin1String(kCredentialColumns)),
              { userName })));
}
