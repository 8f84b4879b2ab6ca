// Upload runs against the reference ticketing service over HTTPS.

#include "services/common_service_dio.h"
#include "services/databaseServices.h"
#include "services/deviceLocation.h"
#include "services/signInService.h"
#include "services/syncService.h"
#include "services/sync_controller.h"
#include "support/countingRelay.h"
#include "support/runTask.h"
#include "support/serviceBackedTest.h"
#include "support/testEnv.h"
#include "testing/fakeConnectivity.h"
#include "testing/storeRows.h"

#include <QFile>
#include <QMap>
#include <QRegularExpression>
#include <QSet>
#include <functional>

namespace {

// Records what the operator would have seen.
struct RecordingContext : SyncScreenContext
{
    // Each snack bar text is kept in the order shown, with its colour in front, so a test that
    // compares the whole list also fails on an extra or missing message.
    QStringList said;
    // Opens minus closes, so zero after a run means the progress was closed as often as it was
    // opened. It does not tell whether it was opened at all.
    int progressOpen = 0;
    bool successDialog = false;
    // Runs inside openProgress, which lets a test change something after the run has started but
    // before the upload. Left empty, it does nothing.
    std::function<void()> onProgress;
    void showSnackBar(const QString &text, bool success, int) override
    {
        said << (success ? "green: " : "red: ") + text;
    }
    void openProgress() override
    {
        ++progressOpen;
        if (onProgress)
            onProgress();
    }
    void closeProgress() override { --progressOpen; }
    void showSuccessDialog() override { successDialog = true; }
};

// Signs in to a running service before each test and runs syncs against it. The service is started
// once for the suite and keeps its uploaded orders from test to test, so tests compare its count
// before and after. Counts on the local store are absolute and rely on it being empty when a test
// begins.
class Sync : public ServiceBackedTest
{
protected:
    static void SetUpTestSuite()
    {
        ASSERT_TRUE(startService({ { "operator01", "Secret@123" } }))
            << s_service->error().toStdString();
    }

    void SetUp() override
    {
        ServiceBackedTest::SetUp();
        Connectivity::install(&m_net);
        const SignInOutcome signedIn
            = test_support::runTask(SignInService::loginFromAPI("operator01", "Secret@123"));
        ASSERT_EQ(signedIn.next, SignInOutcome::Next::Home) << signedIn.message.toStdString();
        // A fault set by one test lives in the shared service and would still be there for the
        // next test, so it is cleared here.
        ASSERT_TRUE(s_service->setFault("sync/ticketdata", std::nullopt));
    }
    void TearDown() override
    {
        // The fake is a member of the fixture, so the pointer to it must be taken back before the
        // fixture is destroyed.
        Connectivity::install(nullptr);
        ServiceBackedTest::TearDown();
    }

    static void orders(int n, const QString &prefix, const QString &status = "PRINTED")
    {
        // Order numbers are the prefix plus an index, BULK0 to BULK249 for 250 orders. Each test
        // needs its own prefix, because the service stores a repeated order number once and the
        // count of uploads would come out short.
        for (int i = 0; i < n; ++i)
            addUnsentOrder(prefix + QString::number(i), 1, 1, 40.0, status);
    }
    SyncService::RunResults run(RecordingContext &context)
    {
        // Waits for the run to end and returns one pair for each batch it reports: the batch id
        // and whether the upload succeeded. The counter given here is the start of the ids of new
        // batches.
        return test_support::runTask(SyncService::syncData(context, "CNT01"));
    }
    // Reads the store's file directly, so the checks do not depend on DatabaseService reporting
    // its own writes correctly.
    int count(const QString &sql) const { return RawDb(dbFile()).scalar(sql).toInt(); }
    static int uploaded()
    {
        // Counts everything the service has taken since the suite began, not just this test's
        // orders.
        return RawDb(s_service->ordersFile())
            .scalar("SELECT count(*) FROM uploaded_orders")
            .toInt();
    }

    FakeConnectivity m_net;
};

} // namespace

// 250 orders make batches of 100, 100 and 50, so three results are expected. A size that divides
// evenly would not show that the last, partly filled batch is sent too.
TEST_F(Sync, OrdersGoUpInBatchesOfAHundredAndTheRunSaysSo)
{
    const int before = uploaded();
    orders(250, "BULK");
    RecordingContext context;
    const SyncService::RunResults results = run(context);
    ASSERT_EQ(results.size(), 3);
    QSet<QString> ids;
    for (const auto &[id, ok] : results) {
        EXPECT_TRUE(ok) << id.toStdString();
        EXPECT_TRUE(QRegularExpression("^CNT01[0-9]{6}$").match(id).hasMatch()) << id.toStdString();
        ids << id;
    }
    // The set drops duplicates, so three entries prove that the batches got different ids.
    EXPECT_EQ(ids.size(), 3);
    EXPECT_TRUE(context.successDialog);
    EXPECT_EQ(context.progressOpen, 0);
    EXPECT_EQ(count("SELECT count(*) FROM order_mstr WHERE om_sync_status = 'True'"), 250);
    // The order table and the sync table are marked separately: the first keeps an order out of
    // later batches, the second holds the outcome for each order in a batch.
    EXPECT_EQ(count("SELECT count(*) FROM sync_mstr WHERE sm_sync_status = 'Success'"), 250);
    EXPECT_EQ(uploaded() - before, 250);

    // Nothing left: no request, "All data is synced".
    RecordingContext again;
    EXPECT_TRUE(run(again).isEmpty());
    EXPECT_EQ(again.said, QStringList { "green: All data is synced" });
}

// The relay sits between the program and the service and counts connections. The sign-in in SetUp
// went straight to the service before the address was changed, so it is not part of the count.
TEST_F(Sync, ARunGoesOverOneConnection)
{
    orders(250, "ONE");
    test_support::CountingRelay relay;
    ASSERT_TRUE(relay.start(quint16(s_service->port())));
    Settings s = Settings::current();
    // Only the address differs from the current settings; the rest is carried over in the copy.
    s.serviceBaseUrl = QUrl(relay.baseUrl(s_service->baseUrl()));
    Settings::install(s);
    RecordingContext context;
    const SyncService::RunResults results = run(context);
    ASSERT_EQ(results.size(), 3);
    for (const auto &[id, ok] : results)
        EXPECT_TRUE(ok) << id.toStdString();
    EXPECT_EQ(relay.accepted(), 1) << "three batches, one TLS connection";
    // None closed, together with one accepted, means the connection was still open after the third
    // batch.
    EXPECT_EQ(relay.closed(), 0);
}

TEST_F(Sync, AFailedBatchIsSentAgainWithTheSameIdAndLandsOnce)
{
    orders(3, "RETRY");
    ASSERT_TRUE(s_service->setFault("sync/ticketdata", "http-error:500"));
    RecordingContext failing;
    const SyncService::RunResults first = run(failing);
    ASSERT_EQ(first.size(), 1);
    // A batch that failed is still in the results, marked false, unlike one that was set aside.
    EXPECT_FALSE(first[0].second);
    EXPECT_TRUE(failing.said.contains("red: Sync failed. Please try again later."))
        << failing.said.join('|').toStdString();
    // The sync table has a row for each order in the batch, so one failed batch of three orders
    // gives three rows.
    EXPECT_EQ(count("SELECT count(*) FROM sync_mstr WHERE sm_sync_status = 'Fail'"), 3);

    ASSERT_TRUE(s_service->setFault("sync/ticketdata", std::nullopt));
    // Taken after the failed run, so the difference counts just what the retry adds.
    const int before = uploaded();
    RecordingContext retry;
    const SyncService::RunResults second = run(retry);
    ASSERT_EQ(second.size(), 1);
    // Keeping the id is what ties the retry to the first attempt. A new id would mean the orders
    // had been put in a second batch.
    EXPECT_EQ(second[0].first, first[0].first);
    EXPECT_TRUE(second[0].second);
    EXPECT_EQ(count("SELECT count(*) FROM sync_mstr WHERE sm_sync_status = 'Success'"), 3);
    EXPECT_EQ(uploaded() - before, 3);

    // The same batch sent once more leaves each order once at the service.
    EXPECT_TRUE(test_support::runTask(SyncService::syncDataWithServer(retry, first[0].first)));
    EXPECT_EQ(uploaded() - before, 3);
}

TEST_F(Sync, ABatchRecordedButNeverSentGoesWithTheNextRun)
{
    orders(4, "CUT");
    // A run that recorded its batch and ended before sending it (the program closed).
    ASSERT_EQ(DatabaseService::instance().recordSyncBatch("CNT01999999"), 4);
    RecordingContext context;
    const SyncService::RunResults results = run(context);
    // One result under the recorded id shows that the run picked up the old batch and did not also
    // pack its four orders into a new one.
    ASSERT_EQ(results.size(), 1);
    EXPECT_EQ(results[0].first, "CNT01999999");
    EXPECT_TRUE(results[0].second);
    EXPECT_EQ(count("SELECT count(*) FROM sync_mstr WHERE sm_sync_status = 'Success'"), 4);
}

// The connection is checked at two points, before the progress opens and again once it is open,
// and each has its own message. Both ways the run returns no results.
TEST_F(Sync, NoConnectionOrALostOneStopsTheRun)
{
    orders(2, "NET");
    m_net.set(false);
    RecordingContext offline;
    EXPECT_TRUE(run(offline).isEmpty());
    EXPECT_EQ(offline.said, QStringList { "red: No internet connection. Please try again later." });
    EXPECT_EQ(offline.progressOpen, 0);

    m_net.set(true);
    RecordingContext lost;
    // The first check has passed by the time the progress opens, so dropping the connection here
    // reaches the second check.
    lost.onProgress = [&] { m_net.set(false); };
    EXPECT_TRUE(run(lost).isEmpty());
    EXPECT_EQ(lost.said, QStringList { "red: Internet connection lost. Syncing stopped." });
    // The progress was opened in this run, so zero means that stopping early closed it as well.
    EXPECT_EQ(lost.progressOpen, 0);
    EXPECT_EQ(count("SELECT count(*) FROM order_mstr WHERE om_sync_status = 'True'"),
              0); // still waiting
}

TEST_F(Sync, TheBatchCarriesEachOrderAsTheServiceReadsIt)
{
    orders(1, "P");
    orders(1, "C", "CANCELLED");
    // The reason given with the cancellation is what later appears as the order's remarks.
    DatabaseService::instance().updateTicketStatus("C0", "CANCELLED", "operator01", "wrong day");
    DatabaseService::instance().recordSyncBatch("CNT01000001");
    const wire::Json batch = SyncDataController::batchObject("CNT01000001");
    // The batch status stays the same although one of its orders is cancelled. The cancelled order
    // shows in the counts instead: 2 in total, 1 successful, 1 failed.
    EXPECT_EQ(batch["status"], "SUCCESSFULLY_PROCESSED");
    EXPECT_EQ(batch["totalTransactions"], 2);
    EXPECT_EQ(batch["successfulTransactions"], 1);
    EXPECT_EQ(batch["failedTransactions"], 1);
    const wire::Json &p = batch["ticketDetails"][0];
    // Compared as text, so the order of tickets and of their keys counts too. A ticket number is
    // the order number, A for adult or C for child, and a number: P0 with one of each gives P0A1
    // and P0C1.
    EXPECT_EQ(
        wire::jsonText(p["tickets"]),
        R"([{"ticketNo":"P0A1","ticketType":"adult"},{"ticketNo":"P0C1","ticketType":"child"}])");
    EXPECT_EQ(p["bookedDate"], "01-05-2024");
    EXPECT_EQ(p["visitorType"], 101);
    EXPECT_EQ(p["nationality"], "INDIAN");
    EXPECT_EQ(p["paymentMethod"], "cash");
    EXPECT_EQ(p["amount"], 40.0);
    EXPECT_EQ(p["remarks"], "");
    EXPECT_EQ(batch["ticketDetails"][1]["remarks"], "wrong day");
    // Keys are collected in the order they are stored, so a key that is added, missing or moved
    // makes the comparison fail.
    std::vector<std::string> keys;
    for (auto it = p.begin(); it != p.end(); ++it)
        keys.push_back(it.key());
    EXPECT_EQ(keys,
              (std::vector<std::string> { "orderNo", "tickets", "bookedDate", "userId", "counterId",
                                          "mnmtCode", "visitorType", "nationality", "adultCount",
                                          "childCount", "amount", "paymentMethod", "status",
                                          "remarks" }));
    // The date is turned to day, month, year and a time after it is dropped.
    EXPECT_EQ(SyncDataController::formatDate("2024-05-01T10:00:00.123"), "01-05-2024");
    EXPECT_EQ(SyncDataController::formatDate("2024-12-31"), "31-12-2024");
    // Wrong separators, days and months that do not exist, a one-digit day, empty text, a trailing
    // character and a letter in the year must all throw, so that no made-up date gets into a
    // batch.
    for (const char *unreadable :
         { "01/05/2024", "2024-02-30", "2024-13-01", "2024-05-0", "", "2024-05-1x", "20x4-05-01" })
        EXPECT_THROW(SyncDataController::formatDate(unreadable), std::runtime_error) << unreadable;
}

TEST_F(Sync, ABatchRefusedForGoodIsSetAsideOnceAndHoldsUpNoOther)
{
    orders(2, "AWAY");
    // Recorded before the next orders are added, so this batch holds the two AWAY orders and the
    // three FINE orders are left for a new one.
    ASSERT_EQ(DatabaseService::instance().recordSyncBatch("CNT01000403"), 2);
    DatabaseService::instance().updateSyncMasterStatus("CNT01000403", "Fail");
    orders(3, "FINE");
    // The earlier batch goes first and is refused; the new one behind it is taken.
    ASSERT_TRUE(s_service->setFault("sync/ticketdata", "http-error:403@1"));
    const int before = uploaded();
    RecordingContext context;
    const SyncService::RunResults results = run(context);
    // The refused batch is left out of the results, which is why the run still ends with the
    // success dialog.
    ASSERT_EQ(results.size(), 1);
    EXPECT_NE(results[0].first, "CNT01000403");
    EXPECT_TRUE(results[0].second);
    EXPECT_TRUE(context.successDialog);
    EXPECT_EQ(context.said,
              QStringList { "red: 2 orders were set aside and will not be sent again. The server "
                            "refused them: Injected failure" });
    // The two refused orders never reached the service's table: the difference is 3, not 5.
    EXPECT_EQ(uploaded() - before, 3);
    EXPECT_EQ(count("SELECT count(*) FROM sync_mstr WHERE sm_btch_id = 'CNT01000403' AND "
                    "sm_sync_status = 'Set aside'"),
              2);
    // One log entry stands for the whole batch, with the number of orders in its text, while the
    // sync table above has a row for each order.
    EXPECT_EQ(count("SELECT count(*) FROM activity_log WHERE al_module = 'Sync' AND al_op = 'Set "
                    "aside' AND al_msg = 'Batch CNT01000403 set aside: 2 orders, HTTP 403' "
                    "AND al_error = 'Injected failure'"),
              1);

    // Nothing is sent again and nothing more is said about it.
    RecordingContext next;
    EXPECT_TRUE(run(next).isEmpty());
    EXPECT_EQ(next.said, QStringList { "green: All data is synced" });
    // Set aside counts as finished, so these orders cannot bring the operator back to a sync that
    // has nothing to send.
    EXPECT_EQ(DatabaseService::instance().countPendingSync(), 0);
}

TEST_F(Sync, OnlyARefusalOfTheBatchItselfSetsItAside)
{
    // Each case gives the answer of the service and the stored status after one run and after two.
    // A 409 is final at once, a 400 needs a second refusal, and the others leave the batch to be
    // tried again.
    const struct
    {
        const char *fault;
        const char *afterFirst;
        const char *afterSecond;
    } cases[] = {
        { "http-error:409", "Set aside", "Set aside" },
        { "http-error:400", "Refused", "Set aside" }, // the same refusal twice
        { "http-error:401", "Fail", "Fail" }, // a sign-in that ran out, not the batch
        { "http-error:429", "Fail", "Fail" },
        { "http-error:503", "Fail", "Fail" },
    };
    int n = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.fault);
        // The counter is padded with zeros to six digits, so the first case gives CNT01000001. The
        // same text serves as the order prefix, which keeps orders of different cases apart.
        const QString id = QString("CNT01%1").arg(++n, 6, 10, QChar('0'));
        orders(1, id);
        ASSERT_EQ(DatabaseService::instance().recordSyncBatch(id), 1);
        // Without a limit the fault stays on, so both runs below get the same answer.
        ASSERT_TRUE(s_service->setFault("sync/ticketdata", c.fault));
        const QString status
            = "SELECT sm_sync_status FROM sync_mstr WHERE sm_btch_id = '" + id + "'";
        RecordingContext first, second;
        run(first);
        EXPECT_EQ(RawDb(dbFile()).scalar(status), c.afterFirst);
        run(second);
        EXPECT_EQ(RawDb(dbFile()).scalar(status), c.afterSecond);
        // Set aside, the batch is told of once and is not part of the run's outcome.
        const bool aside = QString(c.afterSecond) == "Set aside";
        // Counted over both runs together, because a 409 is told in the first and a 400 in the
        // second; either way the sum must be 1.
        EXPECT_EQ(first.said.filter("set aside").size() + second.said.filter("set aside").size(),
                  aside ? 1 : 0);
        EXPECT_EQ(second.said.contains("red: Sync failed. Please try again later."), !aside);
        DatabaseService::instance().updateSyncMasterStatus(id, "Success"); // out of the next case
    }
}

namespace {

// The demo's operators, each at the counter the demo script gives them.
class DemoCounter : public ServiceBackedTest
{
protected:
    static void SetUpTestSuite()
    {
        QFile script(COUNTER_DEMO_SCRIPT);
        ASSERT_TRUE(script.open(QIODevice::ReadOnly));
        const QString text = QString::fromUtf8(script.readAll());
        QMap<std::string, std::string> counters;
        // The first capture is the user name and the second the counter id, read from the script's
        // own text so that the test follows the script when a counter changes.
        const QRegularExpression account(
            R"re(account\["userName"\] == "(\w+)":\s*account\.update\(\{"counterId": "(\w+)")re");
        for (auto m = account.globalMatch(text); m.hasNext();) {
            const QRegularExpressionMatch match = m.next();
            counters[match.captured(1).toStdString()] = match.captured(2).toStdString();
        }
        // If the script's wording no longer fits the pattern, the test stops here; otherwise
        // accounts would silently get an empty counter id.
        ASSERT_EQ(counters.size(), 2);
        ASSERT_TRUE(startService({ { "asha", "Asha@2024" }, { "ravi", "Ravi@2024" } },
                                 [&](wire::Json &data) {
                                     for (wire::Json &a : data["accounts"])
                                         a["counterId"] = counters.value(a["userName"]);
                                 }))
            << s_service->error().toStdString();
    }
    void SetUp() override
    {
        ServiceBackedTest::SetUp();
        // No sign-in here: the test signs in as two operators in turn, at the moments it needs.
        Connectivity::install(&m_net);
    }
    void TearDown() override
    {
        Connectivity::install(nullptr);
        ServiceBackedTest::TearDown();
    }

    static SessionValues signIn(const QString &user, const QString &password)
    {
        const SignInOutcome signedIn
            = test_support::runTask(SignInService::loginFromAPI(user, password));
        // EXPECT is used because ASSERT returns without a value and does not compile in a function
        // that returns one.
        EXPECT_EQ(signedIn.next, SignInOutcome::Next::Home) << signedIn.message.toStdString();
        return signedIn.session;
    }
    // One order sold by the operator of `session` at the counter the sign-in gave.
    static void sell(const SessionValues &session, const QString &orderNo)
    {
        store_rows::addOrder({ .orderNo = orderNo,
                               .userId = session.userName,
                               .counterName = session.counterName,
                               .monumentCode = "1204",
                               .bookedDate = "2024-05-01",
                               .nationality = "Indian",
                               .nationalityCode = 101,
                               .adultCount = 1,
                               .childCount = 0,
                               .amount = 40.0,
                               .paymentMethod = "Cash",
                               .status = "PRINTED",
                               .syncStatus = "",
                               .createdAt = "2024-05-01 10:00:00.000" });
    }
    static SyncService::RunResults sync(const SessionValues &session, RecordingContext &context)
    {
        return test_support::runTask(SyncService::syncData(context, session.counterName));
    }
    static QString uploader(const QString &orderNo)
    {
        // Gives the id of the batch that brought the order to the service, or empty text if the
        // order is not there.
        return RawDb(s_service->ordersFile())
            .scalar("SELECT batch_id FROM uploaded_orders WHERE order_no = '" + orderNo + "'")
            .toString();
    }

    FakeConnectivity m_net;
};

} // namespace

// The orders waiting in the store are uploaded by whoever runs the sync, not by the one who sold
// them. Both orders carrying the id of the single batch shows this.
TEST_F(DemoCounter, ItsTwoOperatorsUploadEachOthersOrders)
{
    // ravi sells and leaves; asha's sync takes ravi's order up with her own.
    sell(signIn("ravi", "Ravi@2024"), "RAVI1");
    const SessionValues asha = signIn("asha", "Asha@2024");
    sell(asha, "ASHA1");
    RecordingContext byAsha;
    const SyncService::RunResults first = sync(asha, byAsha);
    ASSERT_EQ(first.size(), 1);
    EXPECT_TRUE(first[0].second) << byAsha.said.join('|').toStdString();
    EXPECT_EQ(uploader("RAVI1"), first[0].first);
    EXPECT_EQ(uploader("ASHA1"), first[0].first);

    // And the other way round.
    sell(asha, "ASHA2");
    const SessionValues ravi = signIn("ravi", "Ravi@2024");
    RecordingContext byRavi;
    const SyncService::RunResults second = sync(ravi, byRavi);
    ASSERT_EQ(second.size(), 1);
    EXPECT_TRUE(second[0].second) << byRavi.said.join('|').toStdString();
    EXPECT_EQ(uploader("ASHA2"), second[0].first);
    EXPECT_TRUE(byRavi.successDialog);
}
