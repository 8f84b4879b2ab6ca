// The booking form's decisions and the order a "Proceed" writes.

#include "models/booking_model.h"
#include "services/bookingService.h"
#include "services/databaseServices.h"
#include "services/ticketPage.h"
#include "support/testEnv.h"
#include "testing/storeRows.h"
#include "utils/textFormats.h"

#include <QRegularExpression>

namespace {

// The helpers seed monuments and fee rows straight into the store, a BookingState reads them back,
// and the tests check the outcome through createOrder, db() and raw SQL. The expected order rows
// and ticket numbers rely on a clock that stands at 2024-05-01 13:45:12.123.
class Sales : public InitializedStoreTest
{
protected:
    static void monument(const QString &user, const QString &code, const QString &name)
    {
        store_rows::addMonument({ .name = name, .code = code, .userName = user });
    }
    // The adult price comes before the child price, and the charges run MSM, LDA, AC, SPL. Charges
    // left out are 0. The nationality code defaults to 101, so rows of different categories share
    // it unless a test passes its own.
    static void fee(const QString &code, const QString &nationality, qint64 adult, qint64 child,
                    double msm = 0, double lda = 0, double ac = 0, double spl = 0,
                    qint64 nationalityCode = 101)
    {
        // Designated initialisers have to follow the struct's declaration order, which puts the
        // child amount before the adult one. Naming the fields keeps the two prices from being
        // swapped.
        store_rows::addFee({ .nationality = nationality,
                             .nationalityCode = nationalityCode,
                             .childAmount = child,
                             .adultAmount = adult,
                             .ldaCharge = lda,
                             .museumCharge = msm,
                             .acCharge = ac,
                             .splCharge = spl,
                             .monumentCode = code });
    }
    // Returns the rows whose message is not 'Success', oldest first. The fourth column is a
    // comparison, so it reads 1 when an error text was stored, and a test can require an error
    // without depending on its wording.
    std::vector<RawDb::Row> logs() const
    {
        return RawDb(dbFile()).query(
            "SELECT al_module, al_op, al_who, al_error != '' FROM activity_log "
            "WHERE al_msg != 'Success' ORDER BY al_id");
    }
};

} // namespace

TEST_F(Sales, ASingleMonumentStartsSelectedWithItsIndianFees)
{
    monument("op1", "0123", "Fort");
    fee("0123", "Foreigner", 600, 300);
    // Stored second and in lower case, so the default category can come neither from row order nor
    // from an exact match on "Indian".
    fee("0123", "indian", 40, 20);
    BookingState booking("op1");
    EXPECT_FALSE(booking.formEnabled());
    booking.fetchMonumentListFromDatabase();
    EXPECT_EQ(booking.monumentText, "Fort");
    EXPECT_EQ(booking.visitorTypeText, "indian");
    EXPECT_EQ(booking.adultPrice(), 40);
    EXPECT_EQ(booking.childPrice(), 20);
    EXPECT_TRUE(booking.formEnabled());
    EXPECT_EQ(booking.visitorTypeOptions(true), (QStringList { "Foreigner", "indian" }));

    // The handler matches without regard to case but keeps the spelling of the fee row,
    // "Foreigner", not the text it was given.
    booking.onVisitorTypeChangeHandler("FOREIGNER");
    EXPECT_EQ(booking.visitorTypeText, "Foreigner");
    EXPECT_EQ(booking.adultPrice(), 600);

    booking.adultsText = "3";
    booking.childrenText = "2";
    booking.paymentMethodText = "Cash";
    EXPECT_EQ(booking.amounts().baseAmount, 3 * 600 + 2 * 300);
    // By now the category is Foreigner with 3 adults and 2 children. The reset has to bring back
    // the counts 1 and 0, and choosing the monument again has to bring back its Indian default.
    booking.resetHandler();
    EXPECT_EQ(booking.adultsText, "1");
    EXPECT_EQ(booking.childrenText, "0");
    EXPECT_EQ(booking.paymentMethodText, "Cash");
    EXPECT_EQ(booking.monumentText, "Fort"); // the single monument is chosen again
    EXPECT_EQ(booking.visitorTypeText, "indian");
}

TEST_F(Sales, SeveralMonumentsStartWithNoneAndFallbackCategoriesCarryNoPrice)
{
    monument("op1", "1", "Fort");
    monument("op1", "2", "Tomb");
    // Belongs to another operator, so op1's list must hold 2 monuments although the store has 3.
    monument("op2", "3", "Not mine");
    fee("1", "Foreigner", 600, 300);
    BookingState booking("op1");
    booking.fetchMonumentListFromDatabase();
    EXPECT_EQ(booking.monumentList().size(), 2);
    EXPECT_EQ(booking.monumentText, "");
    EXPECT_FALSE(booking.formEnabled());

    booking.chooseMonument("Fort"); // no "indian" row: nothing chosen
    EXPECT_EQ(booking.visitorTypeText, "");
    EXPECT_EQ(booking.amounts().orderTotal, 0);

    booking.chooseMonument("Tomb"); // no fee rows at all
    // The flag decides what a monument without fee rows offers: true gives the fallback
    // categories, false gives an empty list.
    EXPECT_EQ(booking.visitorTypeOptions(true), BookingState::fallbackCategories());
    EXPECT_TRUE(booking.visitorTypeOptions(false).isEmpty());
    // With no fee row behind it the choice is not accepted: the category stays empty and the price
    // stays 0.
    booking.onVisitorTypeChangeHandler("SAARC");
    EXPECT_EQ(booking.visitorTypeText, "");
    EXPECT_EQ(booking.adultPrice(), 0);

    // Counts that are not numbers read as 1 adult and 0 children.
    booking.adultsText = "x";
    booking.childrenText = "";
    EXPECT_EQ(booking.adults(), 1);
    EXPECT_EQ(booking.children(), 0);
}

TEST_F(Sales, AmountsFollowTheFeeComponents)
{
    // The two initialisers order their charges differently. After the prices, fee lists MSM, LDA,
    // AC, SPL, while expected lists the base amount, then MSM, AC, LDA, SPL, the order total and
    // the adult and child ticket totals. The trailing empty charge list is not compared here.
    struct Case
    {
        int adults, children;
        NtnlAmt fee;
        OrderAmounts expected;
    };
    // In the first case MSM and LDA count 3 visitors (15 and 6), AC and SPL count the 2 adults (20
    // and 2). The order total is 80 + 15 + 20 + 6 = 121, without SPL. The adult ticket total does
    // include it: 40 + 5 + 2 + 10 + 1 = 58, against 0 + 5 + 2 = 7 for a child.
    const std::vector<Case> cases = {
        // 2 adults, 1 child; P_a 40, P_c 0, MSM 5, LDA 2, AC 10, SPL 1.
        { 2,
          1,
          { "Indian", 101, 40, 0, 5, 2, 10, 1 },
          { 80, 15.0, 20.0, 6.0, 2.0, 121.0, 58.0, 7.0, {} } },
        // All charges 0: totals are the base prices.
        { 3, 2, { "Indian", 101, 40, 20, 0, 0, 0, 0 }, { 160, 0, 0, 0, 0, 160.0, 40.0, 20.0, {} } },
        // The additional charge goes to adults only.
        { 1,
          10,
          { "Indian", 101, 40, 20, 0, 0, 10, 0 },
          { 240, 0, 10.0, 0, 0, 250.0, 50.0, 20.0, {} } },
    };
    for (const Case &c : cases) {
        const OrderAmounts a = OrderAmounts::of(c.fee, c.adults, c.children);
        EXPECT_EQ(a.baseAmount, c.expected.baseAmount);
        EXPECT_DOUBLE_EQ(a.msmTotal, c.expected.msmTotal);
        EXPECT_DOUBLE_EQ(a.acTotal, c.expected.acTotal);
        EXPECT_DOUBLE_EQ(a.ldaTotal, c.expected.ldaTotal);
        EXPECT_DOUBLE_EQ(a.splTotal, c.expected.splTotal);
        EXPECT_DOUBLE_EQ(a.orderTotal, c.expected.orderTotal);
        EXPECT_DOUBLE_EQ(a.adultTicketTotal, c.expected.adultTicketTotal);
        EXPECT_DOUBLE_EQ(a.childTicketTotal, c.expected.childTicketTotal);
    }
}

// What the booking form shows as the total is what the order stores, what the printed tickets
// add up to and what the sign-out reconciliation asks the operator to have collected.
TEST_F(Sales, TheTotalShownIsTheTotalStoredPrintedAndReconciled)
{
    struct Case
    {
        const char *what;
        double msm, lda, ac, spl;
        // Has one decimal place as soon as a collected charge applies, and is a whole number
        // otherwise. A special charge alone leaves it at "160".
        QString totalText; // after "₹"
        QStringList charges; // name, visitors, each, total
    };
    // All cases book 3 adults and 2 children at 40 and 20, a base of 160. With every charge set,
    // 25 for MSM, 30 for AC and 10 for LDA bring it to 225; the SPL of 1 adds nothing and gets no
    // charge line.
    const std::vector<Case> cases = {
        { "no charges", 0, 0, 0, 0, "160", {} },
        { "museum charge", 5, 0, 0, 0, "185.0", { "MSM Fee 5 5.0 25.0" } },
        { "LDA charge", 0, 2.5, 0, 0, "172.5", { "LDA Fee 5 2.5 12.5" } },
        { "additional charge, adults only", 0, 0, 10, 0, "190.0", { "AC Fee 3 10.0 30.0" } },
        { "special charge, not collected", 0, 0, 0, 1, "160", {} },
        { "every charge",
          5,
          2,
          10,
          1,
          "225.0",
          { "MSM Fee 5 5.0 25.0", "AC Fee 3 10.0 30.0", "LDA Fee 5 2.0 10.0" } },
    };
    int n = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // The cases share one store, so each gets its own operator and monument. That leaves one
        // monument to be selected automatically and one order per user for the query below. The
        // first declarator raises n before the second reads it, which pairs op1 with code 01.
        const QString user = QStringLiteral("op%1").arg(++n), code = QStringLiteral("0%1").arg(n);
        monument(user, code, "Fort " + code);
        fee(code, "Indian", 40, 20, c.msm, c.lda, c.ac, c.spl);
        BookingState booking(user);
        booking.fetchMonumentListFromDatabase();
        booking.adultsText = "3";
        booking.childrenText = "2";

        const OrderAmounts shown = booking.amounts();
        EXPECT_EQ(shown.totalText(), c.totalText);
        QStringList charges;
        for (const OrderAmounts::Charge &charge : shown.charges)
            charges << QStringLiteral("%1 %2 %3 %4")
                           .arg(charge.name)
                           .arg(charge.visitors)
                           .arg(realText(charge.each), realText(charge.total));
        EXPECT_EQ(charges, c.charges);

        const auto created = createOrder(booking, "C01");
        ASSERT_TRUE(created);
        RawDb raw(dbFile());
        const double stored
            = raw.scalar("SELECT om_amount FROM order_mstr WHERE om_userid = '" + user + "'")
                  .toDouble();
        EXPECT_EQ(realText(stored), realText(shown.orderTotal));
        // The shown text drops the decimals when there are no charges, so the stored amount is
        // formatted the same way before comparing.
        EXPECT_EQ(c.charges.isEmpty() ? QString::number(qint64(stored)) : realText(stored),
                  c.totalText);

        // The printed pages (and the confirmation cards, which show the same page) add up to it.
        double printed = 0;
        // One page per ticket. With every charge set, three adult pages of 57 and two child pages
        // of 27 make 225.
        for (const TicketsList &ticket : db().getTicketsList(created->orderNo))
            printed += TicketPage::of(created->fee, created->monumentCode, booking.monumentText,
                                      ticket, booking.visitorTypeText)
                           .total();
        EXPECT_DOUBLE_EQ(printed, stored);

        // The order is confirmed as PRINTED before the reconciliation for this operator and day is
        // read.
        db().updateTicketStatus(created->orderNo, "PRINTED", user);
        const QList<LogoutUserReport> reconciliation = db().getLogoutData(nowDayText(), user);
        ASSERT_EQ(reconciliation.size(), 1);
        EXPECT_DOUBLE_EQ(reconciliation[0].amount, stored);
    }
}

TEST_F(Sales, ProceedWritesTheOrderAndOneTicketPerVisitor)
{
    monument("op1", "0123", "Fort");
    // For 3 adults and 2 children this gives a base of 120, MSM 25, AC 30, LDA 10 and SPL 3. The
    // order amount is 120 + 25 + 30 + 10 = 185; SPL is stored in its own column but left out of
    // the amount.
    fee("0123", "Indian", 40, 0, 5, 2, 10, 1, 101);
    BookingState booking("op1");
    booking.fetchMonumentListFromDatabase();
    booking.adultsText = "3";
    booking.childrenText = "2";

    const auto created = createOrder(booking, "C01");
    ASSERT_TRUE(created);
    EXPECT_EQ(created->orderNo.size(), 32);
    EXPECT_TRUE(QRegularExpression("^[0-9A-Za-z]{32}$").match(created->orderNo).hasMatch());
    // The numeric form loses the leading zero, while the order row below keeps the text "0123".
    EXPECT_EQ(created->monumentCode, 123);

    RawDb raw(dbFile());
    const auto orders = raw.query("SELECT om_order_no, om_userid, om_counter_name, om_mnmt_code, "
                                  "om_mnmt_type, om_booked_date, om_nationality, "
                                  "om_nationality_code, om_adult_count, om_child_count, "
                                  "om_zor_amt, om_msm_fee, om_ac_fee, om_lda_fee, "
                                  "om_spl_fee, om_amount, om_payment_method, om_status, "
                                  "om_cancellation_reason, om_sync_status, "
                                  "om_created_by, om_created_at, om_updated_by FROM order_mstr");
    ASSERT_EQ(orders.size(), 1u);
    // Values stand in the order of the SELECT's columns, so a change to one list needs the same
    // change in the other. An empty QVariant stands for NULL: a new order has no cancellation
    // reason and no updating user, whereas its sync status is an empty string.
    const RawDb::Row expected = { created->orderNo,
                                  "op1",
                                  "C01",
                                  "0123",
                                  "A",
                                  "2024-05-01",
                                  "Indian",
                                  101LL,
                                  3LL,
                                  2LL,
                                  120.0,
                                  25.0,
                                  30.0,
                                  10.0,
                                  3.0,
                                  185.0,
                                  "Cash",
                                  "QRGENERATED",
                                  QVariant(),
                                  "",
                                  "System",
                                  "2024-05-01 13:45:12.123",
                                  QVariant() };
    EXPECT_EQ(orders[0], expected);

    const auto tickets = raw.query(
        "SELECT tm_ticket_no, tm_type, tm_zor_fee, tm_total_fee, tm_ac_fee, tm_om_order_no, "
        "tm_booking_date FROM ticket_mstr ORDER BY tm_id");
    // An ASSERT, because the loop below indexes five rows and must not run on fewer.
    ASSERT_EQ(tickets.size(), 5u);
    const QStringList kinds = { "A1", "A2", "A3", "C1", "C2" };
    for (int i = 0; i < 5; ++i) {
        SCOPED_TRACE(i);
        const QString no = tickets[size_t(i)][0].toString();
        // Five random-looking capitals are matched by pattern only. The rest is fixed: the kind
        // with its running number, the time down to milliseconds, the counter C01 and the monument
        // code as a number, 123.
        EXPECT_TRUE(QRegularExpression("^[A-Z]{5}" + kinds[i] + "20240501134512123C01123$")
                        .match(no)
                        .hasMatch())
            << no.toStdString();
        EXPECT_EQ(tickets[size_t(i)][1], i < 3 ? "ADULT" : "CHILD");
        // These totals include the special charge, so 3 × 58 + 2 × 7 = 188 exceeds the order
        // amount of 185 by the 3 of SPL.
        EXPECT_EQ(tickets[size_t(i)][3], i < 3 ? 58.0 : 7.0);
        EXPECT_EQ(tickets[size_t(i)][4], 10.0); // stored on child tickets too
        EXPECT_EQ(tickets[size_t(i)][5], created->orderNo);
    }
    EXPECT_TRUE(logs().empty());
    EXPECT_EQ(
        raw.scalar("SELECT count(*) FROM activity_log WHERE al_op = 'Insert Tickets Details.'")
            .toInt(),
        5);

    // Confirmation and cancellation.
    db().updateTicketStatus(created->orderNo, "PRINTED", "op1");
    // Without a reason argument the update writes an empty string where the new order had NULL.
    EXPECT_EQ(raw.query("SELECT om_status, om_cancellation_reason, om_updated_by FROM order_mstr"),
              (std::vector<RawDb::Row> { { "PRINTED", "", "op1" } }));
    db().updateTicketStatus(created->orderNo, "CANCELLED", "op1", "wrong date");
    EXPECT_EQ(raw.scalar("SELECT om_cancellation_reason FROM order_mstr"), "wrong date");
    // Cancelling changes the order's status but leaves its tickets listed, adults first, so index
    // 3 is the first child.
    const QList<TicketsList> list = db().getTicketsList(created->orderNo);
    ASSERT_EQ(list.size(), 5);
    EXPECT_EQ(list[3].ticketType, "CHILD");
    EXPECT_EQ(list[0].createdAt, "2024-05-01 13:45:12.123");
}

TEST_F(Sales, AFailedProceedWritesNothingButItsLogRows)
{
    monument("op1", "0123", "Fort");
    fee("0123", "Indian", 40, 20);
    BookingState booking("op1");
    booking.fetchMonumentListFromDatabase();
    booking.adultsText = "2";

    // No fee row for the category: nothing written.
    booking.visitorTypeText = "SAARC";
    EXPECT_FALSE(createOrder(booking, "C01"));
    EXPECT_EQ(logs(),
              (std::vector<RawDb::Row> {
                  { "HomePage", "Proceed Click handler Function.", "op1", 1LL } }));

    // The disk refuses the second ticket: the order and the first ticket are rolled back, and the
    // failure is still on record.
    booking.visitorTypeText = "Indian";
    // Lets the first ticket in and refuses the second. In SQLite, ABORT undoes just the failing
    // statement and leaves the transaction open, so the empty tables below depend on createOrder's
    // path rolling back.
    db().exec("CREATE TRIGGER refuse BEFORE INSERT ON ticket_mstr WHEN (SELECT count(*) FROM "
              "ticket_mstr) >= 1 "
              "BEGIN SELECT RAISE(ABORT, 'disk full'); END");
    EXPECT_FALSE(createOrder(booking, "C01"));
    RawDb raw(dbFile());
    EXPECT_EQ(raw.scalar("SELECT count(*) FROM order_mstr").toInt(), 0);
    EXPECT_EQ(raw.scalar("SELECT count(*) FROM ticket_mstr").toInt(), 0);
    const auto rows = logs();
    // Row 0 is left from the SAARC attempt. The second attempt adds two: the failed ticket insert,
    // logged without a user, then the handler's own entry for op1.
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[1], (RawDb::Row { "DATABASE", "Insert Tickets Details.", "", 1LL }));
    EXPECT_EQ(rows[2], (RawDb::Row { "HomePage", "Proceed Click handler Function.", "op1", 1LL }));
    // The first ticket was inserted before the failure, yet no Success entry for it may remain.
    EXPECT_EQ(raw.scalar("SELECT count(*) FROM activity_log WHERE al_msg = 'Success'").toInt(), 0);

    // A monument code that is not a number.
    db().exec("DROP TRIGGER refuse");
    db().exec("UPDATE monuments_dtls SET md_mnmt_code = 'X1'");
    // A fresh state is needed because the earlier one fetched its monuments before the code was
    // changed.
    BookingState other("op1");
    other.fetchMonumentListFromDatabase();
    other.visitorTypeText = "Indian";
    EXPECT_FALSE(createOrder(other, "C01"));
    EXPECT_EQ(raw.scalar("SELECT count(*) FROM order_mstr").toInt(), 0);
}

TEST_F(Sales, RowsOfTheWrongShapeFailTheRead)
{
    monument("op1", "1", "Fort");
    fee("1", "Indian", 40, 20);
    // SQLite keeps text that cannot be converted even in a numeric column, so the bad value
    // reaches the reader, which must throw instead of taking it as a price.
    db().exec("UPDATE fees_mstr SET fm_adult_amount = 'forty'");
    EXPECT_THROW(db().getAllFeesDataOfParticularMonument("1"), RowFormatError);
    db().exec("UPDATE monuments_dtls SET md_mnmt_type = NULL");
    EXPECT_THROW(db().getMonumentData("op1"), RowFormatError);

    BookingState booking("op1");
    // The same read that threw above must not throw out of this call. The list stays as it was,
    // here empty, and the failure becomes the newest log row.
    booking.fetchMonumentListFromDatabase(); // logged, state kept
    EXPECT_TRUE(booking.monumentList().isEmpty());
    EXPECT_EQ(logs().back(), (RawDb::Row { "HomePage", "Fetching Monuments List", "op1", 1LL }));
}
