// What the history and reports screens show and save, checked without a window.

#include "models/booking_model.h"
#include "services/reportViews.h"

#include <gtest/gtest.h>

using namespace report_views;

namespace {

// The current time handed to the functions under test, so that results don't depend on the clock.
// It differs from the stored times used below, which makes a fallback to "now" easy to recognise,
// and its single-digit minute parts show whether zeros are padded: 14:03:09.
const QDateTime kNow(QDate(2024, 5, 5), QTime(14, 3, 9));

// The total is given, not summed. With 53.5 it agrees with the parts, 50 + 1.5 + 0 + 2; with the
// 10 of another test it does not, and the views must then show the 10 they were given.
CashSummaryReport cash(const QString &nationality, double total)
{
    CashSummaryReport r;
    r.nationality = nationality;
    r.adults = 2;
    r.children = 1;
    r.monumentTickets = 3;
    r.comboTickets = 0;
    r.museumTickets = 1;
    r.baseAmount = 50;
    r.ldaTotal = 1.5;
    r.msmTotal = 0;
    r.acTotal = 2;
    r.orderTotal = total;
    return r;
}

// Two orders for 5 + 3 = 8 people, so a count column showing 2 can come from the orders alone. The
// amounts add up to the total, 100 + 6 + 1.25 + 4 + 8 = 119.25, and 1.25 shows that a second
// decimal is kept.
CounterReport counter(const QString &name)
{
    CounterReport r;
    r.name = name;
    r.orderCount = 2;
    r.adults = 5;
    r.children = 3;
    r.baseAmount = 100;
    r.ldaTotal = 6;
    r.splTotal = 1.25;
    r.msmTotal = 4;
    r.acTotal = 8;
    r.orderTotal = 119.25;
    return r;
}

} // namespace

// The rest of the word is lowered as well, as "cANCELLED" shows, and an empty text must pass
// through without its first letter being touched.
TEST(ReportViews, CapitalizeFirstLetter)
{
    const QList<std::pair<QString, QString>> cases { { "", "" },
                                                     { "PRINTED", "Printed" },
                                                     { "QRGENERATED", "Qrgenerated" },
                                                     { "cANCELLED", "Cancelled" },
                                                     { "x", "X" } };
    for (const auto &[in, out] : cases)
        EXPECT_EQ(capitalizeFirstLetter(in), out) << in.toStdString();
}

// Three outcomes to keep apart: a readable time loses its fraction, an empty text gives no value
// at all, and any other unreadable text gives the time passed in. Callers rely on the difference
// to leave a missing sign-out blank.
TEST(ReportViews, StoredTimesReadBackOrStandForNow)
{
    EXPECT_EQ(storedTime("2024-05-01 09:05:07.123", kNow),
              QDateTime(QDate(2024, 5, 1), QTime(9, 5, 7)));
    EXPECT_EQ(storedTime("2024-05-01 09:05:07.123456", kNow),
              QDateTime(QDate(2024, 5, 1), QTime(9, 5, 7)));
    EXPECT_EQ(storedTime("2024-05-01T09:05:07", kNow),
              QDateTime(QDate(2024, 5, 1), QTime(9, 5, 7)));
    EXPECT_EQ(storedTime("", kNow), std::nullopt);
    EXPECT_EQ(storedTime("yesterday", kNow), kNow);
}

TEST(ReportViews, WideTablesCarryTheirHeadingsAndCellForms)
{
    const Table c = cashSummaryTable({ cash("Indian", 53.5) });
    EXPECT_EQ(c.headers.count("Museum"), 2) << "museum tickets and the MSM total";
    EXPECT_EQ(c.headers[c.emphasisedColumn], "Total");
    EXPECT_EQ(c.rows[0],
              QStringList({ "Indian", "3", "0", "1", "2", "1", "₹ 50.0", "₹ 1.5", "₹ 0.0", "₹ 2.0",
                            "₹ 53.5" }));

    DayReport d({ .ticketNo = "T1",
                  .createdAt = "2024-05-01 09:05:07.250",
                  .nationality = "SAARC",
                  .paymentMethod = "Cash",
                  .ticketType = "ADULT",
                  .status = "PRINTED",
                  .ticketTotal = 25 });
    const Table day = dayReportTable({ d }, kNow);
    EXPECT_EQ(day.headers[0], "Ticket No .");
    EXPECT_EQ(day.row(0),
              QStringList({ "T1", "01-May-2024", "09:05:07", "SAARC", "Cash", "ADULT", "PRINTED",
                            "₹ 25.0" }));

    const Table audit = auditTable({ { "ravi", "2024-05-05 08:00:01.000", "", "Online" },
                                     { "anu", "garbled", "2024-05-05 09:00:00.000", "Offline" } },
                                   kNow);
    EXPECT_EQ(audit.rows[0], QStringList({ "ravi", "05-May-2024 08:00:01", "", "Online" }))
        << "empty stays empty";
    EXPECT_EQ(audit.rows[1][1], "05-May-2024 14:03:09") << "unreadable shows the current time";

    const Table counters = counterTable({ counter("C1") });
    EXPECT_EQ(counters.headers[1], "Ticket Count ");
    EXPECT_EQ(counters.headers[8], "Additional\nCharges(AC)");
    EXPECT_EQ(counters.rows[0],
              QStringList({ "C1", "2", "5", "3", "₹ 100.0", "₹ 6.0", "₹ 1.25", "₹ 4.0", "₹ 8.0",
                            "₹ 119.25" }));
    UserReport user;
    static_cast<OrderTotalsReport &>(user) = counter("ravi");
    EXPECT_EQ(userTable({ user }).headers[0], "Username");

    const SyncReport sync { "Unknown", 3, 1, 2, 100.0 / 3 };
    EXPECT_EQ(syncTable({ sync }).rows[0],
              QStringList({ "Unknown", "3", "1", "2", "33.333333333333336%" }));
    EXPECT_EQ(syncCard(sync).last().value1, "33.333333333333336 %")
        << "the compact card has a blank";
}

// The wide table has a row for each nationality; the narrow one turns this round and splits the
// figures into three tables.
TEST(ReportViews, CompactCashTablesAreTransposedPerNationality)
{
    const QList<TitledTable> tables
        = cashSummaryCompactTables({ cash("Indian", 53.5), cash("SAARC", 10) });
    ASSERT_EQ(tables.size(), 3);
    QStringList titles;
    for (const TitledTable &t : tables) {
        titles << t.title;
        // Each of the three repeats the nationalities in the same order, so that a column means
        // the same in all of them.
        EXPECT_EQ(t.table.headers, QStringList({ "Visitor Type", "Indian", "SAARC" }));
    }
    EXPECT_EQ(titles, QStringList({ "Counter Name", "Type", "Amount" }));
    EXPECT_EQ(tables[0].table.rows,
              (QList<QStringList> {
                  { "Monument", "3", "3" }, { "Combo", "0", "0" }, { "Museum", "1", "1" } }));
    EXPECT_EQ(tables[1].table.rows,
              (QList<QStringList> { { "Adults", "2", "2" }, { "Children", "1", "1" } }));
    // The 10.0 is the total that was passed in, not the sum of the parts.
    EXPECT_EQ(tables[2].table.rows.last(), QStringList({ "Total", "53.5", "10.0" }))
        << "no ₹ in the compact amounts";
    EXPECT_EQ(tables[2].table.rows.size(), 5);
}

TEST(ReportViews, HistoryExportsCarryTitlesDateLinesAndTypedValues)
{
    const QDate start(2024, 5, 1), end(2024, 5, 3);
    const ExportContent c
        = cashSummaryExport({ cash("Indian", 53.5) }, "QRGENERATED", start, end, kNow);
    EXPECT_EQ(c.fileTitle, "Cash Summary Report Qrgenerated 2024-05-05_14-03-09");
    EXPECT_EQ(c.pdfTitle, "Cash Summary Report (Qrgenerated)");
    EXPECT_EQ(c.dateLine, "Date: 2024-05-01 - 2024-05-03");
    EXPECT_EQ(c.pdfDateLine, "Date 2024-05-01 - 2024-05-03");
    EXPECT_EQ(c.headers.size(), 11);
    EXPECT_EQ(c.rows[0][4].typeId(), QMetaType::LongLong) << "counts stay integers";
    EXPECT_EQ(c.rows[0][6].typeId(), QMetaType::Double) << "amounts stay reals";

    const ExportContent d = daySummaryExport({ DayReport({ .ticketNo = "T1",
                                                           .createdAt = "2024-05-01 09:05:07.250",
                                                           .nationality = "SAARC",
                                                           .paymentMethod = "Cash",
                                                           .ticketType = "ADULT",
                                                           .status = "PRINTED",
                                                           .ticketTotal = 25 }) },
                                             start, end, kNow);
    EXPECT_EQ(d.fileTitle, "Day Report 2024-05-05_14-03-09");
    EXPECT_EQ(d.pdfTitle, "Day Report");
    EXPECT_EQ(d.rows[0][1].toString(), "2024-05-01 09:05:07.250") << "creation time as stored";
    EXPECT_EQ(d.rows[0][2].toString(), "09:05:07");

    const ExportContent a
        = auditLogsExport({ { "ravi", "2024-05-05 08:00:01.000", "", "Online" } }, kNow);
    EXPECT_EQ(a.fileTitle, "Audit Logs Report 2024-05-05_14-03-09");
    EXPECT_EQ(a.dateLine, "Date: 2024-05-05") << "today, not the chosen range";
    EXPECT_EQ(a.pdfDateLine, a.dateLine);
    EXPECT_EQ(a.invalidFormatMessage, "Invalid format selected for Audit Logs.");
}

TEST(ReportViews, DayExportTimesAgreeWithTheFullReadingOfEveryStoredForm)
{
    // The table's cells read every stored time in full; the export takes a short cut for the
    // usual form. Both must show the same time.
    const QStringList stored
        = { "2024-05-01 09:05:07.250", "2024-05-01 09:05:07", "2024-05-01T23:59:59.123456",
            "2024-02-30 09:05:07",     "2024-05-01 24:00:00", "2024-05-01 09:05:07Z",
            "2024-05-01 9:05:07",      "not a time",          "" };
    DayReportRows list;
    for (const QString &created : stored)
        list.append(DayReport({ .ticketNo = "T",
                                .createdAt = created,
                                .nationality = "SAARC",
                                .paymentMethod = "Cash",
                                .ticketType = "ADULT",
                                .status = "PRINTED",
                                .ticketTotal = 25 }));
    const ExportContent d = daySummaryExport(list, QDate(2024, 5, 1), QDate(2024, 5, 1), kNow);
    const Table table = dayReportTable(list, kNow);
    for (qsizetype i = 0; i < list.size(); ++i)
        EXPECT_EQ(d.rows[i][2].toString(), table.text(i, 2)) << stored[i].toStdString();
    EXPECT_EQ(d.rows[0][2].toString(), "09:05:07");
    EXPECT_EQ(d.rows[3][2].toString(), "14:03:09") << "an unreadable time stands for now";
}

// The same range that the history exports write as 2024-05-01 - 2024-05-03 is written day first
// here.
TEST(ReportViews, ReportExportsUseDayMonthYearDates)
{
    const QDate start(2024, 5, 1), end(2024, 5, 3);
    UserReport user;
    static_cast<OrderTotalsReport &>(user) = counter("ravi");
    const ExportContent u = userSummaryExport({ user }, "CANCELLED", start, end, kNow);
    EXPECT_EQ(u.fileTitle, "User Report Cancelled 2024-05-05_14-03-09");
    EXPECT_EQ(u.pdfTitle, "User Report (Cancelled)");
    EXPECT_EQ(u.dateLine, "Date: 01-05-2024 - 03-05-2024");
    EXPECT_EQ(u.pdfDateLine, "Date 01-05-2024 - 03-05-2024");
    // The heading is spelled differently from the table on screen, which has "Username".
    EXPECT_EQ(u.headers[0], "User Name");

    const ExportContent c = counterSummaryExport({ counter("C1") }, "PRINTED", start, end, kNow);
    // The screen's heading ends in a blank, this one does not; the two lists of headings are
    // separate texts.
    EXPECT_EQ(c.headers[1], "Ticket Count");
    EXPECT_EQ(c.rows[0][1].toLongLong(), 2) << "orders, not tickets";
    // The column is found through its heading, so this also checks that headings and values line
    // up.
    EXPECT_EQ(c.rows[0][c.headers.indexOf("SPL")].toDouble(), 1.25);
    EXPECT_EQ(c.invalidFormatMessage, "Invalid format selected for Counter Report.");

    const ExportContent s
        = syncSummaryExport({ { "C1", 3, 1, 2, 100.0 / 3 } }, "PRINTED", start, end, kNow);
    EXPECT_EQ(s.headers,
              QStringList({ "Counter Name", "Ticket Count", "Sync Tickets", "Unsync Tickets",
                            "Percentage(%)" }));
    EXPECT_EQ(s.pdfTitle, "Sync Report (Printed)");
}

// begin() hands out a mark for a new load and makes the earlier ones out of date. A load compares
// its mark when its rows arrive and is dropped if another has started since, which is how the last
// of two quick choices wins.
TEST(ReportViews, OnlyTheLatestLoadOfAListApplies)
{
    LoadSequence loads;
    const int first = loads.begin();
    const int second = loads.begin();
    EXPECT_FALSE(loads.isCurrent(first));
    EXPECT_TRUE(loads.isCurrent(second));
    // A sequence of its own: loads of one list must not make those of another out of date.
    LoadSequence other;
    EXPECT_TRUE(other.isCurrent(other.begin())) << "each list keeps its own sequence";
}

TEST(ReportViews, DayReportRowsGiveBackEveryTicketAsRead)
{
    // Tickets whose order parts differ in one field only, more distinct words than a short list
    // holds, texts that are not ASCII, an empty one: each reads back as it went in, whichever
    // way it was added (a record, or a row read by column name).
    QList<DayReport> in;
    for (int i = 0; i < 40; ++i) {
        const QString order = QStringLiteral("2024-05-01 09:%1:00").arg(i / 3, 2, 10, QChar('0'));
        in.append(
            DayReport({ .ticketNo = QStringLiteral("T%1").arg(i),
                        .createdAt = order,
                        .nationality = QStringLiteral("Nation %1").arg(i / 3),
                        .paymentMethod = i % 7 == 0 ? QString() : QStringLiteral("Cash"),
                        .ticketType = i % 2 ? QStringLiteral("ADULT") : QStringLiteral("CHILD €"),
                        .status = i == 5 ? QStringLiteral("CANCELLED") : QStringLiteral("PRINTED"),
                        .ticketTotal = 25.5 + i }));
    }
    DayReportRows records, rows;
    for (const DayReport &r : in) {
        records.append(r);
        rows.appendRow(MapRow({ { "tm_ticket_no", r.ticketNo },
                                { "om_created_at", r.createdAt() },
                                { "om_nationality", r.nationality() },
                                { "om_payment_method", r.paymentMethod() },
                                { "tm_type", r.ticketType },
                                { "om_status", r.status() },
                                { "tm_total_fee", r.ticketTotal } }));
    }
    auto fields = [](const DayReport &r) {
        return QStringList { r.ticketNo,
                             r.createdAt(),
                             r.nationality(),
                             r.paymentMethod(),
                             r.ticketType,
                             r.status(),
                             QString::number(r.ticketTotal) };
    };
    for (const DayReportRows &list : { records, rows }) {
        ASSERT_EQ(list.size(), in.size());
        for (qsizetype i = 0; i < in.size(); ++i) {
            EXPECT_EQ(fields(list.at(i)), fields(in[i])) << i;
            // Tickets share an order part only with the ticket before when all of it is equal.
            if (i > 0) {
                auto orderPart = [&](qsizetype k) {
                    return fields(in[k]).mid(1, 3) + fields(in[k]).mid(5, 1);
                };
                EXPECT_EQ(list.orderIndex(i) == list.orderIndex(i - 1),
                          orderPart(i) == orderPart(i - 1))
                    << i;
            }
        }
    }

    // A copy keeps its rows when the original grows; a bad row is refused naming its column.
    const DayReportRows copy = rows;
    rows.append(in[0]);
    EXPECT_EQ(copy.size(), in.size());
    EXPECT_EQ(rows.size(), in.size() + 1);
    try {
        rows.appendRow(MapRow({ { "tm_ticket_no", "T" }, { "om_created_at", QVariant() } }));
        FAIL() << "a NULL time was taken";
    } catch (const RowFormatError &e) {
        EXPECT_STREQ(e.what(), "column om_created_at is not a text");
    }
}
