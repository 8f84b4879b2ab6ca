// The database file: schema, opening rules, the activity log and the logging conventions.

#include "models/activity_log_model.h"
#include "services/activityLog.h"
#include "services/databaseServices.h"
#include "support/testEnv.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <map>

namespace {

using Columns = std::vector<std::pair<QString, QString>>; // name, declared type

// The schema the counter's files have always had; written out here independently of the code.
const std::map<QString, Columns> &expectedSchema()
{
    static const std::map<QString, Columns> schema = {
        { "user_auth",
          { { "ua_id", "INTEGER" },
            { "ua_user_name", "TEXT" },
            { "ua_user_role", "TEXT" },
            { "ua_user_pass", "TEXT" },
            { "ua_counter_name", "TEXT" },
            { "ua_access_token", "TEXT" },
            { "ua_refresh_token", "TEXT" },
            { "ua_token_exp_at", "INTEGER" },
            { "ua_ol_login_at", "TEXT" },
            { "ua_ol_logout_at", "TEXT" },
            { "ua_off_login_at", "TEXT" },
            { "ua_off_logout_at", "TEXT" },
            { "ua_login_attempts", "INTEGER" },
            { "ua_retry_after", "TEXT" },
            { "ua_ol_last_success_at", "TEXT" },
            { "ua_ol_last_failed_at", "TEXT" },
            { "ua_ol_nunsuccess", "INTEGER" },
            { "ua_force_logout", "TEXT" },
            { "ua_force_logout_at", "TEXT" },
            { "ua_city_code", "TEXT" },
            { "ua_city_name", "TEXT" },
            { "ua_created_by", "TEXT" },
            { "ua_created_at", "TEXT" },
            { "ua_updated_by", "TEXT" },
            { "ua_updated_at", "TEXT" } } },
        { "activity_log",
          { { "al_id", "INTEGER" },
            { "al_system", "TEXT" },
            { "al_module", "TEXT" },
            { "al_type", "TEXT" },
            { "al_when", "TEXT" },
            { "al_who", "TEXT" },
            { "al_op", "TEXT" },
            { "al_class", "TEXT" },
            { "al_instance", "TEXT" },
            { "al_error", "TEXT" },
            { "al_msg", "TEXT" },
            { "al_date", "TEXT" } } },
        { "monuments_dtls",
          { { "md_id", "INTEGER" },
            { "md_mnmt_name", "TEXT" },
            { "md_mnmt_code", "TEXT" },
            { "md_mnmt_type", "TEXT" },
            { "md_created_by", "TEXT" },
            { "md_created_at", "TEXT" },
            { "md_ua_user_name", "TEXT" } } },
        { "fees_mstr",
          { { "fm_id", "INTEGER" },
            { "fm_nationality", "TEXT" },
            { "fm_nationality_code", "INTEGER" },
            { "fm_child_amount", "INTEGER" },
            { "fm_adult_amount", "INTEGER" },
            { "fm_lda_chrgs", "REAL" },
            { "fm_museum_chrgs", "REAL" },
            { "fm_ac_chrgs", "REAL" },
            { "fm_spl_chrgs", "REAL" },
            { "fm_created_by", "TEXT" },
            { "fm_created_at", "TEXT" },
            { "fm_updated_by", "TEXT" },
            { "fm_updated_at", "TEXT" },
            { "fm_mnmt_code", "TEXT" },
            { "fm_ua_user_name", "TEXT" } } },
        { "order_mstr",
          { { "om_id", "INTEGER" },
            { "om_order_no", "TEXT" },
            { "om_userid", "TEXT" },
            { "om_counter_name", "TEXT" },
            { "om_mnmt_code", "TEXT" },
            { "om_mnmt_type", "TEXT" },
            { "om_booked_date", "DATE" },
            { "om_nationality", "TEXT" },
            { "om_nationality_code", "INTEGER" },
            { "om_email", "TEXT" },
            { "om_adult_count", "INTEGER" },
            { "om_child_count", "INTEGER" },
            { "om_zor_amt", "REAL" },
            { "om_msm_fee", "REAL" },
            { "om_ac_fee", "REAL" },
            { "om_lda_fee", "REAL" },
            { "om_spl_fee", "REAL" },
            { "om_amount", "REAL" },
            { "om_payment_method", "TEXT" },
            { "om_status", "TEXT" },
            { "om_cancellation_reason", "TEXT" },
            { "om_sync_status", "TEXT" },
            { "om_created_by", "TEXT" },
            { "om_created_at", "TEXT" },
            { "om_updated_by", "TEXT" },
            { "om_updated_at", "TEXT" } } },
        { "ticket_mstr",
          { { "tm_id", "INTEGER" },
            { "tm_ticket_no", "TEXT" },
            { "tm_type", "TEXT" },
            { "tm_zor_fee", "REAL" },
            { "tm_msm_fee", "REAL" },
            { "tm_spl_fee", "REAL" },
            { "tm_lda_fee", "REAL" },
            { "tm_ac_fee", "REAL" },
            { "tm_total_fee", "REAL" },
            { "tm_booking_date", "TEXT" },
            { "tm_created_at", "TEXT" },
            { "tm_created_by", "TEXT" },
            { "tm_om_order_no", "TEXT" } } },
        { "sync_mstr",
          { { "sm_id", "INTEGER" },
            { "sm_btch_id", "TEXT" },
            { "sm_ticket_id", "INTEGER" },
            { "sm_user_id", "TEXT" },
            { "sm_counter_name", "TEXT" },
            { "sm_mnmt_code", "TEXT" },
            { "sm_booked_date", "TEXT" },
            { "sm_nationality", "TEXT" },
            { "sm_nationality_code", "INTEGER" },
            { "sm_adult_count", "INTEGER" },
            { "sm_child_count", "INTEGER" },
            { "sm_amount", "REAL" },
            { "sm_payment_method", "TEXT" },
            { "sm_ticket_status", "TEXT" },
            { "sm_sync_status", "TEXT" },
            { "sm_sync_at", "TEXT" },
            { "sm_created_at", "TEXT" },
            { "sm_created_by", "TEXT" },
            { "sm_updated_at", "TEXT" },
            { "sm_updated_by", "TEXT" } } },
        { "audit_log",
          { { "adl_id", "INTEGER" },
            { "adl_who", "TEXT" },
            { "adl_login_at", "TEXT" },
            { "adl_logout_at", "TEXT" },
            { "adl_mode", "TEXT" },
            { "adl_create_date", "TEXT" } } },
    };
    return schema;
}

// A file that cannot be read gives an empty array, which differs from every real digest, since
// SHA-256 is always 32 bytes long.
QByteArray fileDigest(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256);
}

// Creates the parent folder first, because opening a file for writing does not. A failed ASSERT
// leaves only this helper; the calling test goes on.
void writeFile(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

} // namespace

using Database = StoreTest;

TEST_F(Database, NewFileHasVersionOneAndExactlyTheEightTables)
{
    DatabaseService::instance().initializeDatabase();
    ASSERT_TRUE(QFileInfo::exists(dbFile()));

    RawDb raw(dbFile());
    EXPECT_EQ(raw.scalar("PRAGMA user_version").toInt(), 1);
    EXPECT_EQ(raw.scalar("PRAGMA journal_mode").toString(), "wal");

    std::vector<QString> tables;
    for (const auto &row :
         raw.query("SELECT name FROM sqlite_master WHERE type='table' AND name NOT LIKE 'sqlite_%' "
                   "ORDER BY rowid"))
        tables.push_back(row[0].toString());
    EXPECT_EQ(tables,
              (std::vector<QString> { "user_auth", "activity_log", "monuments_dtls", "fees_mstr",
                                      "order_mstr", "ticket_mstr", "sync_mstr", "audit_log" }));

    for (const auto &[table, columns] : expectedSchema()) {
        Columns actual;
        for (const auto &row : raw.query("PRAGMA table_info(" + table + ")"))
            actual.emplace_back(row[1].toString(), row[2].toString());
        EXPECT_EQ(actual, columns) << table.toStdString();
    }
    EXPECT_EQ(
        raw.scalar(
            "SELECT dflt_value FROM pragma_table_info('user_auth') WHERE name='ua_login_attempts'"),
        "5");
    // Declared keys, not enforced: a ticket of an unknown order is stored.
    EXPECT_EQ(raw.query("PRAGMA foreign_key_list(ticket_mstr)").size(), 1u);
    DatabaseService::instance().exec("INSERT INTO ticket_mstr (tm_om_order_no) VALUES ('NOPE')");
    // An order number with letters in the INTEGER-declared column still joins.
    DatabaseService::instance().exec("INSERT INTO order_mstr (om_order_no) VALUES ('ZOR12AB')");
    DatabaseService::instance().exec("INSERT INTO sync_mstr (sm_ticket_id) VALUES ('ZOR12AB')");
    EXPECT_EQ(
        raw.scalar("SELECT count(*) FROM order_mstr JOIN sync_mstr ON sm_ticket_id = om_order_no")
            .toInt(),
        1);
}

TEST_F(Database, SecondOpenChangesNothing)
{
    DatabaseService::instance().initializeDatabase();
    DatabaseService::instance().close();
    const auto schemaBefore
        = RawDb(dbFile()).query("SELECT type, name, sql FROM sqlite_master ORDER BY name");
    const QByteArray before = fileDigest(dbFile());

    DatabaseService::instance().initializeDatabase();
    DatabaseService::instance().close();
    EXPECT_EQ(RawDb(dbFile()).query("SELECT type, name, sql FROM sqlite_master ORDER BY name"),
              schemaBefore);
    EXPECT_EQ(fileDigest(dbFile()), before);
}

TEST_F(Database, VersionOneFileKeepsItsTablesAsTheyAre)
{
    // A file written by an earlier build: version 1, one table only, without look-up indexes.
    QDir().mkpath(QFileInfo(dbFile()).absolutePath());
    {
        RawDb raw(dbFile(), false);
        raw.exec(
            "CREATE TABLE activity_log (al_id INTEGER PRIMARY KEY AUTOINCREMENT, al_system TEXT, "
            "al_module TEXT, "
            "al_type TEXT, al_when TEXT, al_who TEXT, al_op TEXT, al_class TEXT, al_instance TEXT, "
            "al_error TEXT, al_msg TEXT, al_date TEXT); PRAGMA user_version=1;");
    }
    DatabaseService::instance().initializeDatabase();
    RawDb raw(dbFile());
    EXPECT_EQ(
        raw.scalar(
               "SELECT count(*) FROM sqlite_master WHERE type='table' AND name NOT LIKE 'sqlite_%'")
            .toInt(),
        1);
    EXPECT_EQ(raw.scalar("PRAGMA user_version").toInt(), 1);
}

TEST_F(Database, RefusesFilesItDoesNotKnowAndLeavesThemUntouched)
{
    struct Case
    {
        const char *name;
        std::function<void(const QString &)> make;
        const char *message;
    };
    const std::vector<Case> cases = {
        { "not a database", [](const QString &p) { writeFile(p, QByteArray(4096, 'x')); },
          "not a database" },
        { "another version",
          [](const QString &p) {
              QDir().mkpath(QFileInfo(p).absolutePath());
              RawDb(p, false).exec("CREATE TABLE t (a); PRAGMA user_version=2;");
          },
          "schema version 2" },
        { "someone else's tables",
          [](const QString &p) {
              QDir().mkpath(QFileInfo(p).absolutePath());
              RawDb(p, false).exec("CREATE TABLE customers (id INTEGER);");
          },
          "not a ticket counter database" },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(dbFile());
        c.make(dbFile());
        const QByteArray before = fileDigest(dbFile());
        try {
            DatabaseService::instance().initializeDatabase();
            ADD_FAILURE() << "opened";
        } catch (const DatabaseError &e) {
            EXPECT_TRUE(QString(e.what()).contains(c.message)) << e.what();
        }
        DatabaseService::instance().close();
        EXPECT_EQ(fileDigest(dbFile()), before);
        EXPECT_FALSE(QFileInfo::exists(dbFile() + "-wal"));
    }
}

TEST_F(Database, UncreatableDirectoryFailsWithItsPath)
{
    // A plain file where the databases directory should be.
    writeFile(QFileInfo(dbFile()).absolutePath(), "not a folder");
    try {
        DatabaseService::instance().initializeDatabase();
        FAIL() << "opened";
    } catch (const DatabaseError &e) {
        // The message has to name the folder, so that whoever reads it knows which path is in the
        // way.
        EXPECT_TRUE(QString(e.what()).contains("databases")) << e.what();
    }
}

TEST_F(Database, DroppedActivityLogIsRecreatedByTheNextLogRow)
{
    DatabaseService &db = DatabaseService::instance();
    db.initializeDatabase();
    db.exec("DROP TABLE activity_log");
    ASSERT_FALSE(db.isTableExists(db.database(), "activity_log"));

    BaseServices(db).insertLogs("boom", "", "HomePage", "Reset handler", "Reset", "");

    RawDb raw(dbFile());
    const auto rows = raw.query(
        "SELECT al_system, al_module, al_type, al_when, al_who, al_op, al_class, al_instance, "
        "al_error, al_msg, al_date FROM activity_log");
    ASSERT_EQ(rows.size(), 1u);
    // Empty texts are stored as "", never NULL.
    const RawDb::Row expected = {
        "windows", "HomePage", "Reset",     "2024-05-01 13:45:12.123", "", "Reset handler", "", "",
        "boom",    "",         "2024-05-01"
    };
    EXPECT_EQ(rows[0], expected);
    // The recreated table has its look-up index again.
    EXPECT_EQ(
        raw.scalar(
               "SELECT count(*) FROM sqlite_master WHERE type='index' AND tbl_name='activity_log'")
            .toInt(),
        1);
}

TEST_F(Database, EveryLoggingConventionWritesItsRow)
{
    using namespace activity_log;
    DatabaseService &db = DatabaseService::instance();
    db.initializeDatabase();

    // Log and pass on: the failure goes on after a "DATABASE" row; success rows only when asked.
    EXPECT_THROW(logAndPassOn({ "Fetch Ticket Count", "MASTER" },
                              [&] { return db.exec("SELECT nope FROM order_mstr").size(); }),
                 DatabaseError);
    EXPECT_EQ(logAndPassOn(
                  { "Insert Fees Data", "Fees DATA" }, [] { return 7; }, QString("Success")),
              7);
    logAndPassOn({ "Fetch Monuments List", "Monument" }, [] {});

    // Log and end: the handler's failure stays inside, one row names the screen and the operator.
    bool reached = false;
    EXPECT_FALSE(logAndEnd("HomePage", { "Reset handler", "Reset" }, "op1", [&] {
        throw std::runtime_error("no fees");
        reached = true;
    }));
    EXPECT_FALSE(reached);
    EXPECT_TRUE(logAndEnd("HomePage", { "Reset handler", "Reset" }, "op1", [] {}));

    // Log and fall back.
    EXPECT_EQ(logAndFallBack("Encryption", { "getEncryptedValue", "SecurityUtils" },
                             QString("plain"),
                             []() -> QString { throw std::runtime_error("bad key"); }),
              "plain");

    // Log the exchange.
    logExchangeReply("Login", "Login", true, R"({"username":"a"})", R"({"status":"SUCCESS"})");
    logExchangeFailure("Login", "Login", "Error", "HTTP 500", R"(payload: {"username":"a"})");

    const auto rows = RawDb(dbFile()).query("SELECT al_module, al_op, al_type, al_who, al_error, "
                                            "al_msg FROM activity_log ORDER BY al_id");
    const std::vector<RawDb::Row> expected = {
        { "DATABASE", "Fetch Ticket Count", "MASTER", "",
          "no such column: nope Unable to execute statement", "" },
        { "DATABASE", "Insert Fees Data", "Fees DATA", "", "", "Success" },
        { "HomePage", "Reset handler", "Reset", "op1", "no fees", "" },
        { "Encryption", "getEncryptedValue", "SecurityUtils", "", "bad key", "" },
        { "Login", "Login", "Success", "", "",
          R"({req: {"username":"a"}, res: {"status":"SUCCESS"}})" },
        { "Login", "Login", "Error", "", "HTTP 500", R"(payload: {"username":"a"})" },
    };
    ASSERT_EQ(rows.size(), expected.size());
    for (size_t i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(rows[i], expected[i]);
    }
}

TEST_F(Database, AFailingLogWriteReplacesTheFailureItWasLogging)
{
    using namespace activity_log;
    DatabaseService &db = DatabaseService::instance();
    db.initializeDatabase();
    // A view of the same name makes both the table check and the insert fail.
    db.exec("DROP TABLE activity_log");
    db.exec("CREATE VIEW activity_log AS SELECT 1 AS x");
    try {
        logAndPassOn({ "Fetch Ticket Count", "MASTER" }, [] { throw DatabaseError("original"); });
        FAIL() << "no failure";
    } catch (const DatabaseError &e) {
        EXPECT_STRNE(e.what(), "original");
    }
    // A screen handler still ends quietly.
    EXPECT_FALSE(logAndEnd("HomePage", { "Reset handler", "Reset" }, "op1",
                           [] { throw DatabaseError("x"); }));
}

TEST_F(Database, ActivityLogOfADayRangeIncludesBothEnds)
{
    DatabaseService &db = DatabaseService::instance();
    db.initializeDatabase();
    for (const char *day : { "2024-03-31", "2024-04-01", "2024-04-02", "2024-04-03", "2024-04-04" })
        db.exec("INSERT INTO activity_log (al_date, al_module, al_msg) VALUES (?, 'M', ?)",
                { QString(day), QString(day) });
    db.exec("INSERT INTO activity_log (al_date) VALUES ('2024-04-02')"); // NULL texts read as ""

    const QList<ActivityLogsReport> rows = db.getActivityLogs("2024-04-03", "2024-04-01");
    ASSERT_EQ(rows.size(), 4);
    // In the order the rows were written.
    EXPECT_EQ(rows[0].message, "2024-04-01");
    EXPECT_EQ(rows[1].message, "2024-04-02");
    EXPECT_EQ(rows[2].message, "2024-04-03");
    EXPECT_EQ(rows[3].id, 6);
    EXPECT_TRUE(rows[3].module.isEmpty() && !rows[3].module.isNull());
    EXPECT_TRUE(db.getActivityLogs("2024-04-01", "2024-04-03").isEmpty()); // end before start

    db.exec("DROP TABLE activity_log");
    db.exec("CREATE VIEW activity_log AS SELECT 1 AS al_id");
    EXPECT_THROW(db.getActivityLogs("2024-04-03", "2024-04-01"), DatabaseError);
}
