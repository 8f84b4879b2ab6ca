// The report queries over a small store of known orders.

#include "models/booking_model.h"
#include "models/report_model.h"
#include "services/databaseServices.h"
#include "services/dayReportPages.h"
#include "support/testEnv.h"
#include "testing/storeRows.h"

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

namespace {

// Runs the report queries against a store that each test fills for itself: add() writes an order
// with its tickets, batch() a sync record, and the test then compares the rows of a report with
// figures worked out by hand. The expected totals rest on the fixed fees in add(), and the
// expected ticket numbers on the way add() builds them. Where the helpers cannot reach, tests use
// raw SQL to change a stored field or to spoil a row so that reading it must fail.
class Reports : public InitializedStoreTest
{
protected:
    // The tests fill this by position, so the order of the fields must stay as it is. A null user
    // or counter, such as QString(), is stored as no value, while an empty but non-null string is
    // passed on as text.
    struct Order
    {
        QString no, user, counter, day, nationality, type, status;
        // An order given with only the seven strings has one adult, so exactly one ticket.
        int adults = 1, children = 0;
        double amount = 50.0;
        QString syncFlag = "";
    };
    // Writes the order and then its tickets, adults before children. A ticket's number is the
    // order number followed by its index: O1 with 2 adults and 1 child gives O10, O11 and O12, the
    // last one a child. The creation time is the booked date's text with a fixed time added, so
    // orders booked with the same text tie on it.
    static void add(const Order &o)
    {
        // The three fees of 1, 2 and 3 make up the 6.0 that zorAmount leaves out of the amount: an
        // order of 50.0 has a zorAmount of 44.0. The splFee of 0.5 stands outside this sum.
        store_rows::addOrder(
            { .orderNo = o.no,
              .userId = o.user.isNull() ? std::nullopt : std::optional(o.user),
              .counterName = o.counter.isNull() ? std::nullopt : std::optional(o.counter),
              .monumentType = o.type,
              .bookedDate = o.day,
              .nationality = o.nationality,
              .adultCount = o.adults,
              .childCount = o.children,
              .zorAmount = o.amount - 6.0,
              .msmFee = 1.0,
              .acFee = 2.0,
              .ldaFee = 3.0,
              .splFee = 0.5,
              .amount = o.amount,
              .paymentMethod = "Cash",
              .status = o.status,
              .syncStatus = o.syncFlag,
              .createdAt = o.day + " 10:00:00.000" });
        // Ticket totals are 25.0 whatever the order costs, so the two need not agree: three
        // tickets make 75.0 beside an order of 50.0.
        for (int i = 0; i < o.adults + o.children; ++i)
            store_rows::addTicket({ .ticketNo = o.no + QString::number(i),
                                    .type = i < o.adults ? "ADULT" : "CHILD",
                                    .totalFee = 25.0,
                                    .orderNo = o.no });
    }
    // Records the outcome of sending an order. The order number goes in as sm_ticket_id, and the
    // batch id is the same for each call, so tests tell the records apart by order number.
    static void batch(const QString &orderNo, const QString &status)
    {
        db().exec("INSERT INTO sync_mstr (sm_btch_id, sm_ticket_id, sm_sync_status) VALUES "
                  "('C1000001', ?, ?)",
                  { orderNo, status });
    }
};

} // namespace

// The range includes both of its ends: O1 on the first day gives three tickets and O2 on the last
// day one, which makes four rows, while O3 a day later stays out.
TEST_F(Reports, DayReportListsEveryTicketOfTheRangeWhateverItsStatus)
{
    add({ "O1", "op1", "C1", "2024-04-30", "Indian", "MONUMENT", "PRINTED", 2, 1 });
    add({ "O2", "op2", "C2", "2024-05-01", "SAARC", "MUSEUM", "CANCELLED" });
    add({ "O3", "op1", "C1", "2024-05-02", "Indian", "MONUMENT", "PRINTED" });
    const DayReportRows rows = db().getDayReport("2024-04-30", "2024-05-01");
    // The checks below index up to rows[3], so a wrong count has to end the test here.
    ASSERT_EQ(rows.size(), 4);
    EXPECT_EQ(rows[0].ticketNo, "O10");
    EXPECT_EQ(rows[0].createdAt(), "2024-04-30 10:00:00.000");
    EXPECT_EQ(rows[0].paymentMethod(), "Cash");
    EXPECT_EQ(rows[3].status(), "CANCELLED");
    EXPECT_DOUBLE_EQ(rows[3].ticketTotal, 25.0);
    // A range that ends before it starts gives no rows and no error.
    EXPECT_TRUE(db().getDayReport("2024-05-01", "2024-04-30").isEmpty());

    // A ticket total stored as text breaks the row: the whole report fails and is logged.
    db().exec("UPDATE ticket_mstr SET tm_total_fee = 'x' WHERE tm_om_order_no = 'O2'");
    EXPECT_THROW(db().getDayReport("2024-04-30", "2024-05-01"), RowFormatError);
    // The whole log is compared, so this also shows that the two successful calls before, the
    // empty one included, logged nothing.
    EXPECT_EQ(RawDb(dbFile()).query("SELECT al_module, al_op, al_type FROM activity_log"),
              (std::vector<RawDb::Row> { { "DATABASE", "Day Report", "Day Report" } }));
}

// Rows must follow the time of sale and, where that ties, the order in which the orders were
// added. Neighbours that differ in a single order field expose a row that keeps a value of the
// order before it: O9 to O1 changes the nationality, O1 to O5 the status, O7 to O4 the payment
// method and O4 to O3 the creation time.
TEST_F(Reports, DayReportKeepsSaleOrderAndEachTicketsOwnOrderFields)
{
    // Sold in this order on one day; the order numbers do not sort that way. Each order differs
    // from the one before in one order field, except O7, which is like O5 in all of them.
    add({ "O9", "op1", "C1", "2024-05-01", "Indian", "MONUMENT", "PRINTED", 2, 0 });
    add({ "O1", "op1", "C1", "2024-05-01", "SAARC", "MONUMENT", "PRINTED", 1, 0 });
    add({ "O5", "op1", "C1", "2024-05-01", "SAARC", "MONUMENT", "CANCELLED", 1, 1 });
    add({ "O7", "op1", "C1", "2024-05-01", "SAARC", "MONUMENT", "CANCELLED", 1, 0 });
    add({ "O4", "op1", "C1", "2024-05-01", "SAARC", "MONUMENT", "CANCELLED", 1, 0 });
    add({ "O3", "op1", "C1", "2024-05-01", "SAARC", "MONUMENT", "CANCELLED", 1, 0 });
    // add() stores Cash for every order, so the payment method can only be varied afterwards. O3
    // is changed along with O4 to keep the creation time the sole difference between them.
    db().exec("UPDATE order_mstr SET om_payment_method = 'UPI' WHERE om_order_no IN ('O4', 'O3')");
    db().exec(
        "UPDATE order_mstr SET om_created_at = '2024-05-01 10:00:01.000' WHERE om_order_no = 'O3'");

    std::vector<std::string> rows;
    // Joining the fields into one string per row lets a single comparison check the number of
    // rows, their order and their contents.
    for (const DayReport &r : db().getDayReport("2024-05-01", "2024-05-01"))
        rows.push_back(QStringList({ r.ticketNo, r.createdAt(), r.nationality(), r.paymentMethod(),
                                     r.ticketType, r.status() })
                           .join('|')
                           .toStdString());
    EXPECT_EQ(
        rows,
        (std::vector<std::string> { "O90|2024-05-01 10:00:00.000|Indian|Cash|ADULT|PRINTED",
                                    "O91|2024-05-01 10:00:00.000|Indian|Cash|ADULT|PRINTED",
                                    "O10|2024-05-01 10:00:00.000|SAARC|Cash|ADULT|PRINTED",
                                    "O50|2024-05-01 10:00:00.000|SAARC|Cash|ADULT|CANCELLED",
                                    "O51|2024-05-01 10:00:00.000|SAARC|Cash|CHILD|CANCELLED",
                                    "O70|2024-05-01 10:00:00.000|SAARC|Cash|ADULT|CANCELLED",
                                    "O40|2024-05-01 10:00:00.000|SAARC|UPI|ADULT|CANCELLED",
                                    "O30|2024-05-01 10:00:01.000|SAARC|UPI|ADULT|CANCELLED" }));
}

// The plain day report is the reference here: whatever it returns for a range, the pages must give
// the same rows in the same order, read from either end.
TEST_F(Reports, DayReportReadInPagesGivesTheSameRowsInTheSameOrder)
{
    // Sold out of date order over four days, one booked date in a form with a time after it (kept
    // by BETWEEN on the first day and the last), and days outside the range on both sides.
    add({ "O8", "op1", "C1", "2024-05-03", "Indian", "MONUMENT", "PRINTED", 2, 1 });
    add({ "O2", "op1", "C1", "2024-05-01", "SAARC", "MONUMENT", "PRINTED" });
    add({ "O0", "op1", "C1", "2024-04-30", "SAARC", "MONUMENT", "PRINTED" });
    add({ "O6", "op1", "C1", "2024-05-02", "Indian", "MUSEUM", "CANCELLED", 1, 2 });
    add({ "O1", "op1", "C1", "2024-05-01", "Indian", "MONUMENT", "PRINTED" });
    add({ "O5", "op1", "C1", "2024-05-01 23:10", "Indian", "MONUMENT", "PRINTED" });
    add({ "O9", "op1", "C1", "2024-05-04", "Indian", "MONUMENT", "PRINTED" });
    add({ "O7", "op1", "C1", "2024-05-03 09:00", "Indian", "MONUMENT", "PRINTED" });
    // The nationality goes along with the ticket number, so a row filled from the wrong order is
    // noticed too.
    auto text = [](const DayReport &r) { return r.ticketNo + '|' + r.nationality(); };
    auto numbers = [&](const DayReportRows &list) {
        QStringList out;
        for (const DayReport &r : list)
            out << text(r);
        return out;
    };
    // Pages of two tickets, so they end inside orders and inside days. Read forwards, each page
    // follows the one before; backwards, each is found through its day's count.
    auto paged = [&](const DayReportPages &pages, bool backwards) {
        QStringList out;
        // Backwards, the last index is asked for first and the list is turned round at the end.
        // Both directions can then be compared with the same expected list, and only the order in
        // which pages are fetched differs.
        for (qsizetype i = 0; i < pages.size(); ++i)
            out << text(pages.at(backwards ? pages.size() - 1 - i : i));
        if (backwards)
            std::reverse(out.begin(), out.end());
        return out;
    };
    // As text, "2024-05-03 09:00" sorts after "2024-05-03" but before "2024-05-03 10", which is
    // why the last day is asked for in both forms. The range from the 3rd to the 1st is empty.
    for (const auto &[start, end] :
         { std::pair { "2024-05-01", "2024-05-03" }, std::pair { "2024-05-01", "2024-05-03 10" },
           std::pair { "2024-05-02", "2024-05-02" }, std::pair { "2024-05-03", "2024-05-01" },
           std::pair { "2024-04-30", "2024-05-04" } }) {
        const QStringList expected = numbers(db().getDayReport(start, end));
        for (bool backwards : { false, true }) {
            // With pages of two, no ticket or one ticket leaves the first page unfilled, so the
            // total is known at once; two tickets fill it and leave open whether more follow.
            // Wrapping start in a QString below makes the test for a single day compare text and
            // not pointers.
            DayReportPages pages = DayReportPages::firstPage(start, end, 2);
            // Counted at once when the first page holds every ticket or the range is one day.
            EXPECT_EQ(pages.isCounted(), expected.size() < 2 || QString(start) == end)
                << start << " " << end;
            // Until this call size() may cover the first day only, as the case of three below
            // shows.
            pages.count();
            EXPECT_EQ(pages.size(), expected.size());
            EXPECT_EQ(paged(pages, backwards), expected) << start << " " << end << backwards;
        }
        // This reader comes from pages that were not explicitly counted and is asked for 3 where
        // they use 2, so neither may change the rows.
        EXPECT_EQ(paged(DayReportPages::firstPage(start, end, 2).reader(3), false), expected);
    }
    // O2, O1 and O5 are booked on the first day and have one ticket each. Without count() a loop
    // up to size() ends after them.
    const DayReportPages three = DayReportPages::firstPage("2024-05-01", "2024-05-03", 2);
    EXPECT_EQ(three.size(), 3) << "the first day's tickets until the others are counted";
    EXPECT_EQ(paged(three, false), QStringList({ "O20|SAARC", "O10|Indian", "O50|Indian" }));

    // A sale made after the first page was read is in the list once, in its place.
    DayReportPages withSale = DayReportPages::firstPage("2024-05-01", "2024-05-03", 2);
    // The sale falls on the second day and comes before count(), so counting has to take it in
    // although the first page was read without it.
    add({ "O4", "op1", "C1", "2024-05-02", "SAARC", "MONUMENT", "PRINTED" });
    withSale.count();
    EXPECT_EQ(paged(withSale, false), numbers(db().getDayReport("2024-05-01", "2024-05-03")));
    // The comparison above would also pass if both lists held the ticket twice.
    EXPECT_EQ(paged(withSale, false).count("O40|SAARC"), 1);
}

// Three orders of two tickets with pages of two put each order on a page of its own. O3 has
// indexes 4 and 5, so spoiling it breaks the last page and leaves the others readable.
TEST_F(Reports, DayReportPageThatCannotBeReadIsToldOnceAndFailsAnExport)
{
    for (const char *no : { "O1", "O2", "O3" })
        add({ no, "op1", "C1", "2024-05-01", "Indian", "MONUMENT", "PRINTED", 2, 0 });
    DayReportPages pages = DayReportPages::firstPage("2024-05-01", "2024-05-01", 2);
    QStringList told;
    pages.onFailure([&](const QString &error) { told << error; });
    pages.count();
    ASSERT_EQ(pages.size(), 6);
    db().exec("UPDATE ticket_mstr SET tm_total_fee = 'x' WHERE tm_om_order_no = 'O3'");
    EXPECT_EQ(pages.at(1).ticketNo, "O11") << "the page read first is kept";
    EXPECT_EQ(pages.at(4).ticketNo, "") << "the broken page shows empty rows";
    // This asks the broken page a second time. It gives an empty row again but must not tell
    // again, which the size of the list below checks.
    EXPECT_EQ(pages.at(5).ticketNo, "");
    ASSERT_EQ(told.size(), 1);
    EXPECT_TRUE(told[0].contains("tm_total_fee")) << told[0].toStdString();
    EXPECT_EQ(RawDb(dbFile()).scalar("SELECT COUNT(*) FROM activity_log").toLongLong(), 1);

    // An export reads every row and stops at the broken one.
    const DayReportPages reader = pages.reader(4);
    // Unlike pages.at(), which gave empty rows, a reader throws when a row cannot be read. Indexes
    // 0 to 3 belong to O1 and O2, and index 4 is the first ticket of the spoilt O3.
    EXPECT_EQ(reader.at(0).ticketNo, "O10");
    EXPECT_THROW(reader.at(4), RowFormatError);
    // Tickets deleted since they were counted are not made up.
    db().exec("DELETE FROM ticket_mstr WHERE tm_om_order_no = 'O3'");
    // The count of 6 was taken before the tickets were deleted, so index 4 still seems to exist.
    EXPECT_THROW(pages.reader(4).at(4), DatabaseError);
}

// O6 belongs to another operator and O7 is cancelled, so both must stay out. Their counts of 9 and
// amounts of 999 would show in any total they got into.
TEST_F(Reports, CashSummaryPivotsTicketsByKindOfMonument)
{
    add({ "O1", "op1", "C1", "2024-05-01", "Indian", "MONUMENT", "PRINTED", 2, 1, 100.0 });
    add({ "O2", "op1", "C1", "2024-05-01", "Indian", "MAUSOLEUM", "PRINTED", 1, 1, 60.0 });
    add({ "O3", "op1", "C1", "2024-05-01", "Indian", "MUSEUM", "PRINTED", 4, 0, 40.0 });
    add({ "O4", "op1", "C1", "2024-05-01", "Foreigner", "GARDEN", "PRINTED", 1, 0, 600.0 });
    add({ "O5", "op1", "C1", "2024-05-01", "Foreigner", "COMBO", "PRINTED", 1, 2, 900.0 });
    add({ "O6", "op2", "C1", "2024-05-01", "Indian", "MONUMENT", "PRINTED", 9, 9,
          999.0 }); // another operator
    add({ "O7", "op1", "C1", "2024-05-01", "Indian", "MONUMENT", "CANCELLED", 9, 9, 999.0 });

    QList<CashSummaryReport> rows
        = db().getCashSummaryReport("2024-05-01", "2024-05-01", "PRINTED", "op1");
    ASSERT_EQ(rows.size(), 2);
    // The order of the rows is not part of what is tested. Sorting the names downwards puts Indian
    // before Foreigner.
    std::sort(rows.begin(), rows.end(),
              [](auto &a, auto &b) { return a.nationality > b.nationality; });
    const CashSummaryReport &indian = rows[0];
    EXPECT_EQ(indian.nationality, "Indian");
    // O1, O2 and O3 bring 2 + 1 + 4 adults, and 1 + 1 + 0 children.
    EXPECT_EQ(indian.adults, 7);
    EXPECT_EQ(indian.children, 2);
    EXPECT_DOUBLE_EQ(indian.orderTotal, 200.0);
    // Three orders of 100, 60 and 40, each with the 6.0 in fees that add() takes off.
    EXPECT_DOUBLE_EQ(indian.baseAmount, 200.0 - 18.0);
    EXPECT_EQ(indian.monumentTickets, 5); // 3 monument + 2 mausoleum
    EXPECT_EQ(indian.museumTickets, 4);
    EXPECT_EQ(indian.comboTickets, 0);
    const CashSummaryReport &foreigner = rows[1];
    EXPECT_EQ(foreigner.adults, 2); // the garden's visitor counts in the totals ...
    EXPECT_EQ(foreigner.monumentTickets + foreigner.museumTickets, 0); // ... but in no ticket kind
    // O5 alone, with 1 adult and 2 children, so children count as tickets as well.
    EXPECT_EQ(foreigner.comboTickets, 3);

    EXPECT_TRUE(db().getCashSummaryReport("2024-05-02", "2024-05-03", "PRINTED", "op1").isEmpty());
}

// O4 is sold by op1 at C1 but has another status. A report that ignored the status would show it
// in the figures of that user and in that counter's row.
TEST_F(Reports, UserAndCounterReportsTotalTheirOrders)
{
    add({ "O1", "op1", "C1", "2024-05-01", "Indian", "MONUMENT", "PRINTED", 2, 1, 100.0 });
    add({ "O2", "op1", "C2", "2024-05-01", "Indian", "MONUMENT", "PRINTED", 1, 0, 40.0 });
    add({ "O3", "op2", "C2", "2024-05-01", "Indian", "MONUMENT", "PRINTED", 1, 0, 40.0 });
    add({ "O4", "op1", "C1", "2024-05-01", "Indian", "MONUMENT", "QRGENERATED", 1, 0, 40.0 });

    const QList<UserReport> users
        = db().getUserReport("2024-05-01", "2024-05-01", "PRINTED", "op1");
    ASSERT_EQ(users.size(), 1);
    EXPECT_EQ(users[0].name, "op1");
    EXPECT_EQ(users[0].orderCount, 2); // orders, not the four tickets in them
    EXPECT_EQ(users[0].adults, 3);
    // The charge is taken once for each order, 2 x 0.5. Added up over the four tickets it would be
    // 2.0.
    EXPECT_DOUBLE_EQ(users[0].splTotal, 1.0);
    EXPECT_DOUBLE_EQ(users[0].orderTotal, 140.0);
    EXPECT_TRUE(db().getUserReport("2024-05-01", "2024-05-01", "PRINTED", "nobody").isEmpty());

    QList<CounterReport> counters = db().getCounterReport("2024-05-01", "2024-05-01", "PRINTED");
    ASSERT_EQ(counters.size(), 2);
    // These rows are read without sorting them first, so C1 has to come before C2.
    EXPECT_EQ(counters[0].name, "C1");
    EXPECT_EQ(counters[1].name, "C2");
    // O2 and O3, sold by different users at the same counter.
    EXPECT_EQ(counters[1].orderCount, 2);

    // An order without a counter name: the counter report cannot name its row.
    add({ "O5", "op1", QString(), "2024-05-01", "Indian", "MONUMENT", "PRINTED" });
    // The QString() given for the counter is null, so add() stored no value for it; one such order
    // is enough to fail the whole report.
    EXPECT_THROW(db().getCounterReport("2024-05-01", "2024-05-01", "PRINTED"), RowFormatError);
    EXPECT_EQ(RawDb(dbFile()).scalar("SELECT al_op FROM activity_log"), "Counter Report");
}

// The flag "True" alone does not make an order synced. O1 has it with a successful batch and
// counts, O2 has it with a failed batch and does not, and O3 has neither flag nor batch.
TEST_F(Reports, SyncReportCountsSyncedAndUnsyncedOrders)
{
    add({ "O1", "op1", "C1", "2024-05-01", "Indian", "MONUMENT", "PRINTED", 1, 0, 50.0, "True" });
    add({ "O2", "op1", "C1", "2024-05-01", "Indian", "MONUMENT", "PRINTED", 1, 0, 50.0, "True" });
    add({ "O3", "op1", "C1", "2024-05-01", "Indian", "MONUMENT", "PRINTED" });
    batch("O1", "Success");
    batch("O2", "Fail");

    QList<SyncReport> rows = db().getSyncReport("2024-05-01", "2024-05-01", "PRINTED");
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows[0].counterName, "C1");
    EXPECT_EQ(rows[0].total, 3);
    EXPECT_EQ(rows[0].synced, 1);
    EXPECT_EQ(rows[0].unsynced, 2);
    // One of three orders, compared exactly, so a percentage rounded to two places would fail.
    EXPECT_EQ(rows[0].percentage, 33.333333333333336);

    // Sent again with success, the failed order counts as synced.
    db().exec("UPDATE sync_mstr SET sm_sync_status = 'Success' WHERE sm_ticket_id = 'O2'");
    EXPECT_EQ(db().getSyncReport("2024-05-01", "2024-05-01", "PRINTED")[0].synced, 2);

    // A batch still being recorded counts in the total only; no counter name reads "Unknown".
    add({ "O4", "op1", QString(), "2024-05-01", "Indian", "MONUMENT", "PRINTED", 1, 0, 50.0,
          "True" });
    batch("O4", "New");
    rows = db().getSyncReport("2024-05-01", "2024-05-01", "PRINTED");
    ASSERT_EQ(rows.size(), 2);
    // The order without a counter may be in either row.
    const SyncReport &unknown = rows[0].counterName == "Unknown" ? rows[0] : rows[1];
    EXPECT_EQ(unknown.total, 1);
    EXPECT_EQ(unknown.synced + unknown.unsynced, 0);
    // A share of synced plus unsynced would be zero divided by zero here, so the 0.0 also rules
    // out a NaN.
    EXPECT_EQ(unknown.percentage, 0.0);
}

// The clock goes back a day between the two sign-ins, so that of op2 falls on the day before the
// one asked for, although it was recorded later.
TEST_F(Reports, SignInsOfTheGivenDayOnly)
{
    db().insertAuditLog(true, "Online", "op1");
    m_clock.advanceSecs(-24 * 3600);
    db().insertAuditLog(true, "Offline", "op2");
    const QList<AuditLogs> today = db().getAuditLogs("2024-05-01");
    ASSERT_EQ(today.size(), 1);
    EXPECT_EQ(today[0].who, "op1");
    EXPECT_EQ(today[0].mode, "Online");
    EXPECT_EQ(today[0].logoutAt, ""); // still signed in
}
