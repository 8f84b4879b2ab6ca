// The connection's kept statements: values read and bound exactly as QtSql reads and binds them,
// a statement still being stepped is not reused under its reader, the kept statements outlive a
// change of schema and a reopened file, and older files get the query indexes when opened.

#include "platform/paths.h"
#include "services/databaseServices.h"
#include "support/testEnv.h"

#include <QDir>
#include <QFileInfo>
#include <QSqlQuery>
#include <QSqlRecord>

namespace {

class Statements : public InitializedStoreTest
{
protected:
    // The rows as QtSql's own query gives them.
    static QList<QVariantMap> qtRows(const QString &sql)
    {
        // exec() hands back a QSqlQuery, which makes this the reference that rows() is measured
        // against.
        QSqlQuery query = db().exec(sql);
        QList<QVariantMap> rows;
        while (query.next()) {
            QVariantMap row;
            const QSqlRecord record = query.record();
            // Rows are keyed by column name, so two columns with one name would collapse into a
            // single entry; the queries below give computed columns an alias.
            for (int i = 0; i < record.count(); ++i)
                row.insert(record.fieldName(i), query.value(i));
            rows.append(row);
        }
        return rows;
    }
};

} // namespace

TEST_F(Statements, RowsReadEveryKindOfValueAsQtSqlDoes)
{
    db().exec(
        "CREATE TABLE kinds (k INTEGER PRIMARY KEY, t TEXT, i INTEGER, r REAL, b BLOB, n TEXT)");
    // Repeated and changing texts in a row, so a text kept from the previous row must not leak.
    RawDb(dbFile(), false)
        .exec("INSERT INTO kinds (t, i, r, b, n) VALUES "
              "('Agra', 7, 2.5, x'00ff', NULL), ('Agra', -1, 0.1, x'', NULL), ('Āgrā ✓', 0, 1e300, "
              "NULL, 'x'), "
              "('Agra', 9223372036854775807, -0.0, x'41', ''), ('', 3, 4.0, x'42', 'x')");
    const QString sql
        = "SELECT t, i, r, b, n, i + r AS mixed, count(*) OVER () AS total FROM kinds ORDER BY k";
    const QList<QVariantMap> expected = qtRows(sql);
    ASSERT_EQ(expected.size(), 5);
    for (int pass = 0; pass < 2; ++pass) { // the second pass reuses the kept statement
        const QList<QVariantMap> rows = db().rows(sql);
        ASSERT_EQ(rows.size(), expected.size());
        for (int i = 0; i < rows.size(); ++i) {
            ASSERT_EQ(rows[i].keys(), expected[i].keys());
            for (const QString &column : expected[i].keys()) {
                const QVariant got = rows[i].value(column), want = expected[i].value(column);
                EXPECT_EQ(got.typeId(), want.typeId()) << i << " " << column.toStdString();
                EXPECT_EQ(got.isNull(), want.isNull()) << i << " " << column.toStdString();
                EXPECT_EQ(got, want) << i << " " << column.toStdString();
            }
        }
    }
    EXPECT_EQ(db().firstRow("SELECT t FROM kinds WHERE k = 3")->value("t").toString(),
              QString("Āgrā ✓"));
    EXPECT_FALSE(db().firstRow("SELECT t FROM kinds WHERE k = 99").has_value());
}

TEST_F(Statements, AColumnThatChangesOnEveryRowReadsRightWhenItRepeatsAgain)
{
    // Texts that change for many rows (as ticket numbers do), then repeat, then change again.
    db().exec("CREATE TABLE runs (k INTEGER PRIMARY KEY, t TEXT)");
    RawDb raw(dbFile(), false);
    for (int k = 1; k <= 60; ++k)
        raw.exec(QString("INSERT INTO runs (k, t) VALUES (%1, '%2')")
                     .arg(k)
                     .arg(k <= 30 || k > 45 ? QString("T%1").arg(k)
                                            : (k <= 40 ? QString("same") : QString("Āgrā"))));
    const QString sql = "SELECT t FROM runs ORDER BY k";
    const QList<QVariantMap> expected = qtRows(sql);
    ASSERT_EQ(expected.size(), 60);
    EXPECT_EQ(db().rows(sql), expected);
}

TEST_F(Statements, WritesBindValuesAsExecDoes)
{
    db().exec("CREATE TABLE bound (k INTEGER PRIMARY KEY, a, b, c, d, e, f)");
    const qint64 id
        = db().write("INSERT INTO bound (a, b, c, d, e, f) VALUES (?, ?, ?, ?, ?, ?)",
                     { QString(), QVariant(), qint64(1) << 40, 2.25, true, QString("Fort") });
    EXPECT_EQ(id, 1);
    const auto row = RawDb(dbFile()).query(
        "SELECT typeof(a), a, typeof(b), c, typeof(d), d, typeof(e), e, f FROM bound");
    ASSERT_EQ(row.size(), 1u);
    EXPECT_EQ(row[0][0].toString(), "text") << "a null QString is stored as \"\"";
    EXPECT_EQ(row[0][1].toString(), "");
    EXPECT_EQ(row[0][2].toString(), "null") << "an invalid QVariant is NULL";
    EXPECT_EQ(row[0][3].toLongLong(), qint64(1) << 40);
    EXPECT_EQ(row[0][4].toString(), "real");
    EXPECT_DOUBLE_EQ(row[0][5].toDouble(), 2.25);
    EXPECT_EQ(row[0][6].toString(), "integer");
    EXPECT_EQ(row[0][7].toInt(), 1);
    EXPECT_EQ(row[0][8].toString(), "Fort");

    EXPECT_THROW(db().write("INSERT INTO bound (a) VALUES (?)", {}), DatabaseError);
    EXPECT_THROW(db().write("INSERT INTO nowhere (a) VALUES (?)", { 1 }), DatabaseError);
    // A failure reads as QtSql words it, so the activity log keeps the same texts.
    auto failure = [](auto &&run) {
        try {
            run();
        } catch (const DatabaseError &e) {
            return std::string(e.what());
        }
        return std::string("no failure");
    };
    const std::string viaExec
        = failure([] { db().exec("INSERT INTO bound (k) VALUES (?)", { 1 }); });
    EXPECT_EQ(viaExec, "UNIQUE constraint failed: bound.k Unable to fetch row");
    EXPECT_EQ(failure([] { db().write("INSERT INTO bound (k) VALUES (?)", { 1 }); }), viaExec);
    EXPECT_EQ(failure([] { db().write("INSERT INTO bound (nope) VALUES (?)", { 1 }); }),
              failure([] { db().exec("INSERT INTO bound (nope) VALUES (?)", { 1 }); }));
    // The failed statement is ready for its next use.
    EXPECT_EQ(db().write("INSERT INTO bound (k) VALUES (?)", { 2 }), 2);
}

TEST_F(Statements, AStatementBeingSteppedIsNotReusedUnderItsReader)
{
    db().exec("CREATE TABLE n (v INTEGER)");
    for (int i = 1; i <= 3; ++i)
        db().exec("INSERT INTO n (v) VALUES (?)", { i });
    const QString sql = "SELECT v FROM n WHERE v >= ? ORDER BY v";
    SqlCursor outer = db().query(sql, { 1 });
    // Each entry joins the outer and inner value as outer * 10 + inner. Outer 1 reads 1, 2, 3 and
    // gives 11, 12, 13; outer 2 gives 22, 23; outer 3 gives 33. If the inner read rebound and
    // reset the outer statement, the outer loop would lose its place and the list would differ.
    QList<qint64> pairs;
    while (outer.next()) {
        const qint64 v = outer.value(0).toLongLong();
        // The same text again while the outer cursor is on a row.
        for (const QVariantMap &row : db().rows(sql, { v }))
            pairs.append(v * 10 + row.value("v").toLongLong());
    }
    EXPECT_EQ(pairs, QList<qint64>({ 11, 12, 13, 22, 23, 33 }));
}

TEST_F(Statements, KeptStatementsSurviveASchemaChangeAndAReopenedFile)
{
    db().insertLogs("", "before", "DATABASE", "op", "type", "");
    db().exec("DROP TABLE activity_log"); // the next log write recreates it
    db().insertLogs("", "after drop", "DATABASE", "op", "type", "");
    // Nothing reopens the store explicitly: the log write that follows has to open the file itself
    // and must not use a statement that belongs to the closed connection.
    db().close();
    db().insertLogs("", "after reopen", "DATABASE", "op", "type", "");
    const auto rows = RawDb(dbFile()).query("SELECT al_msg FROM activity_log ORDER BY al_id");
    // Two rows, not three, because "before" went with the dropped table.
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0][0].toString(), "after drop");
    EXPECT_EQ(rows[1][0].toString(), "after reopen");
}

TEST(StatementFiles, AnOlderVersionOneFileGetsTheQueryIndexesWhenOpened)
{
    QTemporaryDir root;
    Paths::setOverrides(
        { root.filePath("databases"), root.filePath("backups"), root.filePath("exports") });
    QDir().mkpath(root.filePath("databases"));
    const QString file = root.filePath("databases/") + DatabaseService::fileName();
    {
        RawDb raw(file, false);
        raw.exec(
            "CREATE TABLE order_mstr (om_id INTEGER PRIMARY KEY AUTOINCREMENT, om_order_no TEXT, "
            "om_userid TEXT, "
            "om_counter_name TEXT, om_mnmt_code TEXT, om_mnmt_type TEXT, om_booked_date DATE, "
            "om_nationality TEXT, om_nationality_code INTEGER, om_email TEXT, om_adult_count "
            "INTEGER, "
            "om_child_count INTEGER, om_zor_amt REAL, om_msm_fee REAL, om_ac_fee REAL, om_lda_fee "
            "REAL, "
            "om_spl_fee REAL, om_amount REAL, om_payment_method TEXT, om_status TEXT, "
            "om_cancellation_reason TEXT, om_sync_status TEXT, om_created_by TEXT, om_created_at "
            "TEXT, "
            "om_updated_by TEXT, om_updated_at TEXT); "
            "CREATE TABLE sync_mstr (sm_id INTEGER PRIMARY KEY AUTOINCREMENT, sm_btch_id TEXT, "
            "sm_ticket_id INTEGER, sm_sync_status TEXT); "
            "CREATE TABLE ticket_mstr (tm_id INTEGER PRIMARY KEY AUTOINCREMENT, tm_ticket_no TEXT, "
            "tm_type TEXT, "
            "tm_zor_fee REAL, tm_msm_fee REAL, tm_spl_fee REAL, tm_lda_fee REAL, tm_ac_fee REAL, "
            "tm_total_fee REAL, tm_booking_date TEXT, tm_created_at TEXT, tm_created_by TEXT, "
            "tm_om_order_no TEXT); PRAGMA user_version=1;");
    }
    DatabaseService::instance().initializeDatabase();
    DatabaseService::instance().close();
    Paths::setOverrides({});
    RawDb raw(file);
    for (const char *index : { "idx_om_report_totals", "idx_om_unsynced", "idx_sm_ticket_status",
                               "idx_om_day_report", "idx_tm_day_report" })
        EXPECT_EQ(
            raw.scalar(
                   QString("SELECT count(*) FROM sqlite_master WHERE type='index' AND name='%1'")
                       .arg(index))
                .toInt(),
            1)
            << index;
    EXPECT_EQ(raw.scalar("PRAGMA user_version").toInt(), 1);
    // The upload's pick of waiting orders reads them through the partial index, not the whole
    // table.
    const auto plan
        = raw.query("EXPLAIN QUERY PLAN SELECT om_order_no, om_userid FROM order_mstr WHERE "
                    "om_sync_status IS NULL OR om_sync_status != 'True' ORDER BY om_id LIMIT 100");
    ASSERT_FALSE(plan.empty());
    EXPECT_TRUE(plan.back()[3].toString().contains("idx_om_unsynced"))
        << plan.back()[3].toString().toStdString();
}
