// Sign-in against the reference ticketing service over HTTPS, and offline against the stored
// account.

#include "services/common_service_dio.h"
#include "services/databaseServices.h"
#include "services/deviceLocation.h"
#include "services/settings.h"
#include "services/signInService.h"
#include "support/runTask.h"
#include "support/serviceBackedTest.h"
#include "support/testEnv.h"
#include "testing/unsignedJwt.h"

#include <QDateTime>

namespace {

const QString kOffline = "No Internet Connection";
const QString kOnline = "Connected to Ethernet";

class SignIn : public ServiceBackedTest
{
protected:
    static void SetUpTestSuite()
    {
        const bool started = startService({ { "operator01", "Secret@123" },
                                            { "newbie", "Secret@123" },
                                            { "lonely", "Secret@123" } },
                                          [](wire::Json &data) {
                                              for (wire::Json &account : data["accounts"]) {
                                                  if (account["userName"] == "newbie")
                                                      account["firstLogin"] = true;
                                                  if (account["userName"] == "lonely")
                                                      account["monuments"] = wire::Json::array();
                                              }
                                          });
        ASSERT_TRUE(started) << s_service->error().toStdString();
    }

    void SetUp() override { ServiceBackedTest::SetUp(); }
    void TearDown() override { ServiceBackedTest::TearDown(); }

    SignInOutcome login(const QString &user, const QString &password,
                        const QString &connection = kOnline)
    {
        return test_support::runTask(SignInService::_login(user, password, connection));
    }
    int count(const QString &sql) const { return RawDb(dbFile()).scalar(sql).toInt(); }
};

} // namespace

TEST_F(SignIn, FirstSignInIsOnlineAndStoresTheAccountThenOfflineWorks)
{
    const SignInOutcome online = login("operator01", "Secret@123");
    ASSERT_EQ(online.next, SignInOutcome::Next::Home) << online.message.toStdString();
    EXPECT_TRUE(online.online);
    EXPECT_EQ(online.session.userName, "operator01");
    EXPECT_EQ(online.session.counterName, "CNT01");
    EXPECT_EQ(online.session.cityCode, "101");
    EXPECT_EQ(online.session.cityName, "Agra");
    EXPECT_TRUE(online.session.passwordDigest.startsWith("$argon2id$"));
    EXPECT_FALSE(CommonServices::token.isEmpty());

    EXPECT_EQ(count("SELECT count(*) FROM user_auth"), 1);
    EXPECT_EQ(count("SELECT count(*) FROM monuments_dtls WHERE md_mnmt_code = '1204' AND "
                    "md_ua_user_name = 'operator01'"),
              1);
    EXPECT_EQ(count("SELECT count(*) FROM fees_mstr WHERE fm_mnmt_code = '1204'"), 4);
    EXPECT_EQ(count("SELECT count(*) FROM audit_log WHERE adl_mode = 'Online'"), 1);
    // The logged exchange holds neither the password nor the token.
    const QString logged = RawDb(dbFile())
                               .scalar("SELECT al_msg FROM activity_log WHERE al_module = 'Login'")
                               .toString();
    EXPECT_TRUE(logged.contains("\"token\":\"*****\"")) << logged.toStdString();
    EXPECT_FALSE(logged.contains(CommonServices::token));

    // Later, without a network, the stored account signs in.
    CommonServices::token.clear();
    const SignInOutcome offline = login("operator01", "Secret@123", kOffline);
    ASSERT_EQ(offline.next, SignInOutcome::Next::Home) << offline.message.toStdString();
    EXPECT_FALSE(offline.online);
    EXPECT_EQ(offline.session.passwordDigest, online.session.passwordDigest);
    EXPECT_FALSE(CommonServices::token.isEmpty());
    EXPECT_EQ(count("SELECT count(*) FROM audit_log WHERE adl_mode = 'Offline'"), 1);

    // A name typed with a trailing blank is somebody else.
    EXPECT_EQ(login("operator01 ", "Secret@123", kOffline).message,
              "Internet connection required to login.");
}

TEST_F(SignIn, WrongPasswordsCountDownThenLockForFiveMinutes)
{
    ASSERT_EQ(login("operator01", "Secret@123").next, SignInOutcome::Next::Home);
    for (int left = 4; left >= 0; --left)
        EXPECT_EQ(login("operator01", "wrong", kOffline).message,
                  QString("Invalid Username And Password! Only %1 attempts left now.").arg(left));
    EXPECT_EQ(login("operator01", "Secret@123", kOffline).message,
              "Account locked. Please try after 5 minutes.");
    m_clock.advanceSecs(299);
    EXPECT_EQ(login("operator01", "Secret@123", kOffline).message,
              "Account locked. Please try after 5 minutes.");
    m_clock.advanceSecs(2);
    const SignInOutcome after = login("operator01", "Secret@123", kOffline);
    EXPECT_EQ(after.next, SignInOutcome::Next::Home) << after.message.toStdString();
    EXPECT_EQ(DatabaseService::instance().getLoginAttempts("operator01"), 5);
}

TEST_F(SignIn, OfflineRefusals)
{
    // Never signed in here.
    EXPECT_EQ(login("operator01", "Secret@123", kOffline).message,
              "Internet connection required to login.");
    EXPECT_EQ(count("SELECT count(*) FROM user_auth"), 0);

    ASSERT_EQ(login("operator01", "Secret@123").next, SignInOutcome::Next::Home);
    // Forced sign-out: online only.
    DatabaseService::instance().updateForceLogout("operator01", "Y", "");
    EXPECT_EQ(login("operator01", "Secret@123", kOffline).message,
              "User session expired. Internet connection required to login.");
    DatabaseService::instance().updateForceLogout("operator01", "N", "");
    // An expired token: online only. The service dates its tokens by the real clock, so the test's
    // clock is set past the token's end from the real time now (a slow run is long past SetUp).
    m_clock.setMicros((QDateTime::currentMSecsSinceEpoch() + 3601 * 1000LL) * 1000);
    EXPECT_EQ(login("operator01", "Secret@123", kOffline).message,
              "User session expired. Internet connection required to login.");
}

TEST_F(SignIn, ServiceAnswersThatStoreNothing)
{
    // Refused by the service: its message, no counter touched.
    EXPECT_EQ(login("operator01", "not it").message, "Invalid username or password");
    EXPECT_EQ(count("SELECT count(*) FROM user_auth"), 0);

    // A password to change: to the password reset, nothing stored, and what the counter held of
    // the account before (the password's digest, its token) gone at once.
    // (its token run out: the sign-in asks the service)
    DatabaseService::instance().insertUserData("101", "Agra", "CNT01", "refresh",
                                               unsignedJwt(1, "newbie"), 0, "newbie", "Secret@123",
                                               "OPERATOR");
    ASSERT_EQ(count("SELECT count(*) FROM user_auth WHERE ua_user_name = 'newbie'"), 1);
    const SignInOutcome first = login("newbie", "Secret@123");
    EXPECT_EQ(first.next, SignInOutcome::Next::ResetPassword) << first.message.toStdString();
    EXPECT_EQ(first.resetUserName, "newbie");
    EXPECT_EQ(count("SELECT count(*) FROM user_auth"), 0);

    // No monument assigned.
    EXPECT_EQ(login("lonely", "Secret@123").message, "No monument assign.");
    EXPECT_EQ(count("SELECT count(*) FROM activity_log WHERE al_error = 'No monument assign for "
                    "this user.' "
                    "AND al_op = 'Online Login' AND al_who = 'lonely'"),
              1);

    // No usable answer.
    ASSERT_TRUE(s_service->setFault("auth/login", "plain-text"));
    EXPECT_EQ(login("operator01", "Secret@123").message, "Invalid credentials.");
    ASSERT_TRUE(s_service->setFault("auth/login", std::nullopt));
}

// A sign-in whose call got no answer says so, instead of leaving the operator with nothing; the
// activity log keeps what went wrong.
TEST_F(SignIn, NoAnswerFromTheServiceShowsLoginFailed)
{
    struct Case
    {
        const char *what;
        std::optional<std::string> fault;
        bool untrusted; // the service's certificate is not trusted
        QString logged;
    };
    const Settings trusted = Settings::current();
    for (const Case &c :
         { Case { "connection dropped", "drop", false, "Connection failed" },
           Case { "no answer in time", "delay:4000", false, "Connection timed out" },
           Case { "TLS refused", std::nullopt, true, "Connection failed" } }) {
        SCOPED_TRACE(c.what);
        Settings s = trusted;
        s.networkTimeoutSeconds = 1;
        if (c.untrusted)
            s.caFile.clear();
        Settings::install(s);
        ASSERT_TRUE(s_service->setFault("auth/login", c.fault));
        const SignInOutcome outcome = login("operator01", "Secret@123");
        ASSERT_TRUE(s_service->setFault("auth/login", std::nullopt));
        Settings::install(trusted);
        EXPECT_EQ(outcome.message, "Login failed. Please try again.");
        EXPECT_EQ(outcome.next, SignInOutcome::Next::Stay);
        EXPECT_EQ(count("SELECT count(*) FROM activity_log WHERE al_module = 'Login' AND al_op = "
                        "'Online Login' "
                        "AND al_type = 'Login API' AND al_error LIKE '"
                        + c.logged + "%'"),
                  1);
        RawDb(dbFile(), false).exec("DELETE FROM activity_log");
    }
}

TEST_F(SignIn, AMasterDataReplyThatCannotBeStoredWholeChangesNoFee)
{
    ASSERT_EQ(login("operator01", "Secret@123").next, SignInOutcome::Next::Home);
    DatabaseService &db = DatabaseService::instance();
    // Marks on what the first download stored; the next download renews every row it stores.
    db.exec("UPDATE fees_mstr SET fm_adult_amount = 1");
    db.exec("DELETE FROM monuments_dtls");
    const int logs = count("SELECT count(*) FROM activity_log");
    // The last fee row of the reply cannot be written.
    db.exec("CREATE TRIGGER refuse_last_fee BEFORE UPDATE ON fees_mstr WHEN NEW.fm_nationality = "
            "'BIMSTEC' "
            "BEGIN SELECT RAISE(ABORT, 'fee row refused'); END");
    db.updateForceLogout("operator01", "Y", ""); // the next sign-in goes online

    const SignInOutcome outcome = login("operator01", "Secret@123");
    EXPECT_EQ(outcome.next, SignInOutcome::Next::Home); // the sign-in goes on

    EXPECT_EQ(count("SELECT count(*) FROM fees_mstr"), 4);
    EXPECT_EQ(count("SELECT count(*) FROM fees_mstr WHERE fm_adult_amount = 1"), 4);
    EXPECT_EQ(count("SELECT count(*) FROM monuments_dtls"), 0);
    // Only the failure is on record, not the success rows of the work undone.
    EXPECT_EQ(count("SELECT count(*) FROM activity_log WHERE al_op IN ('Update Fees Data', 'Insert "
                    "Monuments details') "
                    "AND al_msg = 'Success' AND rowid > "
                    + QString::number(logs)),
              0);
    EXPECT_EQ(count("SELECT count(*) FROM activity_log WHERE al_module = 'DATABASE' AND al_op = "
                    "'Insert Fees Data' "
                    "AND al_error LIKE '%fee row refused%'"),
              1);
    EXPECT_EQ(count("SELECT count(*) FROM activity_log WHERE al_module = 'MasterData' AND al_who = "
                    "'operator01' "
                    "AND al_op = 'Master Data API calling and storing in database.' AND al_error "
                    "LIKE '%fee row refused%'"),
              1);

    // Once the fault is gone the next download stores the reply whole.
    db.exec("DROP TRIGGER refuse_last_fee");
    db.updateForceLogout("operator01", "Y", "");
    ASSERT_EQ(login("operator01", "Secret@123").next, SignInOutcome::Next::Home);
    EXPECT_EQ(count("SELECT count(*) FROM fees_mstr WHERE fm_adult_amount = 1"), 0);
    EXPECT_EQ(count("SELECT count(*) FROM monuments_dtls"), 1);
}
