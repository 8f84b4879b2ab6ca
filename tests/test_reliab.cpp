// Reliability under a misbehaving service and a full disk: whatever goes wrong, no order is lost,
// none is half-written and none reaches the service twice.

#include "reliab/storeChecks.h"
#include "services/bookingService.h"
#include "services/databaseBackupService.h"
#include "services/signInService.h"
#include "services/syncService.h"
#include "support/runTask.h"
#include "support/serviceBackedTest.h"
#include "support/testSystem.h"
#include "testing/fakeConnectivity.h"

#include <QDir>

namespace {

// Stands in for the sync screen. Messages and the success dialog go into one list in the order
// they come, so a test can look for what the operator would have been told.
struct Quiet : SyncScreenContext
{
    QStringList said;
    void showSnackBar(const QString &text, bool, int) override { said << text; }
    void openProgress() override { }
    void closeProgress() override { }
    void showSuccessDialog() override { said << "Sync Completed!"; }
};

class MisbehavingService : public ServiceBackedTest
{
protected:
    void SetUp() override
    {
        // A service of its own per test: the checks compare everything it holds with this store.
        ASSERT_NO_FATAL_FAILURE(startOwnService({ { "operator01", "Secret@123" } }));
        ServiceBackedTest::SetUp();
        s_service->installCounterSettings(1); // a one-second time-out keeps the slow cases short
        Connectivity::install(&m_net);
        const SignInOutcome signedIn
            = test_support::runTask(SignInService::loginFromAPI("operator01", "Secret@123"));
        ASSERT_EQ(signedIn.next, SignInOutcome::Next::Home) << signedIn.message.toStdString();
    }
    void TearDown() override
    {
        s_service->setFault("sync/ticketdata", std::nullopt);
        Connectivity::install(nullptr);
        ServiceBackedTest::TearDown();
    }

    // Orders as the counter stores them, with their tickets, not yet sent.
    void sell(int count)
    {
        // All orders of one call are committed together.
        DatabaseService::Transaction transaction(DatabaseService::instance());
        for (int i = 0; i < count; ++i) {
            // The counter runs on across calls, so a second sell() never repeats a number. The
            // first is "R", thirty zeros and "1", 32 characters in all.
            const QString no = QStringLiteral("R%1").arg(++m_sold, 31, 10, QLatin1Char('0'));
            addUnsentOrder(no, 2, 1, 100.0);
        }
        transaction.commit();
    }

    SyncService::RunResults run(Quiet &context)
    {
        return test_support::runTask(SyncService::syncData(context, "CNT01"));
    }

    FakeConnectivity m_net;
    int m_sold = 0;
};

} // namespace

TEST_F(MisbehavingService, AnyFaultAtAnyBatchIsMendedByTheNextCleanRun)
{
    // Early faults meet the upload before the service stores it; "late-" ones after, so the
    // counter hears of a failure for a batch the service already holds. A connection that goes
    // down under a batch is mended in the run itself: the batch is sent once more on a new
    // connection, and the service takes it (again, for "late-drop") as it stands.
    struct Kind
    {
        std::string fault;
        bool mendedInTheRun;
    };
    const std::vector<Kind> kinds = {
        { "drop", true },
        { "late-drop", true },
        { "delay:2500", false }, // beyond the counter's time-out
        { "late-delay:2500", false },
        { "http-error:500", false },
        { "late-http-error:503", false },
        { "raw:{\"status\":\"SUCC", false },
        { "late-raw:{\"status\":\"SUCCESS\",\"code\":200}", false }, // a number where text belongs
        { "late-plain-text", false },
    };
    for (const Kind &kind : kinds) {
        for (int position = 1; position <= 3; ++position) {
            const std::string fault = kind.fault + "@" + std::to_string(position);
            SCOPED_TRACE(fault);
            sell(210); // three batches: 100, 100, 10
            ASSERT_TRUE(s_service->setFault("sync/ticketdata", fault));
            Quiet faulty;
            const SyncService::RunResults first = run(faulty);
            ASSERT_EQ(first.size(), 3);
            for (int i = 0; i < 3; ++i)
                EXPECT_EQ(first[i].second, kind.mendedInTheRun || i + 1 != position)
                    << "batch " << i + 1;
            EXPECT_EQ(faulty.said.contains("Sync failed. Please try again later."),
                      !kind.mendedInTheRun)
                << faulty.said.join('|').toStdString();

            ASSERT_TRUE(s_service->setFault("sync/ticketdata", std::nullopt));
            Quiet clean;
            const SyncService::RunResults second = run(clean);
            if (kind.mendedInTheRun) {
                EXPECT_TRUE(second.isEmpty());
            } else {
                ASSERT_EQ(second.size(), 1);
                EXPECT_EQ(second[0], qMakePair(first[position - 1].first, true));
            }
            const QStringList faults = reliab::uploadFaults(dbFile(), s_service->ordersFile());
            ASSERT_TRUE(faults.isEmpty()) << faults.join('\n').toStdString();
        }
    }
}

TEST_F(MisbehavingService, ABatchWhoseResendFailsTooIsSentByTheRunAfter)
{
    sell(150);
    ASSERT_TRUE(s_service->setFault("sync/ticketdata", "late-http-error:500@2"));
    Quiet first;
    const SyncService::RunResults failed = run(first);
    ASSERT_EQ(failed.size(), 2);
    ASSERT_FALSE(failed[1].second);

    // The next run meets a fault on the resend; its new batches go through.
    sell(120);
    ASSERT_TRUE(s_service->setFault("sync/ticketdata", "http-error:502@1"));
    Quiet second;
    const SyncService::RunResults again = run(second);
    ASSERT_EQ(again.size(), 3);
    EXPECT_EQ(again[0], qMakePair(failed[1].first, false));
    ASSERT_TRUE(s_service->setFault("sync/ticketdata", "late-delay:2500@1"));
    Quiet third;
    const SyncService::RunResults third1 = run(third);
    ASSERT_EQ(third1.size(), 1);
    EXPECT_FALSE(third1[0].second);

    ASSERT_TRUE(s_service->setFault("sync/ticketdata", std::nullopt));
    Quiet clean;
    for (const auto &[batchId, ok] : run(clean))
        EXPECT_TRUE(ok) << batchId.toStdString();
    const QStringList faults = reliab::uploadFaults(dbFile(), s_service->ordersFile());
    EXPECT_TRUE(faults.isEmpty()) << faults.join('\n').toStdString();
}

TEST_F(MisbehavingService, ABatchThatCannotBeRecordedOnAFullDiskIsLeftWholeForTheNextRun)
{
    sell(150);
    DatabaseService &db = DatabaseService::instance();
    const int pages = db.firstRow("PRAGMA page_count")->value("page_count").toInt();
    db.exec(QStringLiteral("PRAGMA max_page_count = %1").arg(pages));
    Quiet full;
    const SyncService::RunResults failed = run(full);
    EXPECT_EQ(failed, (SyncService::RunResults { { "error", false } }));
    EXPECT_TRUE(full.said.contains("Sync failed. Please try again later."))
        << full.said.join('|').toStdString();
    const RawDb raw(dbFile());
    EXPECT_EQ(raw.scalar("SELECT count(*) FROM sync_mstr").toInt(), 0);
    EXPECT_EQ(raw.scalar("SELECT count(*) FROM order_mstr WHERE om_sync_status = 'True'").toInt(),
              0);

    db.exec(QStringLiteral("PRAGMA max_page_count = 1073741823"));
    Quiet clean;
    EXPECT_EQ(run(clean).size(), 2);
    const QStringList faults = reliab::uploadFaults(dbFile(), s_service->ordersFile());
    EXPECT_TRUE(faults.isEmpty()) << faults.join('\n').toStdString();
}

namespace {

class DiskFull : public StoreTest
{
protected:
    // The monument and its fees are stored before the booking loads its list, since it reads them
    // from the database. The text check confirms that the booking has picked the monument up.
    void SetUp() override
    {
        StoreTest::SetUp();
        DatabaseService &db = DatabaseService::instance();
        db.initializeDatabase();
        db.insertMonumentData("1204", "Old Fort", "Monument", "operator01");
        db.insertFeesData(40, 20, "1204", "Indian", 101, 0.0, 0.0, 5.0, 0.0, "operator01");
        m_booking.fetchMonumentListFromDatabase();
        ASSERT_EQ(m_booking.monumentText, "Old Fort");
    }

    int count(const QString &sql) const { return RawDb(dbFile()).scalar(sql).toInt(); }

    BookingState m_booking { QStringLiteral("operator01") };
};

} // namespace

TEST_F(DiskFull, ASaleThatDoesNotFitFailsWholeIsLoggedAndTheNextOneFits)
{
    ASSERT_TRUE(createOrder(m_booking, "CNT01"));
    DatabaseService &db = DatabaseService::instance();
    const int pages = db.firstRow("PRAGMA page_count")->value("page_count").toInt();
    // One page to spare: the order fits, its 150 tickets do not.
    db.exec(QStringLiteral("PRAGMA max_page_count = %1").arg(pages + 1));
    const int orders = count("SELECT count(*) FROM order_mstr");
    const int tickets = count("SELECT count(*) FROM ticket_mstr");

    m_booking.adultsText = "150";
    EXPECT_FALSE(createOrder(m_booking, "CNT01"));
    EXPECT_EQ(count("SELECT count(*) FROM order_mstr"), orders);
    EXPECT_EQ(count("SELECT count(*) FROM ticket_mstr"), tickets);
    const QString logged
        = RawDb(dbFile())
              .scalar("SELECT al_error FROM activity_log WHERE al_module = 'HomePage' AND al_op = "
                      "'Proceed Click handler Function.'")
              .toString();
    EXPECT_TRUE(logged.contains("full")) << logged.toStdString();

    // Space returns: the same sale goes through whole.
    db.exec(QStringLiteral("PRAGMA max_page_count = 1073741823"));
    const auto created = createOrder(m_booking, "CNT01");
    ASSERT_TRUE(created);
    EXPECT_EQ(
        count("SELECT count(*) FROM ticket_mstr WHERE tm_om_order_no = '" + created->orderNo + "'"),
        150);
    const QStringList faults = reliab::storeFaults(dbFile(), { created->orderNo });
    EXPECT_TRUE(faults.isEmpty()) << faults.join('\n').toStdString();
}

TEST_F(DiskFull, ABackupIntoAFullFolderGivesUpQuietlyAndLeavesNoFileBehind)
{
    // A store of some size, so that its snapshot cannot fit.
    m_booking.adultsText = "40";
    for (int i = 0; i < 20; ++i)
        ASSERT_TRUE(createOrder(m_booking, "CNT01"));
    DatabaseService::instance().exec("PRAGMA wal_checkpoint(TRUNCATE)");
    ASSERT_GT(QFileInfo(dbFile()).size(), 64 * 1024);
    QDir().mkpath(backupDir());

    QString path;
    {
        test_system::FileSizeLimit full(16 * 1024);
        ASSERT_TRUE(full.ok());
        path = test_support::runTask(DatabaseBackupService().backupDatabaseFile());
    }
    EXPECT_EQ(path, "");
    EXPECT_EQ(QDir(backupDir()).entryList(QDir::Files | QDir::Hidden).join(", ").toStdString(), "");

    // With room again the next backup is a whole snapshot.
    path = test_support::runTask(DatabaseBackupService().backupDatabaseFile());
    ASSERT_NE(path, "");
    const RawDb copy(path);
    EXPECT_EQ(copy.scalar("PRAGMA integrity_check").toString(), "ok");
    EXPECT_EQ(copy.scalar("SELECT count(*) FROM order_mstr").toInt(), 20);
}
