// Stored accounts, the sign-in journal, the reconciliation query and the master-data store.

#include "models/master_data_model.h"
#include "services/databaseServices.h"
#include "support/runTask.h"
#include "support/testEnv.h"
#include "testing/storeRows.h"

#include <QTimer>
#include <set>

namespace {

// Works on an initialised store through the shared DatabaseService and checks the result with
// RawDb, over a separate read-only connection that sees committed rows only. Time comes from the
// fake clock, which starts at 2024-05-01 13:45:12.123 and moves only when a test advances it, so
// the expected timestamps are exact.
class Accounts : public InitializedStoreTest
{
protected:
    void addAccount(const QString &name, const QString &counter = "C1")
    {
        // Written straight into the table, past insertUserData, so no journal line arises and the
        // tests below can count journal rows from zero. The account starts with 5 attempts, an
        // empty lock time and no forced sign-out.
        db().exec("INSERT INTO user_auth (ua_user_name, ua_counter_name, ua_login_attempts, "
                  "ua_retry_after, "
                  "ua_force_logout) VALUES (?, ?, 5, '', 'N')",
                  { name, counter });
    }
    std::vector<RawDb::Row> logRows() const
    {
        // The columns set the indexes the tests use: row[1] is the operation and row[3] the
        // message. Ordering by al_id gives the lines in the order they were written.
        return RawDb(dbFile()).query(
            "SELECT al_module, al_op, al_type, al_msg, al_error FROM activity_log ORDER BY al_id");
    }
};

} // namespace

// A name spliced into the SQL text would break the statement at its quote or, with the third name,
// widen the WHERE clause to every row. The setup passes the names as bound values, and each call
// must then find the account under its literal name.
TEST_F(Accounts, QuotesInUserNamesAreJustText)
{
    for (const QString &name :
         { QString("o'brien"), QString("say \"hi\""), QString("x' OR '1'='1") }) {
        SCOPED_TRACE(name.toStdString());
        addAccount(name);
        db().exec("INSERT INTO monuments_dtls (md_mnmt_code, md_ua_user_name) VALUES ('1', ?)",
                  { name });
        EXPECT_EQ(db().getLoginAttempts(name), 5);
        db().updateLoginAttempts(name, 2);
        EXPECT_EQ(db().getLoginAttempts(name), 2);
        EXPECT_EQ(db().updateForceLogout(name, "Y", "2024-05-01 13:45:12.123"),
                  "Force logout successful");
        EXPECT_TRUE(db().isForceLogout(name));
        db().deleteUserData(name);
        // Counts over the whole tables work because each round deletes its own rows, so the next
        // name starts with both tables empty.
        EXPECT_EQ(RawDb(dbFile()).scalar("SELECT count(*) FROM user_auth").toInt(), 0);
        EXPECT_EQ(RawDb(dbFile()).scalar("SELECT count(*) FROM monuments_dtls").toInt(), 0);
    }
}

TEST_F(Accounts, UnknownUsersHaveNoAttemptsNoLockAndNoForcedSignOut)
{
    addAccount("known");
    EXPECT_EQ(db().getLoginAttempts("unknown"), 0);
    EXPECT_EQ(db().getRetryAfter("unknown"), std::nullopt);
    EXPECT_FALSE(db().isForceLogout("unknown"));
    EXPECT_FALSE(db().isForceLogout("known"));
    // A stored value that does not read as a number counts as no attempts.
    db().exec("UPDATE user_auth SET ua_login_attempts = 'many'");
    EXPECT_EQ(db().getLoginAttempts("known"), 0);
    // A NULL lock time reads as no value, the same as for an unknown user; a cleared one reads as
    // an empty string, as the next test shows.
    db().exec("UPDATE user_auth SET ua_retry_after = NULL");
    EXPECT_EQ(db().getRetryAfter("known"), std::nullopt);
}

TEST_F(Accounts, LockTimeIsFiveMinutesAheadAndClears)
{
    addAccount("op1");
    addAccount("op1", "C2"); // the same operator on another counter: both rows follow
    db().updateTryAfter("op1");
    EXPECT_EQ(db().getRetryAfter("op1"), QString("2024-05-01T13:50:12.123"));
    EXPECT_EQ(
        RawDb(dbFile())
            .scalar("SELECT count(*) FROM user_auth WHERE ua_retry_after LIKE '2024-05-01T13:50%'")
            .toInt(),
        2);
    db().clearRetryAfter("op1");
    EXPECT_EQ(db().getRetryAfter("op1"), QString(""));

    const auto logs = logRows();
    // One line per call, though each call changed two rows; reading the lock time writes none.
    ASSERT_EQ(logs.size(), 2u);
    EXPECT_EQ(logs[0], (RawDb::Row { "DATABASE", "Update try after", "Login", "Success", "" }));
    EXPECT_EQ(logs[1], (RawDb::Row { "DATABASE", "Clear try after", "Login", "Success", "" }));
}

// A sign-out takes the newest row in audit_log and ignores the name it is given: "someone" signs
// out at 13:47:12.123, and op2's row of 13:46:12.123 gets the stamp while op1's stays NULL. With
// no row to stamp, the call inserts nothing.
TEST_F(Accounts, SignOutStampsOnlyTheLatestSignIn)
{
    db().insertAuditLog(false, "Offline", "op1"); // nothing to stamp
    EXPECT_EQ(RawDb(dbFile()).scalar("SELECT count(*) FROM audit_log").toInt(), 0);

    db().insertAuditLog(true, "Online", "op1");
    m_clock.advanceSecs(60);
    db().insertAuditLog(true, "Offline", "op2");
    m_clock.advanceSecs(60);
    db().insertAuditLog(false, "Offline", "someone");
    const auto rows = RawDb(dbFile()).query(
        "SELECT adl_who, adl_login_at, adl_logout_at, adl_mode, adl_create_date "
        "FROM audit_log ORDER BY adl_id");
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(
        rows[0],
        (RawDb::Row { "op1", "2024-05-01 13:45:12.123", QVariant(), "Online", "2024-05-01" }));
    EXPECT_EQ(rows[1],
              (RawDb::Row { "op2", "2024-05-01 13:46:12.123", "2024-05-01 13:47:12.123", "Offline",
                            "2024-05-01" }));

    // A dropped journal comes back with the next sign-in.
    db().exec("DROP TABLE audit_log");
    db().insertAuditLog(true, "Online", "op1");
    EXPECT_EQ(RawDb(dbFile()).scalar("SELECT count(*) FROM audit_log").toInt(), 1);
}

TEST_F(Accounts, DeletingAUserTakesItsMonumentsAndFeesOnly)
{
    addAccount("op1");
    addAccount("op2");
    db().insertMonumentData("1204", "Fort", "A", "op1");
    db().insertMonumentData("1204", "Fort", "A", "op2");
    // The two fees have to be for different monuments: fees are not kept per operator, so a second
    // one for 1204 and Indian would overwrite the first and restamp it as op2's. Monument rows are
    // kept per operator, so both may use 1204.
    db().insertFeesData(40, 20, "1204", "Indian", 101, 0.0, 0.0, 5.0, 0.0, "op1");
    db().insertFeesData(600, 300, "1205", "Foreigner", 102, 0.0, 0.0, 5.0, 0.0, "op2");
    db().deleteUserData("op1");
    RawDb raw(dbFile());
    EXPECT_EQ(raw.query("SELECT ua_user_name FROM user_auth"),
              (std::vector<RawDb::Row> { { "op2" } }));
    EXPECT_EQ(raw.query("SELECT md_ua_user_name FROM monuments_dtls"),
              (std::vector<RawDb::Row> { { "op2" } }));
    EXPECT_EQ(raw.query("SELECT fm_ua_user_name FROM fees_mstr"),
              (std::vector<RawDb::Row> { { "op2" } }));
    EXPECT_EQ(logRows().back(),
              (RawDb::Row { "DATABASE", "deleteUserData", "Reset Password", "Success", "" }));
}

TEST_F(Accounts, ReconciliationCountsTodaysPrintedOrdersOfTheOperator)
{
    auto order = [&](const QString &user, const QString &day, const QString &nationality,
                     int adults, int children, double amount, const QString &status) {
        store_rows::addOrder({ .userId = user,
                               .bookedDate = day,
                               .nationality = nationality,
                               .adultCount = adults,
                               .childCount = children,
                               .amount = amount,
                               .status = status });
    };
    // The first three orders count. Each of the other four misses on one point, being cancelled,
    // only QRGENERATED, a day early or op2's, and its 999.0 would show in the sum at once.
    order("op1", "2024-05-01", "Indian", 2, 1, 100.0, "PRINTED");
    order("op1", "2024-05-01", "Indian", 1, 0, 40.5, "PRINTED");
    order("op1", "2024-05-01", "SAARC", 1, 1, 70.0, "PRINTED");
    order("op1", "2024-05-01", "Indian", 5, 0, 999.0, "CANCELLED");
    order("op1", "2024-05-01", "Indian", 5, 0, 999.0, "QRGENERATED");
    order("op1", "2024-04-30", "Indian", 5, 0, 999.0, "PRINTED");
    order("op2", "2024-05-01", "Indian", 5, 0, 999.0, "PRINTED");

    const QList<LogoutUserReport> rows = db().getLogoutData("2024-05-01", "op1");
    ASSERT_EQ(rows.size(), 2);
    const LogoutUserReport indian = rows[0].nationality == "Indian" ? rows[0] : rows[1];
    EXPECT_EQ(indian.count, 3 + 1); // adults and children
    EXPECT_DOUBLE_EQ(indian.amount, 140.5);
    // The day asked for decides, not the clock, which still stands at 2024-05-01; an empty result
    // is still journalled as Success.
    EXPECT_TRUE(db().getForceLogoutData("2024-05-02", "op1").isEmpty());

    const auto logs = logRows();
    EXPECT_EQ(logs[0],
              (RawDb::Row { "DATABASE", "Fetch Logout Summary.", "Logout", "Success", "" }));
    EXPECT_EQ(
        logs[1],
        (RawDb::Row { "DATABASE", "Fetch Force Logout Summary.", "Force Logout", "Success", "" }));
}

// The two tables treat a repeat differently. A monument repeated for the same user keeps its name
// and type but gets a new time; a fee repeated for the same monument and nationality takes the new
// amounts and the new user's name, whoever stored it first.
TEST_F(Accounts, MonumentsKeepTheirNameAndFeesAreSharedByTheCounter)
{
    db().insertMonumentData("1204", "Old Fort", "A", "op1");
    m_clock.advanceSecs(3600);
    db().insertMonumentData("1204", "New Name", "B", "op1");
    db().insertFeesData(40, 20, "1204", "Indian", 101, 1.5, 2.0, 5.0, 0.25, "op1");
    db().insertFeesData(50, 25, "1204", "Indian", 101, 1.5, 2.0, 5.0, 0.25, "op2");

    RawDb raw(dbFile());
    // md_created_at moves with the second insert, to 13:45:12.123 plus 3600 seconds, despite its
    // name.
    EXPECT_EQ(raw.query("SELECT md_mnmt_name, md_mnmt_code, md_mnmt_type, md_created_by, "
                        "md_created_at FROM monuments_dtls"),
              (std::vector<RawDb::Row> {
                  { "Old Fort", "1204", "A", "System", "2024-05-01 14:45:12.123" } }));
    // One row is left of the two inserts, with op2's amounts; fm_updated_by stays NULL even after
    // the update.
    EXPECT_EQ(
        raw.query(
            "SELECT fm_adult_amount, fm_child_amount, fm_mnmt_code, fm_ac_chrgs, fm_lda_chrgs, "
            "fm_museum_chrgs, fm_spl_chrgs, fm_ua_user_name, fm_updated_by FROM fees_mstr"),
        (std::vector<RawDb::Row> {
            { 50LL, 25LL, "1204", 1.5, 2.0, 5.0, 0.25, "op2", QVariant() } }));

    std::vector<QString> ops;
    for (const auto &row : logRows())
        ops.push_back(row[1].toString());
    EXPECT_EQ(ops,
              (std::vector<QString> { "Insert Monuments details", "Update Monuments details",
                                      "Insert Fees Data", "Update Fees Data" }));

    // Goes by monument code alone, so it also removes a fee stamped by another operator.
    db().deleteFeesData("1204");
    EXPECT_EQ(raw.scalar("SELECT count(*) FROM fees_mstr").toInt(), 0);

    // Dropped tables come back with the next insert.
    db().exec("DROP TABLE fees_mstr");
    db().exec("DROP TABLE monuments_dtls");
    db().insertMonumentData("1", "A", "", "op1");
    db().insertFeesData(1, 1, "1", "Indian", 101, 0, 0, 0, 0, "op1");
    EXPECT_EQ(raw.scalar("SELECT count(*) FROM fees_mstr").toInt(), 1);
}

// Stores the same reply twice from the same starting rows, first row by row and then with
// storeMasterData, and demands identical tables and journal. The fake clock stands still in
// between, so even the timestamps must agree.
TEST_F(Accounts, AStagedMasterDataReplyStoresWhatRowByRowStoresAndLetsASaleInBetween)
{
    auto fee = [](const QString &nationality, qint64 adult, double spl) {
        NtnlAmount a;
        a.nationality = nationality;
        a.nationalityCode = nationality == "Indian" ? 101 : 102;
        a.adultAmount = adult;
        // Whole-number division: the adult fee of 45 gives a child fee of 22.
        a.childAmount = adult / 2;
        a.additionalCharge = 1.5;
        a.ldaCharge = 2.0;
        a.museumCharge = 5.0;
        a.splCharge = spl;
        return a;
    };
    auto monument = [](qint64 code, const QString &name, const QList<NtnlAmount> &fees) {
        NtnlData m;
        m.monumentCd = code;
        m.monumentName = name;
        m.type = "MONUMENT";
        m.ntnlAmt = fees;
        return m;
    };
    // Known before: 1204 for op1, its Indian fee (stamped by op2). In the reply: 1204 again, 1205
    // new and mentioned twice (its name from the first mention, its Indian fee from the last), a
    // fee new to the counter, and many more monuments so that it is staged in several slices.
    QList<NtnlData> reply
        = { monument(1204, "Renamed Fort", { fee("Indian", 45, 0.5), fee("SAARC", 30, 0.0) }),
            monument(1205, "Tomb", { fee("Indian", 60, 0.0) }),
            monument(1205, "Tomb Again", { fee("Indian", 70, 0.25) }) };
    for (int i = 0; i < 800; ++i)
        reply.append(monument(3000 + i, QString("M%1").arg(i),
                              { fee("Indian", i, 0.0), fee("Foreigner", 2 * i, 0.0) }));
    auto before = [] {
        for (const char *table : { "monuments_dtls", "fees_mstr", "activity_log" })
            db().exec(QString("DELETE FROM %1").arg(table));
        db().insertMonumentData("1204", "Old Fort", "A", "op1");
        db().insertFeesData(40, 20, "1204", "Indian", 101, 1.5, 2.0, 5.0, 0.25, "op2");
        // The two inserts above write journal lines of their own, which must not count as the
        // reply's.
        db().exec("DELETE FROM activity_log");
    };
    // The row ids are used for sorting but not compared, since they may differ between the runs,
    // while the order of the rows must not. typeof() tells an amount stored as an integer from one
    // stored as a real, which might compare equal as QVariants.
    auto stored = [this] {
        RawDb raw(dbFile());
        std::vector<RawDb::Row> rows = raw.query("SELECT md_mnmt_name, md_mnmt_code, md_mnmt_type, "
                                                 "md_created_by, md_created_at, md_ua_user_name "
                                                 "FROM monuments_dtls ORDER BY md_id");
        for (const auto &table :
             { raw.query(
                   "SELECT fm_nationality, fm_nationality_code, fm_child_amount, fm_adult_amount, "
                   "fm_lda_chrgs, fm_museum_chrgs, fm_ac_chrgs, fm_spl_chrgs, fm_created_by, "
                   "fm_created_at, fm_mnmt_code, fm_ua_user_name, typeof(fm_adult_amount), "
                   "typeof(fm_spl_chrgs) FROM fees_mstr ORDER BY fm_id"),
               raw.query(
                   "SELECT al_system, al_module, al_type, al_when, al_who, al_op, al_class, "
                   "al_instance, al_error, al_msg, al_date FROM activity_log ORDER BY al_id") })
            rows.insert(rows.end(), table.begin(), table.end());
        return rows;
    };

    before();
    {
        DatabaseService::Transaction whole(db());
        for (const NtnlData &m : reply) {
            db().insertMonumentData(QString::number(m.monumentCd), m.monumentName, m.type, "op1");
            for (const NtnlAmount &f : m.ntnlAmt)
                db().insertFeesData(f.adultAmount, f.childAmount, QString::number(m.monumentCd),
                                    f.nationality, f.nationalityCode, f.additionalCharge,
                                    f.ldaCharge, f.museumCharge, f.splCharge, "op1");
        }
        // stored() reads over another connection, so the rows have to be committed before it
        // looks.
        whole.commit();
    }
    const std::vector<RawDb::Row> rowByRow = stored();

    before();
    // A sale's transaction on a turn of the event loop while the reply is staged.
    bool saleWritten = false;
    // A zero timer fires only when the event loop runs. runTask enters the loop only while the
    // task is unfinished, so a store that never gave way would leave saleWritten false. The sale
    // writes no journal line, which would upset the comparison.
    QTimer::singleShot(0, [&saleWritten] {
        DatabaseService::Transaction sale(db());
        store_rows::addOrder({ .orderNo = "O1", .userId = "op1", .status = "PRINTED" });
        sale.commit();
        saleWritten = true;
    });
    test_support::runTask(db().storeMasterData(reply, "op1"));
    EXPECT_TRUE(saleWritten) << "the event loop ran while the reply was staged";
    EXPECT_EQ(RawDb(dbFile()).scalar("SELECT count(*) FROM order_mstr").toInt(), 1);
    const std::vector<RawDb::Row> staged = stored();
    ASSERT_EQ(staged.size(), rowByRow.size());
    for (size_t i = 0; i < staged.size(); ++i)
        ASSERT_EQ(staged[i], rowByRow[i]) << "row " << i;
}

TEST_F(Accounts, AReplyOfTenThousandMonumentsIsStoredWholeWithTheWindowServedThroughout)
{
    QList<NtnlData> reply;
    for (int i = 0; i < 10000; ++i) {
        NtnlData m;
        m.monumentCd = 10000 + i;
        m.monumentName = QString("Monument %1").arg(i);
        m.type = "MONUMENT";
        for (const char *nationality : { "Indian", "SAARC", "BIMSTEC", "Foreigner" }) {
            NtnlAmount a;
            a.nationality = nationality;
            a.adultAmount = 40 + i % 7;
            m.ntnlAmt.append(a);
        }
        reply.append(m);
    }
    // Turns of the event loop while it is stored: a timer that fires on every one.
    int turns = 0;
    // An interval of 0 makes the timer due on every pass of the loop, so turns counts the passes
    // the store let through.
    QTimer tick;
    QObject::connect(&tick, &QTimer::timeout, [&turns] { ++turns; });
    tick.start(0);
    test_support::runTask(db().storeMasterData(reply, "op1"));
    tick.stop();
    // 10000 / 250 = 40 slices with 39 gaps between them; fewer turns would mean larger slices or a
    // blocked window.
    EXPECT_GE(turns, 10000 / 250 - 1)
        << "the reply was staged in slices with the loop served between them";
    RawDb raw(dbFile());
    EXPECT_EQ(raw.scalar("SELECT count(*) FROM monuments_dtls").toInt(), 10000);
    EXPECT_EQ(raw.scalar("SELECT count(*) FROM fees_mstr").toInt(), 40000);
    // One line for each monument and each fee: 10000 + 40000.
    EXPECT_EQ(raw.scalar("SELECT count(*) FROM activity_log WHERE al_msg = 'Success' AND al_module "
                         "= 'DATABASE'")
                  .toInt(),
              50000);
    // Code 19999 is the last monument, i = 9999, and 9999 % 7 is 3, so the fee is 43.
    EXPECT_EQ(raw.scalar("SELECT fm_adult_amount FROM fees_mstr WHERE fm_mnmt_code = '19999' AND "
                         "fm_nationality = 'SAARC'")
                  .toInt(),
              40 + 9999 % 7);
}

// Follows one operator through sign-ins that insert a row and one that refreshes it. A row belongs
// to a user, counter and password together, and the digest insertUserData returns is what
// getUserData needs to find it.
TEST_F(Accounts, OnlineSignInsStoreOneRowPerCounterWithDigestAndEncryptedTokens)
{
    const QString digest = db().insertUserData("12", "Agra", "C1", "refresh-1", "token-1",
                                               1714550400, "op1", "s3cret!", "OPERATOR");
    RawDb raw(dbFile());
    const auto row = raw.query(
        "SELECT ua_user_pass, ua_access_token, ua_refresh_token, ua_token_exp_at, ua_city_code, "
        "ua_force_logout, ua_login_attempts, ua_ol_nunsuccess, ua_created_by FROM user_auth");
    ASSERT_EQ(row.size(), 1u);
    EXPECT_EQ(row[0][0], digest);
    EXPECT_TRUE(digest.startsWith("$argon2id$")) << digest.toStdString();
    EXPECT_FALSE(digest.contains("s3cret!"));
    EXPECT_NE(row[0][1], "token-1");
    EXPECT_NE(row[0][2], "refresh-1");
    EXPECT_EQ(row[0][3], 1714550400LL);
    EXPECT_EQ((RawDb::Row { row[0][4], row[0][5], row[0][6], row[0][7], row[0][8] }),
              (RawDb::Row { "12", "N", 5LL, "", "System" }));

    // The session check reads the account back with its token in the clear.
    const auto account = db().getUserData("op1", digest);
    ASSERT_TRUE(account);
    EXPECT_EQ(account->accessToken, "token-1");
    EXPECT_EQ(account->counterName, "C1");
    EXPECT_FALSE(db().getUserData("op1", "other digest"));

    // Same password and counter: the row is refreshed, attempts and lock reset.
    db().updateLoginAttempts("op1", 1);
    // With the attempts at 1 and a lock set, the values 5 and "" read back below can only come
    // from the reset.
    db().updateTryAfter("op1");
    // The digest comes back unchanged for the same password, so a caller holding the first one can
    // still look the account up.
    EXPECT_EQ(db().insertUserData("12", "Agra", "C1", "refresh-2", "token-2", 1, "op1", "s3cret!",
                                  "OPERATOR"),
              digest);
    EXPECT_EQ(raw.scalar("SELECT count(*) FROM user_auth").toInt(), 1);
    EXPECT_EQ(db().getLoginAttempts("op1"), 5);
    EXPECT_EQ(db().getRetryAfter("op1"), QString(""));
    EXPECT_EQ(db().getUserDataWithUserName("op1")->accessToken, "token-2");
    EXPECT_EQ(raw.scalar("SELECT ua_token_exp_at FROM user_auth").toLongLong(),
              1714550400LL); // kept

    // Another counter, or a changed password, gives a row of its own.
    db().insertUserData("12", "Agra", "C2", "r", "t", 1, "op1", "s3cret!", "OPERATOR");
    db().insertUserData("12", "Agra", "C1", "r", "t", 1, "op1", "changed", "OPERATOR");
    // Three rows in the end: C1 and C2 with the first password, and C1 with the changed one, which
    // is added beside the old row, not in its place.
    EXPECT_EQ(raw.scalar("SELECT count(*) FROM user_auth").toInt(), 3);

    std::vector<QString> ops;
    // updateTryAfter journals too, so only operations starting with "User Data" are picked out.
    for (const auto &log : logRows())
        if (log[1].toString().startsWith("User Data"))
            ops.push_back(log[1].toString() + "/" + log[3].toString());
    EXPECT_EQ(ops,
              (std::vector<QString> {
                  "User Data Insert/Inserted User Data", "User Data Update/Updated User Data",
                  "User Data Insert/Inserted User Data", "User Data Insert/Inserted User Data" }));
}
