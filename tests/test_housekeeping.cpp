// Old-data deletion, database backups and their pruning, and the housekeeping timers.

#include "myApp.h"
#include "platform/paths.h"
#include "services/databaseBackupService.h"
#include "services/databaseServices.h"
#include "services/diskSpace.h"
#include "services/periodicTimer.h"
#include "services/schedulerService.h"
#include "services/startup.h"
#include "support/runTask.h"
#include "support/testEnv.h"
#include "support/widgetHelpers.h"
#include "testing/storeRows.h"
#include "utils/export_csv.h"
#include "widgets/toster.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QThread>
#include <atomic>
#include <set>
#include <sys/stat.h>

using test_support::runTask;

namespace {

// Creates the file, and the folders above it, with one byte of content and the given modification
// time, so that backups of a chosen age can be laid out. An ASSERT here returns from this helper,
// not from the test that called it.
void touch(const QString &path, const QDateTime &modified)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("x");
    // The byte has to reach the file before its time is set: a buffered write going out at close
    // would renew the modification time.
    file.flush();
    ASSERT_TRUE(file.setFileTime(modified, QFileDevice::FileModificationTime));
}

// Lists files and folders alike, without descending into them. The set makes comparisons
// independent of directory order, and a folder that does not exist gives an empty set.
std::set<QString> filesIn(const QString &dir)
{
    std::set<QString> names;
    for (const QString &name : QDir(dir).entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot))
        names.insert(name);
    return names;
}

} // namespace

using Housekeeping = StoreTest;

TEST_F(Housekeeping, OldDataGoesByTheThirtyDayCutoffButUnsentOrdersStay)
{
    // Now 2024-05-01 10:00:00, so the cutoff is 2024-04-01T10:00:00.
    m_clock.set(QDateTime(QDate(2024, 5, 1), QTime(10, 0)));
    DatabaseService &db = DatabaseService::instance();
    db.initializeDatabase();

    // An empty syncStatus makes an order without a row in sync_mstr, as if it was never sent.
    // Otherwise the order gets one row with that status, dated like the order but with a 'T'
    // between day and time.
    auto order = [&](const QString &no, const QString &createdAt, const QString &syncStatus) {
        store_rows::addOrder({ .orderNo = no,
                               .syncStatus = syncStatus.isEmpty() ? QString("") : QString("True"),
                               .createdAt = createdAt });
        store_rows::addTicket({ .ticketNo = no + "A1", .createdAt = createdAt, .orderNo = no });
        if (!syncStatus.isEmpty())
            db.exec(
                "INSERT INTO sync_mstr (sm_ticket_id, sm_sync_status, sm_sync_at) VALUES (?, ?, ?)",
                { no, syncStatus, QString(createdAt).replace(' ', 'T') });
    };
    // These four rows fix the boundary: 09:59:59.999999 goes, 10:00:00.000 stays, so only what is
    // strictly older is deleted. The stored dates have a space where the cutoff has a 'T'.
    // Compared as plain text, '2024-04-01 10:00:00.000' would sort before '2024-04-01T10:00:00'
    // and CUTOFF_SENT would be lost.
    order("OLD_SENT", "2024-03-31 09:00:00.000", "Success");
    order("EDGE_SENT", "2024-04-01 09:59:59.999999", "Success");
    order("CUTOFF_SENT", "2024-04-01 10:00:00.000", "Success");
    order("NEW_SENT", "2024-04-20 08:00:00.000", "Success");
    order("OLD_NEVER_SENT", "2024-03-01 08:00:00.000", "");
    order("OLD_FAILED", "2024-03-01 08:00:00.000", "Fail");
    order("OLD_RECORDED", "2024-03-01 08:00:00.000", "New");
    order("12345", "2024-03-01 08:00:00.000",
          "Success"); // digits: stored as a number in sm_ticket_id
    // Orders without a usable date must stay. The NULL order number matters to the tickets as
    // well: in SQL a NOT IN over a list that holds a NULL is never true, so a deletion relying on
    // one would leave the ticket of GONE behind.
    db.exec("INSERT INTO order_mstr (om_order_no, om_created_at) VALUES ('NULL_DATE', NULL), "
            "('EMPTY_DATE', ''), "
            "(NULL, '2024-04-20 08:00:00.000')");
    // A ticket whose order is gone follows its own date.
    store_rows::addTicket({ .createdAt = "2024-03-01 08:00:00.000", .orderNo = "GONE" });

    // The activity log has days without a time. '2024-04-01' sorts before '2024-04-01T10:00:00',
    // so the day of the cutoff goes as a whole, although orders of that day from 10:00 on are
    // kept.
    for (const char *day : { "2024-03-31", "2024-04-01", "2024-04-02" })
        db.exec("INSERT INTO activity_log (al_date, al_msg) VALUES (?, ?)",
                { QString(day), QString(day) });
    db.exec("INSERT INTO activity_log (al_date, al_msg) VALUES (NULL, 'null'), ('', 'empty')");
    // One login lies just over ten hours before the cutoff, one a second after it, and one has an
    // empty date, which must not count as old.
    db.exec(
        "INSERT INTO audit_log (adl_who, adl_login_at) VALUES ('old', '2024-03-31 23:59:59.000'), "
        "('new', '2024-04-01 10:00:01.000'), ('none', '')");

    runTask(db.deleteOldData());

    // The results are read over a separate connection, so they show what was committed to the
    // store and not just what the program's own connection sees.
    RawDb raw(dbFile());
    auto column = [&](const QString &sql) {
        std::set<QString> values;
        for (const auto &row : raw.query(sql))
            values.insert(row[0].toString());
        return values;
    };
    // Missing from this set are OLD_SENT, EDGE_SENT and 12345. The last one shows that an order
    // number in text is matched to its sync row even where SQLite holds that as a number. NULL_NO
    // stands for the order without a number, which would otherwise read as an empty string.
    const std::set<QString> keptOrders
        = { "CUTOFF_SENT",  "NEW_SENT",  "OLD_NEVER_SENT", "OLD_FAILED",
            "OLD_RECORDED", "NULL_DATE", "EMPTY_DATE",     "NULL_NO" };
    EXPECT_EQ(column("SELECT ifnull(om_order_no, 'NULL_NO') FROM order_mstr"), keptOrders);
    EXPECT_EQ(column("SELECT tm_om_order_no FROM ticket_mstr"),
              (std::set<QString> { "CUTOFF_SENT", "NEW_SENT", "OLD_NEVER_SENT", "OLD_FAILED",
                                   "OLD_RECORDED" }));
    // A sync row goes with its order: the successes of the deleted orders are gone, while the old
    // 'Fail' and 'New' rows stay with theirs.
    EXPECT_EQ(column("SELECT sm_ticket_id || ':' || sm_sync_status FROM sync_mstr"),
              (std::set<QString> { "CUTOFF_SENT:Success", "NEW_SENT:Success", "OLD_FAILED:Fail",
                                   "OLD_RECORDED:New" }));
    EXPECT_EQ(column("SELECT al_msg FROM activity_log"),
              (std::set<QString> { "2024-04-02", "null", "empty" }));
    EXPECT_EQ(column("SELECT adl_who FROM audit_log"), (std::set<QString> { "new", "none" }));

    // Once the unsent orders reach the service, the next run lets them go.
    db.exec("UPDATE sync_mstr SET sm_sync_status = 'Success'");
    // OLD_NEVER_SENT has no sync row, so the UPDATE above cannot reach it. The row added here is
    // only a day old, yet the order still goes in the next run: the order's own date decides, not
    // the time it was sent.
    db.exec("INSERT INTO sync_mstr (sm_ticket_id, sm_sync_status, sm_sync_at) "
            "VALUES ('OLD_NEVER_SENT', 'Success', '2024-04-30T09:00:00')");
    runTask(db.deleteOldData());
    EXPECT_EQ(
        column("SELECT ifnull(om_order_no, 'NULL_NO') FROM order_mstr"),
        (std::set<QString> { "CUTOFF_SENT", "NEW_SENT", "NULL_DATE", "EMPTY_DATE", "NULL_NO" }));
}

// Looks at the store between the slices of one deletion pass, and not just at its end: whatever
// stops the counter halfway must not leave an order without its tickets or its sync row.
TEST_F(Housekeeping, NoSliceOfTheDeletionLeavesAKeptOrderWithoutItsTicketsOrSyncRows)
{
    m_clock.set(QDateTime(QDate(2024, 5, 1), QTime(10, 0)));
    DatabaseService &db = DatabaseService::instance();
    db.initializeDatabase();
    // Old orders in every state, enough rows for several slices per table: one in three never
    // sent, one sent ("Success"), one failed; two tickets each. om_adult_count holds the number
    // of sync rows the order has.
    const qint64 orders = 3 * DatabaseService::deletionSliceRows;
    // Order i has no sync row when i is divisible by 3 (ORD3, ORD6) and one otherwise, and
    // om_adult_count records that for the check below.
    db.exec("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < ?) "
            "INSERT INTO order_mstr (om_order_no, om_created_at, om_adult_count) "
            "SELECT 'ORD' || i, '2024-03-01 08:00:00.000', CASE WHEN i % 3 = 0 THEN 0 ELSE 1 END "
            "FROM n",
            { orders });
    db.exec("INSERT INTO ticket_mstr (tm_om_order_no, tm_ticket_no, tm_created_at) "
            "SELECT om_order_no, om_order_no || t.x, om_created_at FROM order_mstr, (SELECT 'A1' "
            "AS x UNION ALL SELECT 'A2') t");
    // In the freshly filled table rowid equals i, so the remainders agree with those above: ORD1
    // is 'Success', ORD2 'Fail', ORD3 has no row. Only the first kind may be deleted, a third of
    // the orders.
    db.exec("INSERT INTO sync_mstr (sm_ticket_id, sm_sync_status, sm_sync_at) "
            "SELECT om_order_no, CASE WHEN rowid % 3 = 1 THEN 'Success' ELSE 'Fail' END, "
            "'2024-03-01T08:00:00' "
            "FROM order_mstr WHERE rowid % 3 <> 0");

    // Counts the orders still present that lack one of their two tickets or whose sync rows differ
    // from om_adult_count. Tickets whose order is already gone are not counted, so an order may go
    // before its tickets but not after them.
    const QString broken
        = "SELECT count(*) AS n FROM order_mstr o WHERE "
          "(SELECT count(*) FROM ticket_mstr WHERE tm_om_order_no = o.om_order_no) <> 2 OR "
          "(SELECT count(*) FROM sync_mstr WHERE sm_ticket_id = o.om_order_no) <> o.om_adult_count";
    auto ordersLeft = [&] {
        return db.firstRow("SELECT count(*) AS n FROM order_mstr")->value("n").toLongLong();
    };

    // Deleting the first order's first ticket takes long: that slice of the tickets overruns its
    // budget, the slices after it shrink, then grow again. Every row is still looked at.
    db.exec("CREATE TEMP TRIGGER slow_slice AFTER DELETE ON ticket_mstr WHEN old.tm_ticket_no = "
            "'ORD1A1' BEGIN "
            "SELECT count(*) FROM order_mstr a, order_mstr b WHERE a.rowid <= 400; END");
    // Remembered to see that the pass puts it back. It has to be above 0 here, since 0 means that
    // automatic checkpoints are off and a setting left off would then go unnoticed.
    const int autoCheckpoint
        = db.firstRow("PRAGMA wal_autocheckpoint")->value("wal_autocheckpoint").toInt();
    ASSERT_GT(autoCheckpoint, 0);

    // Between slices the event loop runs: look at the store at every turn.
    int midway = 0;
    qint64 brokenSeen = 0;
    // The result is true when the task failed, as the test with the failing trigger below expects.
    // The callback runs on each turn of the event loop while the pass is under way.
    ASSERT_FALSE(test_support::runTaskTurnByTurn(db.deleteOldData(), [&] {
        brokenSeen += db.firstRow(broken)->value("n").toLongLong();
        const qint64 left = ordersLeft();
        // Counts the turns at which some but not all of the sent orders are gone. With 3000 orders
        // that is strictly between 2000 and 3000 left. Without such a turn the zero in brokenSeen
        // would say nothing about the orders' slices.
        midway += left > orders * 2 / 3 && left < orders;
    }));
    EXPECT_EQ(brokenSeen, 0);
    EXPECT_GT(midway, 0); // some turn fell between two slices of the orders
    // The pass writes the log into the file itself; afterwards SQLite does so again.
    EXPECT_EQ(db.firstRow("PRAGMA wal_autocheckpoint")->value("wal_autocheckpoint").toInt(),
              autoCheckpoint);

    EXPECT_EQ(ordersLeft(), orders * 2 / 3);
    EXPECT_EQ(db.firstRow(broken)->value("n").toLongLong(), 0);
    RawDb raw(dbFile());
    // Two thirds of the orders stay with two tickets each, which makes four thirds of the number
    // of orders: 3000 orders would leave 2000 and 4000 tickets.
    EXPECT_EQ(raw.scalar("SELECT count(*) FROM ticket_mstr").toLongLong(), orders * 4 / 3);
    EXPECT_EQ(
        raw.scalar("SELECT count(*) FROM sync_mstr WHERE sm_sync_status = 'Success'").toLongLong(),
        0);
}

// The deletion may commit its own slices with less syncing, but the setting belongs to the
// connection, which sales share. It must therefore be back at FULL whenever other code gets a
// turn, and after the pass, whether that succeeds or fails.
TEST_F(Housekeeping, OnlyTheDeletionsOwnCommitsAreLeftUnsyncedAndThePassEndsAtFullSync)
{
    m_clock.set(QDateTime(QDate(2024, 5, 1), QTime(10, 0)));
    DatabaseService &db = DatabaseService::instance();
    db.initializeDatabase();
    // Asks the program's own connection: SQLite keeps this setting per connection, so a second one
    // would not show what the deletion changed.
    auto synchronous
        = [&] { return db.firstRow("PRAGMA synchronous")->value("synchronous").toInt(); };
    ASSERT_EQ(synchronous(), 2); // FULL
    const qint64 orders = 2 * DatabaseService::deletionSliceRows;
    db.exec("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < ?) "
            "INSERT INTO order_mstr (om_order_no, om_created_at) SELECT 'ORD' || i, '2024-03-01 "
            "08:00:00.000' FROM n",
            { orders });
    db.exec("INSERT INTO ticket_mstr (tm_om_order_no, tm_ticket_no, tm_created_at) "
            "SELECT om_order_no, om_order_no || 'A1', om_created_at FROM order_mstr");
    db.exec("INSERT INTO sync_mstr (sm_ticket_id, sm_sync_status, sm_sync_at) "
            "SELECT om_order_no, 'Success', '2024-03-01T08:00:00' FROM order_mstr");
    const int autoCheckpoint
        = db.firstRow("PRAGMA wal_autocheckpoint")->value("wal_autocheckpoint").toInt();

    // Whatever runs between two slices (here a sale at every turn) commits at synchronous FULL.
    auto runPass = [&](int &turns, int &notFull) {
        return test_support::runTaskTurnByTurn(db.deleteOldData(), [&] {
            // Read before the sale is written, so it is the level at which that sale commits.
            notFull += synchronous() != 2;
            // The sales are dated at the current time of the test, so the pass has no reason to
            // delete them. turns both numbers them and ends as their count.
            store_rows::addOrder({ .orderNo = QStringLiteral("SALE%1").arg(turns++),
                                   .createdAt = "2024-05-01 10:00:00.000" });
        });
    };
    int turns = 0, notFull = 0;
    ASSERT_FALSE(runPass(turns, notFull));
    EXPECT_GT(turns, 4);
    EXPECT_EQ(notFull, 0);
    EXPECT_EQ(synchronous(), 2);
    RawDb raw(dbFile());
    // The old orders were all sent, so they all go and just the sales remain. A lost sale or a
    // surviving old order would each upset the equality.
    EXPECT_EQ(raw.scalar("SELECT count(*) FROM order_mstr").toInt(), turns)
        << "every sale kept, every old order gone";
    EXPECT_EQ(raw.scalar("SELECT count(*) FROM ticket_mstr").toInt(), 0);

    // A slice that fails ends the pass at synchronous FULL too, with SQLite's own checkpoints back.
    store_rows::addOrder({ .orderNo = "OLD", .createdAt = "2024-03-01 08:00:00.000" });
    // Belongs to an order that does not exist, so it is deleted by its own old date. That
    // guarantees the pass a ticket to delete and the trigger below a row to fire on.
    store_rows::addTicket(
        { .ticketNo = "OLDA1", .createdAt = "2024-03-01 08:00:00.000", .orderNo = "GONE" });
    db.exec("CREATE TEMP TRIGGER failing_slice BEFORE DELETE ON ticket_mstr BEGIN SELECT "
            "RAISE(ABORT, 'disk said no'); END");
    int moreTurns = 0;
    notFull = 0;
    // True means that the pass reported the error of the trigger. Putting both settings back must
    // therefore not depend on reaching the normal end of the pass.
    EXPECT_TRUE(runPass(moreTurns, notFull));
    EXPECT_EQ(notFull, 0);
    EXPECT_EQ(synchronous(), 2);
    EXPECT_EQ(db.firstRow("PRAGMA wal_autocheckpoint")->value("wal_autocheckpoint").toInt(),
              autoCheckpoint);
}

TEST_F(Housekeeping, ASaleWrittenBetweenSlicesOfASnapshotIsInItWholeOrNotAtAll)
{
    DatabaseService &db = DatabaseService::instance();
    db.initializeDatabase();
    // One sale is an order and three tickets in a single transaction. That makes 'whole' checkable
    // in the copy: an order there has exactly three tickets, and a ticket has its order.
    auto sell = [&](int n) {
        const QString no = QStringLiteral("ORD%1").arg(n);
        DatabaseService::Transaction sale(db);
        store_rows::addOrder({ .orderNo = no, .createdAt = "2024-05-01 13:45:12.000" });
        // Each ticket carries 600 random characters, so a few sales fill a page.
        for (int t = 1; t <= 3; ++t)
            db.write("INSERT INTO ticket_mstr (tm_om_order_no, tm_ticket_no, tm_type) VALUES (?, "
                     "?, hex(randomblob(300)))",
                     { no, no + "A" + QString::number(t) });
        sale.commit();
    };
    for (int n = 0; n < 100; ++n)
        sell(n);
    const QString path = QDir(m_root.path()).filePath("snapshot.db");

    // Four pages a slice: the file takes many slices, and a sale is written between each two.
    int sold = 100;
    // The sale numbers go on from ORD100, and after the last turn sold is the total number of
    // sales made. More than 110 means that over ten of them were written while the snapshot was in
    // progress.
    ASSERT_FALSE(test_support::runTaskTurnByTurn(db.snapshotInto(path, 4), [&] { sell(sold++); }));
    ASSERT_GT(sold, 110);

    RawDb copy(path);
    EXPECT_EQ(copy.scalar("PRAGMA integrity_check").toString(), "ok");
    // The store itself uses a write-ahead log, but the copy must not: in 'delete' mode it is
    // complete as a single file, with no -wal beside it that could be left behind when it is
    // moved.
    EXPECT_EQ(copy.scalar("PRAGMA journal_mode").toString(), "delete");
    EXPECT_EQ(
        copy.scalar("SELECT count(*) FROM order_mstr o WHERE (SELECT count(*) FROM ticket_mstr "
                    "WHERE tm_om_order_no = o.om_order_no) <> 3")
            .toInt(),
        0);
    EXPECT_EQ(copy.scalar("SELECT count(*) FROM ticket_mstr t WHERE NOT EXISTS "
                          "(SELECT 1 FROM order_mstr WHERE om_order_no = t.tm_om_order_no)")
                  .toInt(),
              0);
    // Writes through the program's own connection are carried into the snapshot as it is written:
    // it holds the sales up to some point, with none missing before it.
    const int inCopy = copy.scalar("SELECT count(*) FROM order_mstr").toInt();
    // The numbers start at ORD0, so with no gap the highest plus one equals the count: ORD0 to
    // ORD149 are 150 orders. substr from position 4 skips the letters 'ORD'.
    EXPECT_EQ(copy.scalar("SELECT max(CAST(substr(om_order_no, 4) AS INTEGER)) + 1 FROM order_mstr")
                  .toInt(),
              inCopy);
    // The first 100 sales were there beforehand; more than 110 in the copy shows that sales made
    // during the copying got into it.
    EXPECT_GT(inCopy, 110);
}

TEST_F(Housekeeping, BackupIsAConsistentSnapshotNamedByTheTime)
{
    DatabaseService &db = DatabaseService::instance();
    db.initializeDatabase();
    store_rows::addOrder({ .orderNo = "BEFORE" });

    // Another connection keeps writing while the snapshot is taken.
    std::atomic<bool> stop = false;
    std::atomic<int> written = 0;
    QThread *writer = QThread::create([&] {
        RawDb other(dbFile(), false);
        while (!stop) {
            other.exec("BEGIN IMMEDIATE; INSERT INTO ticket_mstr (tm_ticket_no, tm_type) "
                       "VALUES (hex(randomblob(200)), 'ADULT'); COMMIT;");
            ++written;
        }
    });
    writer->start();
    // The backup starts only once 50 tickets are committed and the writer is in full swing, which
    // is what allows the check for at least 50 tickets in the copy.
    while (written < 50)
        QThread::yieldCurrentThread();
    // The temporary service lives until the end of this full expression, so it is still there
    // while runTask sees its task through.
    const QString path = runTask(DatabaseBackupService().backupDatabaseFile());
    stop = true;
    // The thread uses stop and written by reference, and the caller owns what QThread::create
    // returns, so it has to end before it is deleted and before those variables go.
    writer->wait();
    delete writer;

    EXPECT_EQ(path, QDir(backupDir()).filePath("mirel_zor backup_2024-05-01_13-45-12.db"));
    EXPECT_EQ(filesIn(backupDir()),
              std::set<QString> { "mirel_zor backup_2024-05-01_13-45-12.db" });
    {
        // Closed before the next backup: Windows replaces no file that is open.
        RawDb copy(path);
        EXPECT_EQ(copy.scalar("PRAGMA integrity_check").toString(), "ok");
        EXPECT_EQ(copy.scalar("PRAGMA user_version").toInt(), 1);
        EXPECT_EQ(copy.scalar("SELECT om_order_no FROM order_mstr").toString(), "BEFORE");
        EXPECT_GE(copy.scalar("SELECT count(*) FROM ticket_mstr").toInt(), 50);
    }

    // A second backup in the same second replaces the first, and leftovers of a cut snapshot go.
    touch(QDir(backupDir()).filePath("mirel_zor backup_2024-04-30_10-00-00.db.partial"),
          m_clock.nowLocal());
    // The clock has not moved, so the second backup gets the same name. The folder must then hold
    // this one file: neither a duplicate nor the .partial of the day before.
    EXPECT_EQ(runTask(DatabaseBackupService().backupDatabaseFile()), path);
    EXPECT_EQ(filesIn(backupDir()),
              std::set<QString> { "mirel_zor backup_2024-05-01_13-45-12.db" });
}

// A backup that cannot be made returns an empty path and does not throw. The service keeps nothing
// from a failure that would block a later attempt, as the last call shows.
TEST_F(Housekeeping, BackupGivesUpQuietly)
{
    // No database yet: nothing to copy.
    EXPECT_EQ(runTask(DatabaseBackupService().backupDatabaseFile()), "");
    // With nothing to copy, not even the backup folder is created.
    EXPECT_FALSE(QFileInfo::exists(backupDir()));

    DatabaseService::instance().initializeDatabase();
    // The backup folder cannot be created: a file stands in its place.
    touch(backupDir(), m_clock.nowLocal());
    EXPECT_EQ(runTask(DatabaseBackupService().backupDatabaseFile()), "");
    QFile::remove(backupDir());
    // The next tick succeeds.
    EXPECT_NE(runTask(DatabaseBackupService().backupDatabaseFile()), "");
}

// Age is counted in whole days and must exceed 30. A file of 30 days and 23 hours counts as 30 and
// stays, one of 31 days goes. A date in the future is no reason to delete.
TEST_F(Housekeeping, PruningDeletesDbFilesMoreThanThirtyWholeDaysOld)
{
    const QDateTime now = m_clock.nowLocal();
    const QDir dir(backupDir());
    touch(dir.filePath("mirel_zor backup_kept.db"), now.addSecs(-(30 * 24 + 23) * 3600));
    touch(dir.filePath("mirel_zor backup_old.db"), now.addDays(-31));
    // The name need not be that of a backup: the ending .db is enough. It is matched by case, so
    // upper.DB stays.
    touch(dir.filePath("old.db"), now.addDays(-40));
    touch(dir.filePath("future.db"), now.addDays(3));
    touch(dir.filePath("upper.DB"), now.addDays(-40));
    touch(dir.filePath("notes.txt"), now.addDays(-40));
    // A folder whose name ends in .db is no backup file: it stays, and the pruning does not go
    // into it either.
    QDir().mkpath(dir.filePath("folder.db"));
    touch(dir.filePath("folder.db/inner.db"), now.addDays(-40));

    DatabaseBackupService().deleteOldBackupFiles();

    EXPECT_EQ(filesIn(backupDir()),
              (std::set<QString> { "mirel_zor backup_kept.db", "future.db", "upper.DB", "notes.txt",
                                   "folder.db" }));
    EXPECT_TRUE(QFileInfo::exists(dir.filePath("folder.db/inner.db")));
}

// Start-up prunes before startHousekeeping returns, but the backup and the deletion wait for their
// first tick, so opening the counter is not held up by them.
TEST_F(Housekeeping, StartupPrunesOnceAndStartsTheThreeTimersWithoutRunningThem)
{
    DatabaseService &db = DatabaseService::instance();
    db.initializeDatabase();
    touch(QDir(backupDir()).filePath("mirel_zor backup_old.db"), m_clock.nowLocal().addDays(-31));
    db.exec("INSERT INTO activity_log (al_date) VALUES ('2020-01-01')");

    QObject owner;
    DatabaseBackupService backups;
    SchedulerService *scheduler = startup::startHousekeeping(db, backups, &owner);

    EXPECT_TRUE(filesIn(backupDir()).empty()); // pruned, and no backup taken
    EXPECT_EQ(RawDb(dbFile()).scalar("SELECT count(*) FROM activity_log").toInt(),
              1); // nothing deleted yet

    std::map<QString, std::chrono::milliseconds> periods;
    for (PeriodicTimer *timer : scheduler->findChildren<PeriodicTimer *>())
        periods[timer->objectName()] = timer->period();
    using namespace std::chrono;
    // The timers are told apart by their object names. 30 days are 2,592,000,000 ms, more than a
    // signed 32-bit integer holds (2,147,483,647), hence the waiting in steps tested further down.
    EXPECT_EQ(periods,
              (std::map<QString, milliseconds> { { "backup", minutes(90) },
                                                 { "backupPruning", hours(30 * 24) },
                                                 { "oldDataDeletion", hours(24) } }));

    // Each tick runs its job.
    QSignalSpy finished(scheduler, &SchedulerService::jobFinished);
    // The signal is emitted by hand in place of waiting for the periods. The spy is set up
    // beforehand, so a job that finishes at once is counted too.
    for (PeriodicTimer *timer : scheduler->findChildren<PeriodicTimer *>())
        emit timer->timeout();
    // The jobs may finish in any order and several within one wait, so the count decides, and each
    // wait gives up after ten seconds.
    while (finished.count() < 3)
        ASSERT_TRUE(finished.wait(10000));
    EXPECT_EQ(filesIn(backupDir()).size(), 1u);
    EXPECT_EQ(RawDb(dbFile()).scalar("SELECT count(*) FROM activity_log").toInt(), 0);
}

// The period and the step are shortened so that the stepping can be watched. 60 is no multiple of
// 7: eight steps make 56 ms, with 4 still to go. A tick per step would be wrong, and so would a
// timer that stops after its first period.
TEST(PeriodicTimerTest, LongPeriodsAreWaitedOutInSteps)
{
    // A period longer than one step still ticks once per period, repeatedly.
    PeriodicTimer timer(std::chrono::milliseconds(60), nullptr, std::chrono::milliseconds(7));
    QSignalSpy ticks(&timer, &PeriodicTimer::timeout);
    timer.start();
    ASSERT_TRUE(ticks.wait(5000));
    // A second tick may already have come in during the first wait, and waiting for yet another
    // would then be needless.
    ASSERT_TRUE(ticks.count() >= 2 || ticks.wait(5000));
    EXPECT_GE(ticks.count(), 2);
}

namespace {
// Gives the permission bits together with setuid, setgid and sticky, or -1 if the file cannot be
// examined. As -1 equals no mode, a missing file fails the comparison. stat follows links, so this
// is the mode of what a link points to.
int modeOf(const QString &path)
{
    struct stat st
    {
    };
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? int(st.st_mode & 07777) : -1;
}
} // namespace

TEST_F(Housekeeping, TheStoreAndItsBackupsAreTheOwnersOnlyWhateverTheUmask)
{
    // With this mask a file created in the ordinary way gets 0644 and a folder 0755. The 0600 and
    // 0700 expected below can thus only come from the program itself. The mask belongs to the
    // whole process and is put back at the end.
    const mode_t before = ::umask(022); // a desktop session's usual mask
    DatabaseService &db = DatabaseService::instance();
    db.initializeDatabase();
    // A write is needed for the -wal and -shm files to exist, which expectPrivate examines along
    // with the database.
    db.insertLogs("", "written through the write-ahead log", "HomePage", "Proceed", "Proceed",
                  "operator01");
    const QString data = QFileInfo(dbFile()).absolutePath();
    auto expectPrivate = [&](const char *when) {
        SCOPED_TRACE(when);
        EXPECT_EQ(modeOf(data), 0700);
        for (const QString &file : { dbFile(), dbFile() + "-wal", dbFile() + "-shm" })
            EXPECT_EQ(modeOf(file), 0600) << file.toStdString();
    };
    expectPrivate("a new store");

    const QString backup = runTask(DatabaseBackupService().backupDatabaseFile());
    ASSERT_FALSE(backup.isEmpty());
    EXPECT_EQ(modeOf(backupDir()), 0700);
    EXPECT_EQ(modeOf(backup), 0600);

    // A store left open to everyone (an older version, a copy) is closed again when opened, before
    // SQLite makes its -wal and -shm files beside it.
    db.close();
    ::chmod(QFile::encodeName(data).constData(), 0755);
    ::chmod(QFile::encodeName(dbFile()).constData(), 0644);
    // The store was closed above, so this write opens it again, and that is when the modes are put
    // right.
    db.insertLogs("", "again", "HomePage", "Proceed", "Proceed", "operator01");
    expectPrivate("a store that was open to everyone");

    // At start-up the backups and the exports left open are closed too; a settings file others can
    // read is reported, and only then.
    ::chmod(QFile::encodeName(backup).constData(), 0644);
    const QString exports = m_root.filePath("exports");
    QDir().mkpath(exports);
    QFile exported(exports + "/report.csv");
    ASSERT_TRUE(exported.open(QIODevice::WriteOnly));
    exported.close();
    ::chmod(QFile::encodeName(exported.fileName()).constData(), 0644);
    const QString ini = m_root.filePath("counter.ini");
    QFile settings(ini);
    ASSERT_TRUE(settings.open(QIODevice::WriteOnly));
    settings.close();
    ::chmod(QFile::encodeName(ini).constData(), 0640);
    // Tightens the backups and exports itself but leaves the settings file alone and returns a
    // warning about it. Of the files opened up here, only the settings file may therefore appear
    // in the list.
    const QStringList warnings = startup::protectFiles(ini);
    ASSERT_EQ(warnings.size(), 1);
    EXPECT_TRUE(warnings[0].contains(ini));
    EXPECT_EQ(modeOf(backup), 0600);
    EXPECT_EQ(modeOf(exports), 0700);
    EXPECT_EQ(modeOf(exported.fileName()), 0600);
    EXPECT_EQ(modeOf(ini), 0640) << "the settings file is the administrator's to change";
    ::chmod(QFile::encodeName(ini).constData(), 0600);
    EXPECT_EQ(startup::protectFiles(ini), QStringList());
    // One row for two calls: the call that found nothing to warn about logged nothing.
    EXPECT_EQ(RawDb(dbFile())
                  .scalar("SELECT count(*) FROM activity_log WHERE al_module = 'Startup'")
                  .toInt(),
              1);
    ::umask(before);
}

TEST_F(Housekeeping, ALinkInPlaceOfTheStoreOrOfItsFoldersIsNeverFollowed)
{
    // A link where the counter keeps a file or a folder, to one elsewhere that is open to all: the
    // counter refuses it, changes nothing at the target and writes nothing through the link.
    enum class Step { OpenStore, Backup, Export };
    // link is the path, relative to the test's root, at which the link is placed; folder says what
    // kind of target it has, and step which operation is to come upon it.
    struct Case
    {
        const char *what;
        QString link;
        bool folder;
        Step step;
    };
    const std::vector<Case> cases = {
        { "the data folder", "databases", true, Step::OpenStore },
        { "the database file", "databases/mirel_zor.db", false, Step::OpenStore },
        { "its write-ahead log", "databases/mirel_zor.db-wal", false, Step::OpenStore },
        { "the backup folder", "backups", true, Step::Backup },
        { "the export folder", "exports", true, Step::Export },
    };
    DatabaseService &db = DatabaseService::instance();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        QTemporaryDir root;
        ASSERT_TRUE(root.isValid());
        // The store is one shared instance, so it has to be closed before the paths change: the
        // next opening then takes place under the new root.
        db.close();
        Paths::setOverrides(
            { root.filePath("databases"), root.filePath("backups"), root.filePath("exports") });
        const QString target = root.filePath(c.folder ? "elsewhere" : "elsewhere.db");
        if (c.folder) {
            ASSERT_TRUE(QDir().mkdir(target));
        } else {
            QFile file(target);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        }
        ::chmod(QFile::encodeName(target).constData(), c.folder ? 0755 : 0644);
        // Only the folder above the link is created. The place of the link itself must stay free,
        // or creating the link would fail.
        ASSERT_TRUE(QDir().mkpath(QFileInfo(root.filePath(c.link)).absolutePath()));
        ASSERT_TRUE(QFile::link(target, root.filePath(c.link)));

        switch (c.step) {
        case Step::OpenStore:
            EXPECT_THROW(db.initializeDatabase(), std::exception);
            break;
        case Step::Backup:
            // Only the backup folder is a link in this case, so the store opens normally. The
            // refusal then shows as an empty path, not as an exception as it does when the store
            // is opened.
            db.initializeDatabase();
            EXPECT_EQ(runTask(DatabaseBackupService().backupDatabaseFile()), QString());
            break;
        case Step::Export:
            try {
                ExportCsvUtil().exportToCsv("C1", "ravi", "Date: x", "Day Report", { "A" },
                                            { { 1 } });
                // Reached only if the export did not throw. The message is checked below, so that
                // a failure for some other reason does not pass for the refusal.
                ADD_FAILURE() << "exported through the link";
            } catch (const std::exception &e) {
                EXPECT_TRUE(QString::fromUtf8(e.what()).contains("is a symbolic link")) << e.what();
            }
            break;
        }
        // Closed before the target is examined, so that a write held back until closing would show
        // there as well.
        db.close();
        EXPECT_EQ(modeOf(target), c.folder ? 0755 : 0644);
        if (c.folder)
            EXPECT_EQ(
                QDir(target).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
                QStringList());
        else
            EXPECT_EQ(QFileInfo(target).size(), 0);
        // The link must still be a link: replacing it with a real file or folder would also leave
        // the target untouched, but it is not a refusal.
        EXPECT_TRUE(QFileInfo(root.filePath(c.link)).isSymLink());
    }
    // The overrides outlive this test and point into temporary folders that are already deleted,
    // so the fixture's own folders are set again.
    Paths::setOverrides(
        { m_root.filePath("databases"), m_root.filePath("backups"), m_root.filePath("exports") });
}

namespace {

// A disk with this many bytes free, whatever the data folder's disk really has.
struct FixedFreeSpace : disk_space::FreeSpace
{
    qint64 bytes;
    // Takes effect from construction to destruction, as a pointer to this object is installed. Two
    // alive at once do not nest: destroying one uninstalls the other as well.
    explicit FixedFreeSpace(qint64 free)
        : bytes(free)
    {
        disk_space::FreeSpace::install(this);
    }
    ~FixedFreeSpace() override { disk_space::FreeSpace::install(nullptr); }
    std::optional<qint64> available(const QString &) const override { return bytes; }
};

// Counts the logged warnings by the occasion on which the disk was checked, 'Backup' or 'Startup',
// which is kept in al_op.
int lowDiskRows(const QString &dbFile, const QString &when)
{
    return RawDb(dbFile)
        .scalar("SELECT count(*) FROM activity_log WHERE al_module = 'Disk Space' AND al_type = "
                "'Low Disk Space' AND al_op = '"
                + when + "'")
        .toInt();
}

} // namespace

// A backup that would leave less than a day of sales free is skipped, said and logged; with room
// again the next tick writes it. The margin is the store's size (the next backup) and a day.
TEST_F(Housekeeping, ABackupThatWouldLeaveNoRoomForADayOfSalesIsSkippedSaidAndLogged)
{
    DatabaseService::instance().initializeDatabase();
    for (int i = 1; i <= 200; ++i)
        store_rows::addUnsentOrder(QStringLiteral("L%1").arg(i, 31, 10, QLatin1Char('0')));
    // Closing the last connection makes SQLite move the write-ahead log into the database file.
    // The size read next then covers all 200 orders, and the limits below are computed from it.
    DatabaseService::instance().close();
    const qint64 store = QFileInfo(dbFile()).size();
    QSignalSpy said(&disk_space::Watch::instance(), &disk_space::Watch::low);
    {
        // Room for a day of sales, not for the backup as well.
        const FixedFreeSpace full(disk_space::dayOfSalesBytes + store / 2);
        // Needed are the size of the store and a day of sales; free is a day and half the store.
        // For a store of 4 MB the backup would eat 2 MB into the day's reserve, so it is skipped
        // before a file is written.
        EXPECT_EQ(runTask(DatabaseBackupService().backupDatabaseFile()), "");
        EXPECT_TRUE(filesIn(backupDir()).empty());
        ASSERT_EQ(said.count(), 1);
        const QString message = said.at(0).at(0).toString();
        EXPECT_TRUE(message.startsWith("The disk is almost full: ")) << message.toStdString();
        EXPECT_TRUE(message.contains("Backups are paused")) << message.toStdString();
        DatabaseService::instance().close();
        EXPECT_EQ(lowDiskRows(dbFile(), "Backup"), 1);
    }
    {
        // One store size more than needed, so the backup goes through. The spy is the same as
        // before, and its count staying at 1 shows that no second warning came.
        const FixedFreeSpace room(disk_space::dayOfSalesBytes + 2 * store);
        EXPECT_NE(runTask(DatabaseBackupService().backupDatabaseFile()), "");
        EXPECT_EQ(said.count(), 1) << "nothing said with room enough";
    }
}

// At start the window says it over the first screen, in red, and the log has the row.
TEST_F(Housekeeping, ALowDiskIsSaidOverTheSignInScreenAtStart)
{
    DatabaseService::instance().initializeDatabase();
    // First far too little space, then plenty. The second round shows that the message depends on
    // the space and does not appear at every start.
    for (const qint64 free : { qint64(1024 * 1024), 100 * disk_space::dayOfSalesBytes }) {
        SCOPED_TRACE(free);
        // Set up before the window, whose start makes the check.
        const FixedFreeSpace disk(free);
        auto *signIn = new QLabel("sign-in");
        MyApp window(signIn);
        window.show();
        settle(3);
        QStringList said;
        // Takes only the visible snack bars that do not report success, so other messages on the
        // screen do not disturb the comparison.
        for (TransientMessage *m : visible<TransientMessage>(&window))
            if (m->kind() == TransientMessage::Kind::SnackBar && !m->success())
                said << m->text();
        // The amount needed is shown in whole megabytes, rounded up by the added 1: 3.5 MB becomes
        // 3 + 1 = 4. check() is asked while the fixed free space is still installed, so both sides
        // rest on the same state.
        if (free < disk_space::dayOfSalesBytes)
            EXPECT_EQ(
                said,
                QStringList { "The disk is almost full: 1 MB free, and the counter needs "
                              + QString::number(disk_space::check().needed / (1024 * 1024) + 1)
                              + " MB for its backup and a day of sales. Backups are paused. "
                                "Free some space before sales stop." });
        else
            EXPECT_TRUE(said.isEmpty());
    }
    DatabaseService::instance().close();
    // Both starts wrote to the same store, and just the one with little space left a row.
    EXPECT_EQ(lowDiskRows(dbFile(), "Startup"), 1);
}
