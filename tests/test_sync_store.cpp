// How batches of orders are recorded for upload.

#include "models/sync_model.h"
#include "services/databaseServices.h"
#include "support/testEnv.h"
#include "testing/storeRows.h"

namespace {

// Seeds a fresh store with order rows written through store_rows instead of the booking code, so
// each test knows the order numbers and starts with an empty sync status on every row.
class SyncStore : public InitializedStoreTest
{
protected:
    // Numbers start at 0, so orders(250) writes O0 to O249. All rows share one creation time,
    // which therefore cannot tell them apart.
    static void orders(int n, const QString &prefix = "O")
    {
        for (int i = 0; i < n; ++i)
            store_rows::addOrder({ .orderNo = prefix + QString::number(i),
                                   .userId = "op1",
                                   .counterName = "C1",
                                   .bookedDate = "2024-05-01",
                                   .nationality = "Indian",
                                   .nationalityCode = 101,
                                   .adultCount = 2,
                                   .childCount = 1,
                                   .amount = 121.0,
                                   .paymentMethod = "Cash",
                                   .status = "PRINTED",
                                   .syncStatus = "",
                                   .createdBy = "System",
                                   .createdAt = "2024-05-01 10:00:00.000" });
    }
};

} // namespace

TEST_F(SyncStore, OrdersGoIntoBatchesOfAtMostAHundredEachOnce)
{
    orders(250);
    // 250 orders fill two batches of 100 and leave 50 for the third, so the fourth call finds
    // nothing unrecorded and returns 0.
    EXPECT_EQ(db().recordSyncBatch("C1000001"), 100);
    EXPECT_EQ(db().recordSyncBatch("C1000002"), 100);
    EXPECT_EQ(db().recordSyncBatch("C1000003"), 50);
    EXPECT_EQ(db().recordSyncBatch("C1000004"), 0);

    RawDb raw(dbFile());
    EXPECT_EQ(raw.scalar("SELECT count(*) FROM order_mstr WHERE om_sync_status = 'True'").toInt(),
              250);
    // 250 distinct tickets, together with group sizes that add up to 250, show that no order
    // landed in two batches.
    EXPECT_EQ(raw.scalar("SELECT count(DISTINCT sm_ticket_id) FROM sync_mstr").toInt(), 250);
    EXPECT_EQ(
        raw.query(
            "SELECT sm_btch_id, count(*) FROM sync_mstr GROUP BY sm_btch_id ORDER BY sm_btch_id"),
        (std::vector<RawDb::Row> {
            { "C1000001", 100LL }, { "C1000002", 100LL }, { "C1000003", 50LL } }));
    EXPECT_EQ(db().getUnsentBatchIds(), (QStringList { "C1000001", "C1000002", "C1000003" }));
    const auto first = db().getSyncBatchRows("C1000001");
    EXPECT_EQ(first.front().orderNo, "O0");
    EXPECT_EQ(first.front().syncStatus, "New");
    // This is the time of recording, not the 10:00:00 at which the order was created.
    EXPECT_EQ(first.front().syncAt, "2024-05-01T13:45:12.123");
    EXPECT_EQ(first.front().ticketStatus, "PRINTED");

    db().updateSyncMasterStatus("C1000001", "Success");
    db().updateSyncMasterStatus("C1000002", "Fail");
    // Success takes a batch off the list, while Fail keeps it there, as does having no answer yet,
    // the state of C1000003.
    EXPECT_EQ(db().getUnsentBatchIds(), (QStringList { "C1000002", "C1000003" }));
    // Refused once, a batch is sent again; set aside, it waits for no run.
    db().updateSyncMasterStatus("C1000002", "Refused");
    db().updateSyncMasterStatus("C1000003", "Set aside");
    EXPECT_EQ(db().getUnsentBatchIds(), (QStringList { "C1000002" }));
    // Only the refused C1000002 still counts with its 100 rows; the 100 accepted and the 50 set
    // aside do not.
    EXPECT_EQ(db().countPendingSync(), 100);
    db().updateSyncMasterStatus("C1000002", "Set aside");
    EXPECT_EQ(db().countPendingSync(), 0);
}

TEST_F(SyncStore, MissingOrderValuesGetTheirFallBacks)
{
    store_rows::addOrder({ .orderNo = "BARE", .userId = "op1" });
    db().insertSyncDataFromTicket("B1", "BARE");
    db().insertSyncDataFromTicket("B1", "NO-SUCH-ORDER"); // nothing to write
    const auto rows = RawDb(dbFile()).query("SELECT sm_user_id, sm_counter_name, sm_mnmt_code, "
                                            "sm_booked_date, sm_nationality, sm_nationality_code, "
                                            "sm_adult_count, sm_child_count, sm_amount, "
                                            "sm_payment_method, sm_ticket_status, sm_created_by, "
                                            "sm_created_at, sm_updated_by FROM sync_mstr");
    // A single row also shows that the unknown order number added nothing and raised no error.
    ASSERT_EQ(rows.size(), 1u);
    // The values stand in the order of the SELECT list above, so a column added there needs its
    // value at the same place here.
    const RawDb::Row expected = { "op1",
                                  "",
                                  "",
                                  "2024-05-01T13:45:12.123",
                                  "Unknown",
                                  "Unknown",
                                  0LL,
                                  0LL,
                                  0.0,
                                  "Unknown",
                                  "Pending",
                                  "System",
                                  "2024-05-01T13:45:12.123",
                                  "System" };
    EXPECT_EQ(rows[0], expected);
    EXPECT_EQ(db().getCancellationReason("NO-SUCH-ORDER"), "");
}

TEST_F(SyncStore, ABatchCutShortLeavesNoHalfRecord)
{
    orders(5);
    // The trigger lets three inserts through, seeing 0, 1 and 2 rows, and aborts the fourth, so
    // the batch of five fails midway.
    db().exec(
        "CREATE TRIGGER cut BEFORE INSERT ON sync_mstr WHEN (SELECT count(*) FROM sync_mstr) >= 3 "
        "BEGIN SELECT RAISE(ABORT, 'power lost'); END");
    EXPECT_THROW(db().recordSyncBatch("C1000001"), DatabaseError);
    RawDb raw(dbFile());
    // Zero instead of three: the rows already inserted are rolled back together with the marks on
    // their orders.
    EXPECT_EQ(raw.scalar("SELECT count(*) FROM sync_mstr").toInt(), 0);
    EXPECT_EQ(raw.scalar("SELECT count(*) FROM order_mstr WHERE om_sync_status = 'True'").toInt(),
              0);
    // The log row outlives that rollback and carries the name of the inner insert, not of
    // recordSyncBatch.
    EXPECT_EQ(
        raw.scalar("SELECT count(*) FROM activity_log WHERE al_op = 'insertSyncDataFromTicket' "
                   "AND al_error LIKE '%power lost%'")
            .toInt(),
        1);

    db().exec("DROP TRIGGER cut");
    // All five orders are free to be recorded again, because the failed attempt left none of them
    // marked.
    EXPECT_EQ(db().recordSyncBatch("C1000002"), 5);
    EXPECT_EQ(db().countPendingSync(), 5); // recorded, not yet accepted
    db().updateSyncMasterStatus("C1000002", "Success");
    EXPECT_EQ(db().countPendingSync(), 0);
}
