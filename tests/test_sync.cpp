// Upload runs against the reference ticketing service over HTTPS.

#include "controllers/sync_controller.h"
#include "services/common_service_dio.h"
#include "services/databaseServices.h"
#include "services/deviceLocation.h"
#include "services/signInService.h"
#include "services/syncService.h"
#include "support/runTask.h"
#include "support/serviceBackedTest.h"
#include "support/testEnv.h"
#include "testing/fakeConnectivity.h"

#include <QRegularExpression>
#include <QSet>
#include <functional>

namespace {

// Records what the operator would have seen.
struct RecordingContext : SyncScreenContext
{
    QStringList said;
    int progressOpen = 0;
    bool successDialog = false;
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
        ASSERT_TRUE(s_service->setFault("sync/ticketdata", std::nullopt));
    }
    void TearDown() override
    {
        Connectivity::install(nullptr);
        ServiceBackedTest::TearDown();
    }

    static void orders(int n, const QString &prefix, const QString &status = "PRINTED")
    {
        for (int i = 0; i < n; ++i)
            addUnsentOrder(prefix + QString::number(i), 1, 1, 40.0, status);
    }
    SyncService::RunResults run(RecordingContext &context)
    {
        return test_support::runTask(SyncService::syncData(context, "CNT01"));
    }
    int count(const QString &sql) const { return RawDb(dbFile()).scalar(sql).toInt(); }
    static int uploaded()
    {
        return RawDb(s_service->ordersFile())
            .scalar("SELECT count(*) FROM uploaded_orders")
            .toInt();
    }

    FakeConnectivity m_net;
};

} // namespace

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
    EXPECT_EQ(ids.size(), 3);
    EXPECT_TRUE(context.successDialog);
    EXPECT_EQ(context.progressOpen, 0);
    EXPECT_EQ(count("SELECT count(*) FROM order_mstr WHERE om_sync_status = 'True'"), 250);
    EXPECT_EQ(count("SELECT count(*) FROM sync_mstr WHERE sm_sync_status = 'Success'"), 250);
    EXPECT_EQ(uploaded() - before, 250);

    // Nothing left: no request, "All data is synced".
    RecordingContext again;
    EXPECT_TRUE(run(again).isEmpty());
    EXPECT_EQ(again.said, QStringList { "green: All data is synced" });
}

TEST_F(Sync, AFailedBatchIsSentAgainWithTheSameIdAndLandsOnce)
{
    orders(3, "RETRY");
    ASSERT_TRUE(s_service->setFault("sync/ticketdata", "http-error:500"));
    RecordingContext failing;
    const SyncService::RunResults first = run(failing);
    ASSERT_EQ(first.size(), 1);
    EXPECT_FALSE(first[0].second);
    EXPECT_TRUE(failing.said.contains("red: Sync failed. Please try again later."))
        << failing.said.join('|').toStdString();
    EXPECT_EQ(count("SELECT count(*) FROM sync_mstr WHERE sm_sync_status = 'Fail'"), 3);

    ASSERT_TRUE(s_service->setFault("sync/ticketdata", std::nullopt));
    const int before = uploaded();
    RecordingContext retry;
    const SyncService::RunResults second = run(retry);
    ASSERT_EQ(second.size(), 1);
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
    ASSERT_EQ(results.size(), 1);
    EXPECT_EQ(results[0].first, "CNT01999999");
    EXPECT_TRUE(results[0].second);
    EXPECT_EQ(count("SELECT count(*) FROM sync_mstr WHERE sm_sync_status = 'Success'"), 4);
}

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
    lost.onProgress = [&] { m_net.set(false); };
    EXPECT_TRUE(run(lost).isEmpty());
    EXPECT_EQ(lost.said, QStringList { "red: Internet connection lost. Syncing stopped." });
    EXPECT_EQ(lost.progressOpen, 0);
    EXPECT_EQ(count("SELECT count(*) FROM order_mstr WHERE om_sync_status = 'True'"),
              0); // still waiting
}

TEST_F(Sync, TheBatchCarriesEachOrderAsTheServiceReadsIt)
{
    orders(1, "P");
    orders(1, "C", "CANCELLED");
    DatabaseService::instance().updateTicketStatus("C0", "CANCELLED", "operator01", "wrong day");
    DatabaseService::instance().recordSyncBatch("CNT01000001");
    const wire::Json batch = SyncDataController::batchObject("CNT01000001");
    EXPECT_EQ(batch["status"], "SUCCESSFULLY_PROCESSED");
    EXPECT_EQ(batch["totalTransactions"], 2);
    EXPECT_EQ(batch["successfulTransactions"], 1);
    EXPECT_EQ(batch["failedTransactions"], 1);
    const wire::Json &p = batch["ticketDetails"][0];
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
    std::vector<std::string> keys;
    for (auto it = p.begin(); it != p.end(); ++it)
        keys.push_back(it.key());
    EXPECT_EQ(keys,
              (std::vector<std::string> { "orderNo", "tickets", "bookedDate", "userId", "counterId",
                                          "mnmtCode", "visitorType", "nationality", "adultCount",
                                          "childCount", "amount", "paymentMethod", "status",
                                          "remarks" }));
    EXPECT_EQ(SyncDataController::formatDate("2024-05-01T10:00:00.123"), "01-05-2024");
    EXPECT_THROW(SyncDataController::formatDate("01/05/2024"), std::runtime_error);
}
