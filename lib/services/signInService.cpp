/*
 * Signs a user in at the counter, from the stored account where that suffices and through the
 * service otherwise. _login checks the lock time, the password and the token, and hands over to
 * loginFromAPI when no account is stored or when the right password meets an expired token or a
 * forced logout. loginFromAPI stores what the service returns, so that a later sign-in can be done
 * offline. Both report through a SignInOutcome, and ordinary exceptions are logged and turned into
 * an outcome rather than passed on.
 */
#include "services/signInService.h"

#include "platform/clock.h"
#include "services/activityLog.h"
#include "services/common_service_dio.h"
#include "services/databaseServices.h"
#include "services/encrypt_decrypt.h"
#include "services/jwt.h"
#include "services/master_data_controller.h"
#include "services/passwordDigest.h"
#include "services/user_authentication_controller.h"
#include "services/worker.h"

namespace {

const QString kLocked = QStringLiteral("Account locked. Please try after 5 minutes.");

void logFailure(const QString &error, const QString &module, const QString &operation,
                const QString &type, const QString &who)
{
    activity_log::record(
        { .error = error, .module = module, .operation = operation, .type = type, .who = who });
}

// A stored lock time, or none when the text does not read as a date-time.
std::optional<QDateTime> lockTime(const QString &text)
{
    // The first 23 characters are the date-time with milliseconds, so of ".123456" only ".123" is
    // read. Text without a usable fraction is tried again by its first 19 characters. A zone
    // suffix is ignored and the result is local time, which suits the comparison with nowLocal.
    QDateTime t = QDateTime::fromString(text.left(23), QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz"));
    if (!t.isValid())
        t = QDateTime::fromString(text.left(19), QStringLiteral("yyyy-MM-ddTHH:mm:ss"));
    if (!t.isValid())
        return std::nullopt;
    return t;
}

} // namespace

QCoro::Task<SignInOutcome> SignInService::_login(QString userName, QString password,
                                                 QString connectionText)
{
    SignInOutcome outcome;
    DatabaseService &db = DatabaseService::instance();
    try {
        if (const std::optional<QString> retry = db.getRetryAfter(userName)) {
            // A lock time that cannot be read does not lock: the sign-in goes on with the attempts
            // that are stored.
            if (const std::optional<QDateTime> until = lockTime(*retry)) {
                if (*until > Clock::current().nowLocal()) {
                    outcome.message = kLocked;
                    co_return outcome;
                }
                // The count must be restored along with clearing the lock. A count left at 0 would
                // lead to the attempts == 0 branch below and lock the account again at once.
                db.updateLoginAttempts(userName, 5);
                db.clearRetryAfter(userName);
            }
        }

        // Looked up by name alone, so that a wrong password can still be counted against the
        // account.
        const std::optional<UserCredential> account = db.getUserDataWithUserName(userName);
        // The network state arrives as the text shown to the user, and being offline is recognised
        // by comparing it with that one text. Any other text, even an empty one, counts as online.
        const bool offline = connectionText == noConnectionText();
        if (!account) {
            if (offline) {
                outcome.message = QStringLiteral("Internet connection required to login.");
                co_return outcome;
            }
            QCoro::Task<SignInOutcome> online = loginFromAPI(userName, password);
            co_return co_await std::move(online);
        }

        const int attempts = db.getLoginAttempts(userName);
        if (attempts >= 1) {
            // The digest takes a noticeable time by design: the window goes on meanwhile.
            QCoro::Task<bool> verifying = worker::run([digest = account->password, password] {
                // Both texts are captured by value, so the work holds its own copies while this
                // coroutine is suspended.
                return verifyPasswordDigest(digest, password);
            });
            const bool verified = co_await std::move(verifying);
            if (verified) {
                const bool tokenValid
                    = !jwtIsExpired(account->accessToken, Clock::current().nowMicros() / 1000000);
                // The right password alone is not enough offline: an expired token or a forced
                // logout sends the user to the service, or ends with a message when there is no
                // connection.
                if (tokenValid && !db.isForceLogout(account->userName)) {
                    // Makes the stored token the one shared by the process, as loginFromAPI does
                    // with a fresh one.
                    CommonServices::token = account->accessToken;
                    db.updateLoginAttempts(userName, 5);
                    db.insertAuditLog(true, QStringLiteral("Offline"), account->userName);
                    outcome.next = SignInOutcome::Next::Home;
                    // The session takes over the stored digest, not the password typed;
                    // isSessionValid later finds the account by this digest and the user name.
                    outcome.session = { account->cityCode, account->cityName, account->userName,
                                        account->password, account->counterName };
                    outcome.online = false;
                    co_return outcome;
                }
                if (offline) {
                    outcome.message = QStringLiteral(
                        "User session expired. Internet connection required to login.");
                    co_return outcome;
                }
                QCoro::Task<SignInOutcome> online = loginFromAPI(userName, password);
                co_return co_await std::move(online);
            }
            // With 5 stored, a wrong password stores 4 and the message says 4. The fifth wrong one
            // in a row stores 0 but does not set the lock time yet.
            const int left = attempts - 1;
            db.updateLoginAttempts(userName, left);
            outcome.message
                = QStringLiteral("Invalid Username And Password! Only %1 attempts left now.")
                      .arg(left);
            co_return outcome;
        }
        // Reached by the try after the count has run out, the sixth when five wrong ones came
        // before it. The password is not checked here, so even the right one starts the lock.
        if (attempts == 0) {
            db.updateLoginAttempts(userName, 0);
            db.updateTryAfter(userName);
            outcome.message = kLocked;
        }
        co_return outcome;
    } catch (const std::exception &e) {
        logFailure(QString::fromUtf8(e.what()), QStringLiteral("Login"), QStringLiteral("Login"),
                   QStringLiteral("Info"), QString());
        // Starts afresh so that nothing filled in before the failure is reported with it.
        outcome = SignInOutcome {};
        outcome.message = QStringLiteral("Login failed. Please try again.");
        co_return outcome;
    }
}

// Sends the encrypted credentials and acts on the reply. The order matters: a required password
// change and a missing monument are dealt with before anything is stored for offline use. The
// parameters are values because they are read after suspensions.
QCoro::Task<SignInOutcome> SignInService::loginFromAPI(QString userName, QString password)
{
    SignInOutcome outcome;
    try {
        const QString encryptedUser = SecurityUtil::_encrypt(userName);
        const QString encryptedPassword = SecurityUtil::encryptPassword(password);
        LoginController controller;
        QCoro::Task<ServiceResult<LoginResponse>> call
            = controller.makeLogin(encryptedUser, encryptedPassword);
        const ServiceResult<LoginResponse> result = co_await std::move(call);
        if (const auto *refusal = std::get_if<ErrorResponseHandler>(&result)) {
            outcome.message = refusal->message;
            co_return outcome;
        }
        // Neither a refusal nor a model: the call gave no result.
        if (!std::holds_alternative<LoginResponse>(result)) {
            outcome.message = QStringLiteral("Invalid credentials.");
            co_return outcome;
        }
        const LoginResponse &reply = std::get<LoginResponse>(result);
        const UserCredentialsResponse &credentials = reply.data.userCredentials;
        // Set before the checks below, so it remains in place when the sign-in ends in a password
        // reset or without a monument.
        CommonServices::token = credentials.token;
        // The service returns the name encrypted, while the database is keyed by the plain one.
        // fetchMonumentAndStoreInDatabase is given the encrypted form and decrypts it itself.
        const QString plainUser = SecurityUtil::_decrypt(credentials.userName);

        if (credentials.firstLoginStatFlg == QLatin1String("Y")) {
            // The password must change: what this counter holds of the account goes now, so
            // that the next sign-in asks the service and stores the new password's digest, and
            // no stored digest of the old password signs in offline meanwhile (after a power
            // cut on the reset screen, say).
            DatabaseService::instance().deleteUserData(plainUser);
            outcome.next = SignInOutcome::Next::ResetPassword;
            outcome.resetUserName = plainUser;
            co_return outcome;
        }
        if (reply.data.monument.monuments.isEmpty()) {
            outcome.message = QStringLiteral("No monument assign.");
            logFailure(QStringLiteral("No monument assign for this user."), QStringLiteral("Login"),
                       QStringLiteral("Online Login"), QStringLiteral("Login API"), userName);
            co_return outcome;
        }

        DatabaseService &db = DatabaseService::instance();
        const QString cityCode = QString::number(reply.data.monument.cityCode);
        // The stored passwords are read here and only the comparison goes to the worker, with its
        // own copies. The finished check is then handed to insertUserData.
        const QList<StoredPassword> stored = db.storedPasswords(plainUser, credentials.counterId);
        QCoro::Task<PasswordCheck> checking
            = worker::run([stored, password] { return PasswordCheck::of(stored, password); });
        const PasswordCheck check = co_await std::move(checking);
        // The digest returned has to be the one put into the session, since isSessionValid looks
        // the account up by it.
        const QString digest = db.insertUserData(
            cityCode, reply.data.monument.cityName, credentials.counterId, credentials.refreshToken,
            credentials.token, credentials.tokenExp, plainUser, check, credentials.userRole);
        // The download cannot refuse the sign-in by its result: a text that comes back is only
        // shown as a toast.
        if (credentials.syncMasterFlg == QLatin1String("Y")) {
            QCoro::Task<std::optional<QString>> download = fetchMonumentAndStoreInDatabase(
                reply.data.monument.monuments, credentials.userName);
            outcome.toast = co_await std::move(download);
        }
        // Done once the account is stored. While the flag stands, _login turns down an offline
        // sign-in even if the token is still valid.
        db.updateForceLogout(plainUser, QStringLiteral("N"), QStringLiteral(""));
        db.insertAuditLog(true, QStringLiteral("Online"), plainUser);

        outcome.next = SignInOutcome::Next::Home;
        outcome.session
            = { cityCode, reply.data.monument.cityName, plainUser, digest, credentials.counterId };
        outcome.online = true;
        co_return outcome;
    } catch (const std::exception &e) {
        logFailure(QString::fromUtf8(e.what()), QStringLiteral("Login"),
                   QStringLiteral("Online Login"), QStringLiteral("Login API"), userName);
        // Other failures, such as a reply that cannot be read, are logged but set no message here.
        SignInOutcome failed;
        // A call that got no answer at all (refused, timed out, no TLS) must not end in silence.
        if (const auto *client = dynamic_cast<const ServiceClientError *>(&e);
            client && !client->hasResponse())
            failed.message = QStringLiteral("Login failed. Please try again.");
        co_return failed;
    }
}

QCoro::Task<std::optional<QString>>
SignInService::fetchMonumentAndStoreInDatabase(QList<SubMonuments> monuments,
                                               QString encryptedUserName)
{
    // Outside the try because the handler below names the user in its row. A failure to decrypt
    // therefore reaches the handler in loginFromAPI and ends the sign-in, unlike a failure of the
    // download or the storing.
    const QString userName = SecurityUtil::_decrypt(encryptedUserName);
    try {
        QList<qint64> codes;
        for (const SubMonuments &m : monuments)
            codes.append(m.code);
        MasterDataController controller;
        QCoro::Task<ServiceResult<MasterDataResponse>> call = controller.getMasterData(codes);
        const ServiceResult<MasterDataResponse> result = co_await std::move(call);
        // Only a refusal gives a text for the user. A call without a result, an exception and a
        // success all return nothing, and of these only the exception is logged here.
        if (std::holds_alternative<ErrorResponseHandler>(result))
            co_return QStringLiteral("Something went wrong!");
        if (!std::holds_alternative<MasterDataResponse>(result))
            co_return std::nullopt;
        QCoro::Task<void> storing = DatabaseService::instance().storeMasterData(
            std::get<MasterDataResponse>(result).data.ntnlData, userName);
        co_await std::move(storing);
    } catch (const std::exception &e) {
        // The exception stops here so that the sign-in goes on without the new master data.
        logFailure(QString::fromUtf8(e.what()), QStringLiteral("MasterData"),
                   QStringLiteral("Master Data API calling and storing in database."),
                   QStringLiteral("Master Data API"), userName);
    }
    co_return std::nullopt;
}

// Gives the text for the network state. For None it must be exactly noConnectionText(), because
// _login compares with it to decide whether the counter is offline.
QString SignInService::connectionTextOnOpening(NetworkState state)
{
    switch (state) {
    case NetworkState::Mobile:
        return QStringLiteral("Connected to Mobile Network");
    case NetworkState::WiFi:
        return QStringLiteral("Connected to Wi-Fi");
    case NetworkState::Ethernet:
        return QStringLiteral("Connected to Ethernet");
    case NetworkState::None:
        return noConnectionText();
    case NetworkState::Unknown:
    case NetworkState::Other:
        // Unknown and Other give an empty text, which _login treats as connected.
        break;
    }
    return QString();
}
