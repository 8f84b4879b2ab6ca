// The QR text of a ticket and the printed ticket document, read back with poppler and zbar.

#include "models/booking_model.h"
#include "services/bookingService.h"
#include "services/databaseServices.h"
#include "services/printBackend.h"
#include "services/qrCodeGeneratorService.h"
#include "services/ticketPrintRun.h"
#include "services/ticketPrinter.h"
#include "support/hostProcess.h"
#include "support/runTask.h"
#include "support/testEnv.h"
#include "testing/storeRows.h"
#include "testing/unsignedJwt.h"
#include "wire/wireCrypto.h"

#include <QCryptographicHash>
#include <QDir>
#include <QJsonArray>
#include <QRegularExpression>

namespace {

// The initial -1 stands for a program that gave no exit code, so a check for 0 fails when the
// program never ran or never ended.
struct ToolRun
{
    int exitCode = -1;
    QString out;
};

// Blocks for up to 60 seconds. On a time-out or a failed start the result is the default one, with
// exit code -1 and no text. Only standard output is returned.
ToolRun run(const QString &program, const QStringList &args)
{
    HostProcess p;
    p.start(program, args);
    if (!p.waitForFinished(60000))
        return {};
    return { p.exitCode(), QString::fromUtf8(p.readAllStandardOutput()) };
}

// Undoes the outer layers of a QR text, Base64 first and then AES-CBC, with the key and vector of
// the test settings. Errors from the wire functions pass to the caller; the printed-ticket test
// counts on that for symbols that are not tickets.
QString decrypt(const QString &qrText)
{
    const Settings s = testSettings();
    const std::string plain = wire::aesCbcDecrypt(wire::base64Decode(qrText.toStdString()),
                                                  s.aesKey.toStdString(), s.aesIv.toStdString());
    return QString::fromStdString(plain);
}

// Hashes with Qt instead of the generator's own function, so the checksum expected of a printed
// ticket is worked out independently. The hex digits are lower case.
QString sha256Hex(const QString &text)
{
    return QString::fromLatin1(
        QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Sha256).toHex());
}

class Tickets : public InitializedStoreTest
{
protected:
    // The tests install backends that are local variables and are gone by the time this runs.
    // Clearing the pointer first keeps the base class from tearing down with a dangling backend
    // still installed.
    void TearDown() override
    {
        PrintBackend::install(nullptr);
        StoreTest::TearDown();
    }
    static DatabaseService &db() { return DatabaseService::instance(); }
    // Returns the log oldest first and without the DATABASE rows. The tests read the columns by
    // position: 0 module, 1 operation, 2 type, 3 who, 4 error, 5 message.
    std::vector<RawDb::Row> logRows() const
    {
        return RawDb(dbFile()).query(
            "SELECT al_module, al_op, al_type, al_who, al_error, al_msg FROM activity_log "
            "WHERE al_module != 'DATABASE' ORDER BY al_id");
    }
};

} // namespace

TEST_F(Tickets, QrTextReproducesTheKnownAnswers)
{
    const QJsonArray vectors = wireVectors().value("qr").toArray();
    // Without this check a missing or empty "qr" array would let the loop run zero times and the
    // test pass.
    ASSERT_GE(vectors.size(), 3);
    for (const QJsonValue &v : vectors) {
        const QJsonObject o = v.toObject();
        SCOPED_TRACE(o.value("ticket_no").toString().toStdString());
        // The sale time is any moment of the validity day; late in the day must not move it.
        const QDate day = QDate::fromString(o.value("validity_date").toString(), "dd/MM/yyyy");
        const JsonDataObj data { o.value("ticket_no").toString(),
                                 o.value("monument_code").toInteger(),
                                 o.value("nationality_code").toString(),
                                 QDateTime(day, QTime(23, 59, 59, 999)) };
        // The checksum, the JSON text and the sealed text are compared separately, so a failure
        // shows which stage of the generator departed from the known answer.
        EXPECT_EQ(
            QrCodeGeneratorService::generateTicketCheckSum(o.value("checksum_input").toString()),
            o.value("checksum").toString());
        EXPECT_EQ(QrCodeGeneratorService::_jsonText(data), o.value("json_text").toString());
        EXPECT_EQ(QrCodeGeneratorService::generateQRCode(data), o.value("qr_text").toString());
        // The same sale must give the same text on each call; a random vector or a time stamp in
        // the payload would break this.
        EXPECT_EQ(QrCodeGeneratorService::generateQRCode(data),
                  QrCodeGeneratorService::generateQRCode(data));
    }
    EXPECT_TRUE(logRows().empty());
}

TEST_F(Tickets, CategoryMonumentCodeAndSaleDayEnterTheChecksum)
{
    // The text has six fractional digits, which the parser must accept without rounding the time
    // up into the next day.
    const QDateTime sold = JsonDataObj::saleTimeFromText("2024-12-31 23:59:59.999123");
    ASSERT_TRUE(sold.isValid());
    // Category code 103 appears in the payload as the name SAARC; the code itself is not what the
    // checksum takes in.
    const JsonDataObj base { "ABCDEA120241231235959999C010123", 123, "103", sold };
    const QString json = QrCodeGeneratorService::_jsonText(base);
    EXPECT_TRUE(json.contains("\"visitor_type\":\"SAARC\""));
    EXPECT_TRUE(json.contains("\"validity_date\":\"31/12/2024\""));
    EXPECT_TRUE(json.contains("\"monumentCode\":123,"));

    struct Case
    {
        QString code;
        QString name;
    };
    // 105 and the empty code both come out as Indian, the fallback for a code without a category
    // of its own.
    for (const Case &c :
         { Case { "101", "Indian" }, Case { "102", "Foreigner" }, Case { "104", "BIMSTEC" },
           Case { "105", "Indian" }, Case { "", "Indian" } })
        EXPECT_EQ(QrCodeGeneratorService::categoryName(c.code), c.name) << c.code.toStdString();

    // Each member of the checksum input changes the checksum.
    auto checksumOf = [](const JsonDataObj &d) {
        // Reads the checksum back out of the finished JSON, so the comparison covers what the
        // generator really fed into it for this data.
        return QJsonDocument::fromJson(QrCodeGeneratorService::_jsonText(d).toUtf8())
            .object()
            .value("checksum")
            .toString();
    };
    const QString reference = checksumOf(base);
    // The copy is reset from the base before each change, so every comparison differs from the
    // reference in exactly one member.
    JsonDataObj other = base;
    other.ticketNo += "X";
    EXPECT_NE(checksumOf(other), reference);
    other = base;
    other.nationalityCode = "102";
    EXPECT_NE(checksumOf(other), reference);
    other = base;
    // One second after 23:59:59.999 is 1 January 2025, so the validity date changes from
    // 31/12/2024 to 01/01/2025. A shift within the same day would leave the checksum alone.
    other.saleTime = sold.addSecs(1); // next day
    EXPECT_NE(checksumOf(other), reference);
    other = base;
    other.monumentCode = 124;
    EXPECT_NE(checksumOf(other), reference);
}

TEST_F(Tickets, AnUnreadableSaleTimeGivesAnEmptyTextAndALogRowWithoutTheSuffix)
{
    // The day comes first in this text, unlike the year-first form the store writes, so it yields
    // an invalid time.
    const JsonDataObj data { "T1", 7, "101", JsonDataObj::saleTimeFromText("31-12-2024") };
    EXPECT_EQ(QrCodeGeneratorService::generateQRCode(data), "");
    const auto rows = logRows();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0][0].toString(), "QR");
    EXPECT_EQ(rows[0][1].toString(), "generateQRCode");
    EXPECT_EQ(rows[0][2].toString(), "QrCodeGeneratorService");
    EXPECT_EQ(rows[0][3].toString(), "");
    const QString suffix = QString::fromUtf8(testSettings().qrChecksumSuffix);
    // Searches every row, including the DATABASE ones that logRows leaves out, because the suffix
    // must not reach the log through any module.
    const auto all = RawDb(dbFile()).query("SELECT al_error || al_msg FROM activity_log");
    for (const auto &row : all)
        EXPECT_FALSE(row[0].toString().contains(suffix));
}

namespace {

// An order of 2 adults and 1 child at a Foreigner fee row with every charge set.
struct Sold
{
    // The three members come from one createOrder call, and a failed order leaves them all at
    // their defaults. The tests notice that through the ticket count of 3.
    NtnlAmt fee;
    QString orderNo;
    QList<TicketsList> tickets;
};

// 2 adults and 1 child at the store's monument (made with its fees unless `seed` is false).
Sold sell(DatabaseService &db, bool seed = true)
{
    // The store keeps its rows between calls within one test, so a second sale in the same test
    // passes false and reuses the monument and fees already there.
    if (seed) {
        store_rows::addMonument({});
        store_rows::addFee({ .nationality = "Foreigner",
                             .nationalityCode = 102,
                             .ldaCharge = 2.0,
                             .museumCharge = 5.0,
                             .acCharge = 10.0,
                             .splCharge = 1.0 });
    }
    BookingState booking("op1");
    booking.fetchMonumentListFromDatabase();
    booking.onVisitorTypeChangeHandler("Foreigner");
    // Two adults and one child make three tickets, the adults first; later checks rely on the
    // child being the last.
    booking.adultsText = "2";
    booking.childrenText = "1";
    const std::optional<CreatedOrder> order = createOrder(booking, "C01");
    if (!order)
        return {};
    // The tickets are read back from the store, so the tests print what was saved and not what the
    // booking held in memory.
    return { order->fee, order->orderNo, db.getTicketsList(order->orderNo) };
}

} // namespace

TEST_F(Tickets, PrintedOrderHasOnePageTicketWithItsAmountsAndAReadableQrCode)
{
    const Sold sold = sell(db());
    ASSERT_EQ(sold.tickets.size(), 3);
    // The sale was on 1 May. Moving the clock before printing separates the two times: the page
    // shows the moment of printing, while the QR payload must keep the day of the sale.
    m_clock.set(QDateTime(QDate(2024, 5, 2), QTime(9, 5, 7))); // printed the next morning

    const QString pdf = m_root.filePath("tickets.pdf");
    PdfFilePrintBackend backend(pdf);
    PrintBackend::install(&backend);
    ASSERT_TRUE(test_support::runTask(
        TicketPrinter::printTicket(sold.fee, 123, "Red Fort", sold.tickets, "Foreigner")));
    // All three tickets go out as pages of one job, so the operator meets the print system once
    // per order.
    EXPECT_EQ(backend.jobs(), 1);

    // Giving a page range makes pdfinfo list the size of each page; the range may reach past the
    // last page.
    const ToolRun info = run("pdfinfo", { pdf, "-f", "1", "-l", "10" });
    ASSERT_EQ(info.exitCode, 0);
    EXPECT_TRUE(info.out.contains(QRegularExpression("Pages:\\s+3\\n"))) << info.out.toStdString();

    const QRegularExpression sizeLine("Page\\s+(\\d+) size:\\s+([\\d.]+) x ([\\d.]+) pts");
    QList<double> heights;
    for (auto it = sizeLine.globalMatch(info.out); it.hasNext();) {
        // 80 mm is 226.8 points. Written as 227 points it reads back as 80.08 mm, inside the
        // tolerance of 0.2.
        const auto m = it.next();
        // 80 mm, which Qt writes in whole points.
        EXPECT_NEAR(m.captured(2).toDouble() * 25.4 / 72, 80.0, 0.2);
        heights << m.captured(3).toDouble();
    }
    ASSERT_EQ(heights.size(), 3);

    const double margin = TicketPrinter::kMargin;
    for (int page = 1; page <= 3; ++page) {
        SCOPED_TRACE(page);
        // Pages count from 1 and the list from 0, so page 3 belongs to tickets[2], the child.
        const TicketsList &ticket = sold.tickets[page - 1];
        // The last line of the page ends where the box's padding and the bottom margin begin.
        const ToolRun bbox
            = run("pdftotext",
                  { "-bbox", "-f", QString::number(page), "-l", QString::number(page), pdf, "-" });
        ASSERT_EQ(bbox.exitCode, 0);
        // The start values are extremes on purpose of the minimum and maximum: if no word matched,
        // lastBottom would stay 0 and the distance check below would fail.
        double lastBottom = 0, firstTop = 1e9;
        const QRegularExpression word("yMin=\"([\\d.]+)\" xMax=\"[\\d.]+\" yMax=\"([\\d.]+)\"");
        for (auto it = word.globalMatch(bbox.out); it.hasNext();) {
            const auto m = it.next();
            lastBottom = std::max(lastBottom, m.captured(2).toDouble());
            firstTop = std::min(firstTop, m.captured(1).toDouble());
        }
        // The page is cut to its content, so the space under the last line must equal the margin
        // plus the padding, whatever the number of lines.
        EXPECT_NEAR(heights[page - 1] - lastBottom, margin + TicketPrinter::kPadding, 2.5);
        // Above the first text: margin, padding, the 80-point logo row and the 10-point gap.
        EXPECT_GT(firstTop, margin + TicketPrinter::kPadding + 10);

        const ToolRun text = run(
            "pdftotext",
            { "-layout", "-f", QString::number(page), "-l", QString::number(page), pdf, "-" });
        ASSERT_EQ(text.exitCode, 0);
        const QString t = text.out;
        // An adult pays 40 + 5 + 10 + 2 = 57, while a child pays only the museum and LDA charges,
        // 5 + 2 = 7. Adding the special charge of 1 would give 58 and 8.
        const bool adult = page < 3;
        EXPECT_TRUE(t.contains(adult ? "Foreigner | ADULT" : "Foreigner | CHILD"))
            << t.toStdString();
        EXPECT_TRUE(t.contains(
            QRegularExpression("ZOR Fee:\\s+Rs\\. " + QString(adult ? "40" : "0") + "\\n")));
        EXPECT_TRUE(t.contains(QRegularExpression("MSM Fee:\\s+Rs\\. 5\\.0\\n")));
        EXPECT_TRUE(t.contains(
            QRegularExpression("AC Fee:\\s+Rs\\. " + QString(adult ? "10\\.0" : "0\\.0") + "\\n")));
        EXPECT_TRUE(t.contains(QRegularExpression("LDA Fee:\\s+Rs\\. 2\\.0\\n")));
        // The special charge is neither printed nor part of the total.
        EXPECT_TRUE(t.contains(adult ? "Total Fee: Rs. 57.0" : "Total Fee: Rs. 7.0"))
            << t.toStdString();
        EXPECT_TRUE(t.contains("Ticket Valid Date: 02-May-2024 09:05:07"));
        EXPECT_TRUE(t.contains("Time: 02-May-2024 09:05:07"));
        EXPECT_TRUE(t.contains("Red Fort"));
        EXPECT_TRUE(t.contains(ticket.ticketNo));

        // The QR symbol decodes to this ticket's payload, sold on 1 May.
        const QString png = m_root.filePath(QString("page%1").arg(page));
        // With -singlefile the tool writes exactly the given name plus ".png" and adds no page
        // number, which is the name zbarimg is given next.
        ASSERT_EQ(run("pdftoppm",
                      { "-r", "300", "-png", "-singlefile", "-f", QString::number(page), "-l",
                        QString::number(page), pdf, png })
                      .exitCode,
                  0);
        // All symbologies are switched off and QR alone switched on again, so no other pattern on
        // the page is read as a barcode. --raw leaves just the decoded text, one symbol per line.
        const ToolRun zbar
            = run("zbarimg", { "--raw", "-q", "-Sdisable", "-Sqrcode.enable", png + ".png" });
        QJsonObject payload;
        // A page may carry more than one symbol, in any order. Each is tried, and only a payload
        // with this ticket's number is kept.
        for (const QString &line : zbar.out.split('\n', Qt::SkipEmptyParts)) {
            try {
                const QJsonObject o
                    = QJsonDocument::fromJson(decrypt(line.trimmed()).toUtf8()).object();
                if (o.value("ticket_no").toString() == ticket.ticketNo)
                    payload = o;
            } catch (const std::exception &) {
                // The campaign's own QR picture is not a ticket.
            }
        }
        // An empty payload means that no symbol on the page belonged to this ticket, and the
        // checks below would have nothing to compare.
        ASSERT_FALSE(payload.isEmpty()) << zbar.out.toStdString();
#ifdef COUNTER_SCREENSHOT_DIR
        if (page == 3) {
            QDir().mkpath(COUNTER_SCREENSHOT_DIR);
            // QFile::copy does not overwrite, so a picture from an earlier run has to go first.
            QFile::remove(COUNTER_SCREENSHOT_DIR "/printed_ticket_child.png");
            QFile::copy(png + ".png", COUNTER_SCREENSHOT_DIR "/printed_ticket_child.png");
        }
#endif
        EXPECT_EQ(payload.value("visitor_type").toString(), "Foreigner");
        EXPECT_EQ(payload.value("validity_date").toString(), "01/05/2024");
        EXPECT_EQ(payload.value("monumentCode").toInteger(), 123);
        // The checksum covers number, category, day and monument code, joined by bars, with the
        // suffix last. The suffix itself is not a member of the payload.
        EXPECT_EQ(payload.value("checksum").toString(),
                  sha256Hex(ticket.ticketNo + "|Foreigner|01/05/2024|123|"
                            + QString::fromUtf8(testSettings().qrChecksumSuffix)));
    }
    EXPECT_TRUE(logRows().empty());
}

TEST_F(Tickets, CancelledOrFailedPrintsReturnFalse)
{
    const Sold sold = sell(db());
    ASSERT_EQ(sold.tickets.size(), 3);
    const QString pdf = m_root.filePath("cancelled.pdf");
    // This backend answers that the job was not printed, as when the operator closes the print
    // dialog.
    PdfFilePrintBackend cancelled(pdf, /*printed=*/false);
    PrintBackend::install(&cancelled);
    EXPECT_FALSE(test_support::runTask(
        TicketPrinter::printTicket(sold.fee, 123, "Red Fort", sold.tickets, "Foreigner")));
    // The job was offered to the print system, so it counts even though it was cancelled and left
    // no file.
    EXPECT_EQ(cancelled.jobs(), 1);
    EXPECT_FALSE(QFile::exists(pdf));
    EXPECT_TRUE(logRows().empty()); // a cancel is the operator's choice, not a failure

    // No print system at all, and an empty order: each a logged failure.
    PrintBackend::install(nullptr);
    // With no backend installed the task must end with false instead of using a null pointer.
    EXPECT_FALSE(test_support::runTask(
        TicketPrinter::printTicket(sold.fee, 123, "Red Fort", sold.tickets, "Foreigner")));
    PdfFilePrintBackend file(m_root.filePath("empty.pdf"));
    PrintBackend::install(&file);
    // The backend would print here, so the failure comes from the empty ticket list alone.
    EXPECT_FALSE(test_support::runTask(
        TicketPrinter::printTicket(sold.fee, 123, "Red Fort", {}, "Foreigner")));
    const auto rows = logRows();
    // One row for each of the two failures; the cancelled print before them added none.
    ASSERT_EQ(rows.size(), 2u);
    for (const auto &row : rows) {
        EXPECT_EQ(row[0].toString(), "Ticket Printing");
        EXPECT_EQ(row[1].toString(), "Printing tickets");
        EXPECT_EQ(row[2].toString(), "Ticket");
        EXPECT_FALSE(row[4].toString().isEmpty());
    }
}

namespace {

// The screen's side of a print run, answered as a test says, without a window.
class ScriptedPrintContext : public PrintRunContext
{
public:
    // The defaults describe an operator who confirms the print. The reason is used only when a run
    // goes on to ask for one.
    bool confirmAnswer = true;
    QString reason = QStringLiteral("paper jam");
    int expiredSaid = 0;
    // Keeps the questions in the order they came, so a test can tell a skipped question from one
    // asked at the wrong point.
    QStringList asked;

    // The page counts as shown throughout, so a run here never stops because its screen was left.
    bool stillShown() const override { return true; }
    void sessionExpired() override { ++expiredSaid; }
    QCoro::Task<bool> askWhetherPrinted(std::function<bool()> confirm) override
    {
        asked << QStringLiteral("printed?");
        // The callback runs only when the scripted answer is yes, and its own false turns the
        // result into a no.
        co_return confirmAnswer &&confirm();
    }
    QCoro::Task<QString> askCancellationReason() override
    {
        asked << QStringLiteral("why?");
        co_return reason;
    }
};

} // namespace

// The print, confirm and cancel sequence as a procedure: what it asks, what it stores, how it
// ends, for each way a print can go.
TEST_F(Tickets, APrintRunAsksWhatItMustAndStoresTheOutcome)
{
    struct Case
    {
        const char *name;
        bool printed; // the print system's answer
        bool confirmed; // the operator's answer after printing
        bool expired;
        bool refuseCancel; // the store refuses the cancellation
        QStringList asked;
        // What the order holds in the store after the run. QRGENERATED is the state it keeps when
        // neither a confirmation nor a cancellation was stored.
        QString status;
        print_run::End end;
    };
    // Where the print dialog is cancelled the operator's answer is set to yes, yet the expected
    // list is empty: the question must not be asked at all. A refused cancellation ends with Stay,
    // not Done.
    const QList<Case> cases = {
        { "confirmed", true, true, false, false, { "printed?" }, "PRINTED", print_run::End::Done },
        { "cancelled with a reason",
          true,
          false,
          false,
          false,
          { "printed?", "why?" },
          "CANCELLED",
          print_run::End::Done },
        { "the print dialog cancelled",
          false,
          true,
          false,
          false,
          {},
          "QRGENERATED",
          print_run::End::Done },
        { "the session over",
          true,
          true,
          true,
          false,
          {},
          "QRGENERATED",
          print_run::End::SessionExpired },
        { "the cancellation refused",
          true,
          false,
          false,
          true,
          { "printed?", "why?" },
          "QRGENERATED",
          print_run::End::Stay },
    };
    // The token expires 3600 seconds after the test clock's time, which is divided down from
    // microseconds to whole seconds. The returned digest is what a valid session must present
    // below.
    const QString digest = db().insertUserData(
        "1", "Agra", "C01", "refresh", unsignedJwt(m_clock.nowMicros() / 1000000 + 3600, "op1"), 0,
        "op1", "secret", "OPERATOR");
    bool seed = true;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // std::exchange passes true on the first round and false on the later ones, so the
        // monument and its fees are added once while every case gets an order of its own.
        const Sold sold = sell(db(), std::exchange(seed, false));
        ASSERT_EQ(sold.tickets.size(), 3);
        PdfFilePrintBackend printer(m_root.filePath("run.pdf"), c.printed);
        PrintBackend::install(&printer);
        ScriptedPrintContext context;
        context.confirmAnswer = c.confirmed;
        // An ended session: the account signed in again elsewhere with another password.
        const SessionValues session { "1", "Agra", "op1", c.expired ? "another digest" : digest,
                                      "C01" };
        // Added after the sale and limited to changes into CANCELLED, so the order's other updates
        // still go through and only the step under test fails.
        if (c.refuseCancel)
            db().exec("CREATE TRIGGER refuse_cancel BEFORE UPDATE OF om_status ON order_mstr "
                      "WHEN NEW.om_status = 'CANCELLED' BEGIN SELECT RAISE(ABORT, 'disk full'); "
                      "END");
        const print_run::End end = test_support::runTask(print_run::run(
            context,
            { session, sold.fee, 123, "Red Fort", sold.tickets, "Foreigner", sold.orderNo },
            "ConfirmPage"));
        // Dropped before the checks, so the trigger cannot reach into a later case.
        if (c.refuseCancel)
            db().exec("DROP TRIGGER refuse_cancel");
        EXPECT_EQ(end, c.end);
        EXPECT_EQ(context.asked, c.asked);
        EXPECT_EQ(context.expiredSaid, c.expired ? 1 : 0);
        // An ended session has to be noticed before anything is printed, so the backend sees no
        // job in that case.
        EXPECT_EQ(printer.jobs(), c.expired ? 0 : 1);
        EXPECT_EQ(RawDb(dbFile())
                      .scalar("SELECT om_status FROM order_mstr WHERE om_order_no = '"
                              + sold.orderNo + "'")
                      .toString(),
                  c.status);
    }
}
