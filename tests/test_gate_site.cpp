// Gates across a site: ticket-verify processes admitting on a real PostgreSQL server that the
// test starts (and stops and starts again under them), each with its journal, as the gates of a
// site's entrances on separate machines do.

#include "services/qrCodeGeneratorService.h"
#include "support/hostProcess.h"
#include "support/pgServer.h"
#include "support/programRun.h"
#include "support/testEnv.h"
#include "support/testSystem.h"
#include "support/textLines.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QNetworkDatagram>
#include <QProcess>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QThread>
#include <QUdpSocket>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <set>

using test_support::PgServer;

namespace {

// A running gate, fed one scan at a time as a scanner feeds it.
class Gate
{
public:
    // The environment and folder must be set before start(), since QProcess hands them to the
    // child at launch. The constructor blocks until the program runs; one that could not start
    // shows up later, as "(no answer)" from scan().
    Gate(const QStringList &arguments, const QProcessEnvironment &env, const QString &folder)
    {
        m_process.setProcessEnvironment(env);
        m_process.setWorkingDirectory(folder);
        m_process.start(TICKET_VERIFY_EXECUTABLE, arguments);
        m_process.waitForStarted();
    }
    // A test left early through an ASSERT still ends its gate here, so no process stays behind
    // holding a journal or a server session. A gate already ended by finish() or by a kill is left
    // as it is.
    ~Gate()
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished();
        }
    }

    // The answer to one scan.
    QByteArray scan(const QString &text)
    {
        // The program writes its answers with the system's own line ending, while the scan goes in
        // with a plain newline on every system.
        const QByteArray lineEnd = test_system::textLineEnd();
        m_process.write(text.toUtf8() + '\n');
        // The 20 seconds bound each wait for more output, not the whole scan. Reading stops as
        // soon as one full line is held. The wait also takes in what the gate wrote to standard
        // error, which errors() hands out later.
        while (!m_out.contains(lineEnd) && m_process.waitForReadyRead(20000))
            m_out += m_process.readAllStandardOutput();
        const qsizetype end = m_out.indexOf(lineEnd);
        // No line came in time or the program ended. The returned text matches none of the
        // expected answers, so the caller's check fails and shows the gate's error output.
        if (end < 0)
            return "(no answer) " + errors();
        const QByteArray line = m_out.left(end);
        // Only the first line is taken; bytes beyond it stay in m_out for the next call. The line
        // ending is dropped, so callers can test the end of an answer directly, for example with
        // endsWith(", offline").
        m_out.remove(0, end + lineEnd.size());
        return line;
    }

    // Standard input closed: the gate sends what it can and ends.
    int finish()
    {
        // End of input is what tells the gate to end. The tests read the exit code as 1 when one
        // of the gate's scans was refused and 0 when none was, so a test that scans a used ticket
        // expects 1.
        m_process.closeWriteChannel();
        m_process.waitForFinished(30000);
        return m_process.exitCode();
    }

    // Reading from the process empties its buffer, so the text is gathered in m_err and the whole
    // of it is returned. Repeated contains() checks therefore still find messages from earlier in
    // the run.
    QByteArray errors()
    {
        m_err += m_process.readAllStandardError();
        return m_err;
    }
    QProcess &process() { return m_process; }

private:
    // Public access through process() is for what scan() and finish() do not cover: killing the
    // gate, asking it to stop, or waiting for output without a scan.
    QProcess m_process;
    QByteArray m_out, m_err;
};

// One PostgreSQL server serves the whole suite, while each test gets its own database, temporary
// folder and settings file. What belongs to the server as a whole, such as roles and role
// settings, outlives a test, so a test that changes it must put it back.
class GateSite : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        // Where PostgreSQL is missing, s_server stays null; SetUp then skips the test before it
        // uses the pointer.
        if (PgServer::missing().isEmpty())
            s_server = new PgServer();
    }
    static void TearDownTestSuite()
    {
        delete s_server;
        s_server = nullptr;
    }

    void SetUp() override
    {
        const QString missing = PgServer::missing();
        // This must come before any use of s_server, which is null whenever missing() has
        // something to say.
        if (!missing.isEmpty())
            GTEST_SKIP() << missing.toStdString();
        ASSERT_TRUE(s_server->ok()) << s_server->error().toStdString();
        // A test that stops the server and then fails leaves it down. The query finds that out,
        // and the server is started again so that the failure does not spread to the tests after
        // it.
        if (s_server->scalar("postgres", "SELECT 1") != "1") {
            ASSERT_TRUE(s_server->start()) << s_server->error().toStdString();
        }
        ASSERT_TRUE(m_dir.isValid());
        // The test process and the gates work from the same testSettings(): installed here for the
        // codes that issue() makes, and written to counter.ini for the programs that read them.
        Settings::install(testSettings());
        // The counter rises with each test, giving site_1, site_2 and so on, so admissions of one
        // test never count in another although the server is shared.
        m_database = QStringLiteral("site_%1").arg(++s_sites);
        m_uri = s_server->createSite(m_database, TICKET_VERIFY_EXECUTABLE);
        ASSERT_FALSE(m_uri.isEmpty()) << s_server->error().toStdString();
        // The tests that look for "within 500 ms" in the error output depend on this value.
        writeSettings(500);
    }

    // It returns void because ASSERT_TRUE needs that. A failed assertion here ends only this
    // function, not the caller, which is why SetUp calls it as its last step.
    void writeSettings(int deadlineMs)
    {
        const Settings s = testSettings();
        QFile file(m_dir.filePath("counter.ini"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write("[service]\nbase_url = https://127.0.0.1:8443/zoroffline/v1/api/\n"
                   "[security]\nchecksum_key = "
                   + s.checksumKey + "\naes_key = " + s.aesKey + "\naes_iv = " + s.aesIv
                   + "\nqr_checksum_suffix = " + s.qrChecksumSuffix
                   + "\n[gate]\nserver_deadline_ms = " + QByteArray::number(deadlineMs) + "\n");
    }

    QProcessEnvironment env() const
    {
        // Programs run with the test's folder and settings file in place of the user's, so
        // journals put in a default place do not mix with real ones.
        QProcessEnvironment e
            = test_support::isolatedEnvironment(m_dir.path(), m_dir.filePath("counter.ini"));
        e.insert("PGPASSFILE", s_server->passFile());
        // libpq prefers PGPASSWORD to the password file, so an inherited value would be used
        // instead of the one in PGPASSFILE.
        e.remove("PGPASSWORD");
        return e;
    }

    // The URI of gate `name`'s login: North is the site's first; the others are added.
    QString uriOf(const QString &name)
    {
        if (name == "North")
            return m_uri;
        // operator[] makes an empty entry on first use, and the reference fills it in place. A
        // login that could not be made leaves the entry empty, so the next call tries again.
        // Adding a gate needs a running server: a test that stops the server must ask for its URIs
        // first.
        QString &uri = m_gateUris[name];
        if (uri.isEmpty())
            uri = s_server->addGate(m_database, name, TICKET_VERIFY_EXECUTABLE);
        EXPECT_FALSE(uri.isEmpty()) << s_server->error().toStdString();
        return uri;
    }

    // The arguments of gate `name` on `uri` (by default its own login's), with its journal in
    // the test's folder.
    QStringList gateArguments(const QString &name, const QString &uri = {})
    {
        // The day is fixed to the sale date that issue() puts in the tickets, so the result does
        // not depend on the day the test runs. Tests add further options or ticket texts after
        // these with <<.
        return { "--checkin", uri.isEmpty() ? uriOf(name) : uri,
                 "--gate",    name,
                 "--date",    "2024-05-15",
                 "--journal", m_dir.filePath("journal-" + name + ".db") };
    }

    // The text is a complete QR code as the generator makes it, not just the number. The default
    // monument code is 123; another code makes a ticket that a gate started with --monument 123
    // does not keep.
    static QString issue(const QString &ticketNo, qint64 monumentCode = 123)
    {
        JsonDataObj data;
        data.ticketNo = ticketNo;
        data.monumentCode = monumentCode;
        data.nationalityCode = QStringLiteral("101");
        data.saleTime = QDateTime(QDate(2024, 5, 15), QTime(9, 30));
        return QrCodeGeneratorService::generateQRCode(data);
    }

    static QStringList tickets(const QString &prefix, int count)
    {
        // Numbers are padded with zeros to five digits: prefix KXPQDA120240515C01 with i = 7 gives
        // KXPQDA120240515C0100007. A count of 1000 ends at 00999, so no number is the start of
        // another.
        QStringList texts;
        for (int i = 0; i < count; ++i)
            texts << issue(QStringLiteral("%1%2").arg(prefix).arg(i, 5, 10, QChar('0')));
        return texts;
    }

    // The count comes back as text and is compared with strings such as "2"; polling loops turn it
    // into a number with toInt(), which gives 0 for text that is no number.
    QString count(const char *table) const
    {
        return s_server->scalar(m_database, QStringLiteral("SELECT count(*) FROM %1").arg(table));
    }

    // Counts the rows the gate has still to send, read straight from its SQLite journal rather
    // than from what the gate reports. The tests call it once the gate has ended.
    std::int64_t waitingIn(const QString &gateName) const
    {
        return RawDb(m_dir.filePath("journal-" + gateName + ".db"))
            .scalar("SELECT count(*) FROM journal WHERE waiting = 1")
            .toLongLong();
    }

    // Runs the program to its end, unlike Gate, which keeps it open between scans. Scans can be
    // given as arguments or, one per line, as input; with neither, the program still sends what
    // waits in its journal and then exits with 2.
    test_support::ProgramResult run(const QStringList &arguments, const QByteArray &input = {})
    {
        return test_support::runProgram(TICKET_VERIFY_EXECUTABLE, arguments, m_dir.path(), env(),
                                        input);
    }

    static QList<QByteArray> lines(const QByteArray &out) { return text_lines::lines(out); }
    static QList<QByteArray> csvRows(const QByteArray &csv) { return text_lines::csvRows(csv); }
    static QByteArray unixText(QByteArray text) { return text_lines::unixText(std::move(text)); }

    static inline PgServer *s_server = nullptr;
    static inline int s_sites = 0;
    QTemporaryDir m_dir;
    QString m_database, m_uri;
    // Login URIs by gate name, filled by uriOf(). North is not among them, as its URI is m_uri.
    std::map<QString, QString> m_gateUris;
};

} // namespace

TEST_F(GateSite, TwoGatesRacingOnTheServerAdmitEachTicketExactlyOnce)
{
    constexpr int kTickets = 1000;
    QFile scans(m_dir.filePath("scans.txt"));
    ASSERT_TRUE(scans.open(QIODevice::WriteOnly));
    // The closing newline makes the last ticket a whole line like the others.
    scans.write(tickets("KXPQDA120240515C01", kTickets).join('\n').toUtf8() + '\n');
    scans.close();
    // Both scan the same tickets in the same order, so that the one behind keeps scanning the
    // ticket the other is recording; input and output are files, so neither waits for the test.
    const char *names[] = { "North", "South" };
    // A QProcess can be neither copied nor moved, so the vector holds pointers.
    std::vector<std::unique_ptr<QProcess>> gates;
    for (const char *name : names) {
        auto gate = std::make_unique<QProcess>();
        gate->setProcessEnvironment(env());
        gate->setWorkingDirectory(m_dir.path());
        gate->setStandardInputFile(scans.fileName());
        gate->setStandardOutputFile(m_dir.filePath(QString("answers-%1.txt").arg(name)));
        gates.push_back(std::move(gate));
    }
    // Both gates are started before either is waited for, so they run side by side. South's login
    // is made by its first gateArguments() call, after North has started, so North begins a little
    // ahead.
    for (size_t g = 0; g < gates.size(); ++g)
        gates[g]->start(TICKET_VERIFY_EXECUTABLE, gateArguments(names[g]));
    std::map<QByteArray, int> admitted;
    int refused = 0;
    for (size_t g = 0; g < gates.size(); ++g) {
        ASSERT_TRUE(gates[g]->waitForFinished(120000));
        QFile answers(m_dir.filePath(QString("answers-%1.txt").arg(names[g])));
        ASSERT_TRUE(answers.open(QIODevice::ReadOnly));
        const auto out = lines(answers.readAll());
        // One answer for each scan, so the counts below cover 1000 scans at each gate, 2000 in
        // all.
        ASSERT_EQ(out.size(), kTickets) << gates[g]->readAllStandardError().toStdString();
        for (const QByteArray &line : out) {
            // An offline answer was given without the server, and then both gates could rightly
            // admit the same ticket; the race would prove nothing.
            ASSERT_FALSE(line.endsWith(", offline")) << line.toStdString();
            if (line.startsWith("valid: ticket ")) {
                // "valid: ticket " is 14 characters long, so this takes the text from there up to
                // the first comma, which is the ticket number.
                ++admitted[line.mid(14, line.indexOf(',') - 14)];
            } else {
                ASSERT_TRUE(line.startsWith("invalid: already admitted (ticket "))
                    << line.toStdString();
                // With two gates, 1 - g is the other one. A gate scans each ticket once, so a
                // refusal that named the gate itself would mean that one scan was counted twice.
                EXPECT_TRUE(line.endsWith(QByteArray(" by gate ") + names[1 - g] + ")"))
                    << line.toStdString();
                ++refused;
            }
        }
    }
    // 1000 different numbers, each admitted once, leave exactly 1000 of the 2000 answers as
    // refusals. The map alone would not show a ticket that both gates refused without admitting
    // it; the size check does.
    ASSERT_EQ(admitted.size(), size_t(kTickets));
    for (const auto &[number, times] : admitted)
        ASSERT_EQ(times, 1) << number.toStdString();
    EXPECT_EQ(refused, kTickets);
    EXPECT_EQ(count("admissions"), QString::number(kTickets));
    // A scan refused online was never an admission, so it leaves no conflict. Conflicts come from
    // admissions already made at a gate that the server then finds to be second.
    EXPECT_EQ(count("admission_conflicts"), "0");
}

TEST_F(GateSite, GatesAdmitOnWhileTheServerIsDownAndItGetsEveryAdmissionOnce)
{
    // a and b go to North and c to South while the server is up; d and e are first scanned during
    // the outage; f is kept for after it.
    const QString a = issue("KXPQDA1C0100001"), b = issue("KXPQDA1C0100002"),
                  c = issue("KXPQDA1C0100003"), d = issue("KXPQDA1C0100004"),
                  e = issue("KXPQDA1C0100005"), f = issue("KXPQDA1C0100006");
    Gate north(gateArguments("North"), env(), m_dir.path());
    Gate south(gateArguments("South"), env(), m_dir.path());
    EXPECT_TRUE(north.scan(a).startsWith("valid: ticket KXPQDA1C0100001"));
    EXPECT_TRUE(north.scan(b).startsWith("valid: ticket KXPQDA1C0100002"));
    EXPECT_FALSE(south.scan(c).endsWith(", offline"));

    ASSERT_TRUE(s_server->stop()) << s_server->error().toStdString();
    struct Case
    {
        const char *what;
        Gate *gate;
        QString text;
        const char *answer;
    };
    // The order matters. d goes to North before South, so North holds the earlier admission. North
    // admits c although South did so online: it was let in just before the cut, and North has not
    // yet asked the server about it. A gate that had asked since then would refuse it.
    const Case whileDown[] = {
        { "the same ticket at both gates", &north, d, "valid: ticket KXPQDA1C0100004" },
        { "…and at the other", &south, d, "valid: ticket KXPQDA1C0100004" },
        { "a ticket this gate admitted", &north, a,
          "invalid: already admitted (ticket KXPQDA1C0100001 at " },
        { "a ticket the other gate admitted online", &north, c, "valid: ticket KXPQDA1C0100003" },
        { "a new ticket", &south, e, "valid: ticket KXPQDA1C0100005" },
    };
    for (const Case &w : whileDown) {
        SCOPED_TRACE(w.what);
        const QByteArray answer = w.gate->scan(w.text);
        EXPECT_TRUE(answer.startsWith(w.answer)) << answer.toStdString();
        // The ending is checked for refusals too: the refusal of a comes from North's own journal,
        // not from the server.
        EXPECT_TRUE(answer.endsWith(", offline")) << answer.toStdString();
    }
    EXPECT_TRUE(north.errors().contains("offline: the site database"))
        << north.errors().toStdString();

    // Back: each gate tries again by itself between scans and sends its journal in order.
    ASSERT_TRUE(s_server->start()) << s_server->error().toStdString();
    // No scan is made during this wait, so what arrives was sent by the gates unprompted. Seven
    // records are due: a, b and c from before the cut, then d and c from North and d and e from
    // South.
    QElapsedTimer waited;
    waited.start();
    while ((count("admissions").toInt() + count("admission_conflicts").toInt() < 7)
           && waited.elapsed() < 30000)
        QThread::msleep(50);
    EXPECT_EQ(count("admissions"), "5"); // a b c d e
    EXPECT_EQ(count("admission_conflicts"), "2"); // c and d, the second time
    EXPECT_FALSE(north.scan(f).endsWith(", offline"));
    // North refused the second scan of a, so it ends with 1. Conflicts found later do not change
    // the code: South ends with 0 although d was admitted at both gates.
    EXPECT_EQ(north.finish(), 1) << north.errors().toStdString();
    EXPECT_EQ(south.finish(), 0) << south.errors().toStdString();
    // With GATE_SITE_VERBOSE set to any value, the error output of both gates is printed even when
    // the test passes.
    if (qEnvironmentVariableIsSet("GATE_SITE_VERBOSE"))
        std::fprintf(stderr, "north:\n%s\nsouth:\n%s\n", north.errors().constData(),
                     south.errors().constData());
    // The gate is told of the conflict when it sends its journal, long after the visitor went in
    // with c.
    EXPECT_TRUE(north.errors().contains("conflict: ticket KXPQDA1C0100003"))
        << north.errors().toStdString();
    EXPECT_EQ(waitingIn("North"), 0);
    EXPECT_EQ(waitingIn("South"), 0);

    // The report counts each ticket once, the earlier admission, and lists the conflicts.
    const auto report = run({ "--checkin", m_uri, "--report", "--date", "2024-05-15" });
    ASSERT_EQ(report.exitCode, 0) << report.err.toStdString();
    const auto csv = csvRows(report.out);
    ASSERT_EQ(csv.size(), 7) << report.out.toStdString(); // header, a b c d e f
    std::map<QByteArray, QByteArray> gateOf;
    // The ticket number is the first column and the gate the last. mid(1) leaves out the header.
    for (const QByteArray &line : csv.mid(1))
        gateOf[line.left(line.indexOf(','))] = line.mid(line.lastIndexOf(',') + 1);
    EXPECT_EQ(gateOf["KXPQDA1C0100003"], "South") << "the online admission came first";
    // Either gate's journal may reach the server first. d must be counted at North all the same,
    // because the time of the scan decides and not the time of arrival.
    EXPECT_EQ(gateOf["KXPQDA1C0100004"], "North") << "scanned at North first";
    EXPECT_TRUE(unixText(report.err).contains("total: 6\nconflicts: 2\n"))
        << report.err.toStdString();
    EXPECT_TRUE(report.err.contains(QByteArray("conflict: ticket KXPQDA1C0100004 admitted at 2")))
        << report.err.toStdString();
    EXPECT_TRUE(report.err.contains(" by gate South (offline), counted at "))
        << report.err.toStdString();
}

TEST_F(GateSite, AGateKilledWhileSendingLosesNothingAndCountsNothingTwice)
{
    constexpr int kTickets = 600;
    const QStringList texts = tickets("KXPQDA120240515C03", kTickets);
    // The server is stopped before the first run, so all 600 admissions exist only in the journal.
    ASSERT_TRUE(s_server->stop());
    auto result = run(gateArguments("North"), texts.join('\n').toUtf8() + '\n');
    ASSERT_EQ(result.exitCode, 0) << result.err.toStdString();
    const auto answers = lines(result.out);
    ASSERT_EQ(answers.size(), kTickets);
    for (const QByteArray &line : answers)
        ASSERT_TRUE(line.startsWith("valid: ") && line.endsWith(", offline")) << line.toStdString();
    EXPECT_TRUE(result.err.contains("600 admissions made offline wait in the journal"))
        << result.err.toStdString();

    // A slow server, so that the gate is cut with part of its journal sent.
    ASSERT_TRUE(s_server->start());
    // Each insert now takes at least 4 ms, so 600 rows need 2.4 seconds or more. That leaves time
    // to see a quarter of them arrive and kill the gate before the rest.
    s_server->query(m_database,
                    "CREATE FUNCTION slow() RETURNS trigger LANGUAGE plpgsql AS"
                    " $$ BEGIN PERFORM pg_sleep(0.004); RETURN NEW; END $$;"
                    "CREATE TRIGGER slow BEFORE INSERT ON admissions FOR EACH ROW"
                    " EXECUTE FUNCTION slow()");
    {
        // The gate gets no scan; it sends its waiting admissions by itself. The block ends the
        // Gate object before the next run opens the same journal, which only one gate process can
        // hold at a time.
        Gate cut(gateArguments("North"), env(), m_dir.path());
        QElapsedTimer waited;
        waited.start();
        // The cut comes once 150 of the 600 rows are visible. This second connection sees
        // committed rows only, so those 150 are on the server whatever happens to the gate.
        while (count("admissions").toInt() < kTickets / 4 && waited.elapsed() < 30000)
            QThread::msleep(2);
        // The process gets no chance to tidy up, so the journal is left just as the last write
        // made it.
        cut.process().kill(); // SIGKILL, or TerminateProcess on Windows
        cut.process().waitForFinished();
    }
    // Read after the process has ended. With 0 or all 600 sent, the cut would have missed the
    // sending and the checks below would pass without testing anything.
    const int sentBeforeTheCut = count("admissions").toInt();
    EXPECT_GT(sentBeforeTheCut, 0);
    EXPECT_LT(sentBeforeTheCut, kTickets) << "the gate was not cut while sending";
    // Without the trigger the rest is sent at full speed.
    s_server->query(m_database, "DROP TRIGGER slow ON admissions");

    // The next run sends the rest; what was sent is not sent twice.
    result = run(gateArguments("North"), {});
    EXPECT_EQ(result.exitCode, 2) << "no QR text given" << result.err.toStdString();
    EXPECT_EQ(count("admissions"), QString::number(kTickets));
    // A row may have reached the server while the journal still marked it as waiting. Sent again,
    // it must be known as the same admission; taken for a new one, it would show up here as a
    // conflict.
    EXPECT_EQ(count("admission_conflicts"), "0");
    EXPECT_EQ(waitingIn("North"), 0);
    // The right total could still hide a lost row and a foreign one. The ids are therefore taken
    // from the journal, turned into a quoted list such as 'x','y' for the IN clause, and all 600
    // must be found on the server.
    const auto ids = RawDb(m_dir.filePath("journal-North.db"))
                         .scalar("SELECT group_concat(admission_id, ',') FROM journal")
                         .toString()
                         .split(',');
    EXPECT_EQ(s_server->scalar(m_database,
                               "SELECT count(*) FROM admissions WHERE admission_id IN ('"
                                   + ids.join("','") + "')"),
              QString::number(kTickets));
}

TEST_F(GateSite, AServerThatCannotServeEndsInOneClearLineWithinTheDeadline)
{
    const QString ticket = issue("KXPQDA1C0200001");
    // Listens, never answers: the connection is made, the server's greeting never comes.
    QTcpServer silent;
    ASSERT_TRUE(silent.listen(QHostAddress::LocalHost, 0));
    // Port 0 makes the system choose a free port. Closing the listener leaves a port number where
    // nobody listens, so a connection to it is refused at once, unlike the silent server above.
    QTcpServer probe;
    ASSERT_TRUE(probe.listen(QHostAddress::LocalHost, 0));
    const int refusedPort = probe.serverPort();
    probe.close();
    QFile wrong(m_dir.filePath("wrong-pgpass"));
    ASSERT_TRUE(wrong.open(QIODevice::WriteOnly));
    // The fields are host, port, database, user and password; the star stands for any database.
    wrong.write(QStringLiteral("127.0.0.1:%1:*:%2:not-the-password\n")
                    .arg(s_server->port())
                    .arg(PgServer::gateRole())
                    .toUtf8());
    wrong.close();
    // On Unix, libpq ignores a password file that others can read. The case would then fail for
    // want of a password, not because of a wrong one.
    wrong.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    // A database that exists and accepts the login but was never set up with --init-site.
    s_server->query("postgres", "CREATE DATABASE plain_db");

    struct Case
    {
        const char *what;
        QString uri;
        QString passFile;
        int status;
        const char *error;
        const char *answer; // the start of the answer; none when the gate does not start
    };
    // Two kinds of trouble are kept apart. A mistake in the setup, which no waiting cures, stops
    // the gate with status 2 and no answer. A server that cannot be reached lets it admit from its
    // journal, with status 0 and an answer marked offline.
    const Case cases[] = {
        { "wrong password", m_uri, wrong.fileName(), 2, "password authentication failed", nullptr },
        { "password on the command line",
          QString(m_uri).replace(PgServer::gateRole() + "@",
                                 PgServer::gateRole() + ":" + PgServer::gatePassword() + "@"),
          {},
          2,
          "never on the command line",
          nullptr },
        { "a database without the site's tables",
          QString(m_uri).replace(m_database, "plain_db"),
          {},
          2,
          "--init-site",
          nullptr },
        { "connection refused",
          QStringLiteral("postgresql://%1@127.0.0.1:%2/x")
              .arg(PgServer::gateRole())
              .arg(refusedPort),
          {},
          0,
          "offline: the site database",
          "valid: ticket KXPQDA1C0200001" },
        { "no answer",
          QStringLiteral("postgresql://%1@127.0.0.1:%2/x")
              .arg(PgServer::gateRole())
              .arg(silent.serverPort()),
          {},
          0,
          "no answer within 500 ms",
          "valid: ticket KXPQDA1C0200001" },
    };
    int n = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        QProcessEnvironment e = env();
        if (!c.passFile.isEmpty())
            e.insert("PGPASSFILE", c.passFile);
        // Each case has a journal of its own, journal-1.db, journal-2.db and so on. With a shared
        // one, the ticket admitted in the "connection refused" case would be refused in the next.
        const auto result = test_support::runProgram(
            TICKET_VERIFY_EXECUTABLE,
            { "--checkin", c.uri, "--gate", "North", "--date", "2024-05-15", "--journal",
              m_dir.filePath(QString("journal-%1.db").arg(++n)), ticket },
            m_dir.path(), e);
        // A silent server is given up at the 500 ms deadline (its line says so); without the
        // deadline it would hold libpq for good and the program would never end.
        EXPECT_EQ(result.exitCode, c.status) << result.err.toStdString();
        EXPECT_TRUE(result.err.contains(c.error)) << result.err.toStdString();
        // Checked in each case, as the password reaches the program in the URI in one of them and
        // by the password file in others.
        EXPECT_FALSE(result.err.contains(PgServer::gatePassword().toUtf8()));
        if (c.answer) {
            EXPECT_TRUE(result.out.startsWith(c.answer)) << result.out.toStdString();
            EXPECT_TRUE(unixText(result.out).endsWith(", offline\n")) << result.out.toStdString();
        } else {
            EXPECT_TRUE(result.out.isEmpty()) << result.out.toStdString();
        }
    }
}

TEST_F(GateSite, AGatesLoginRecordsOnlyItsOwnAdmissionsAndNothingElse)
{
    ASSERT_EQ(run(gateArguments("North") << issue("KXPQDA1C0300001")).exitCode, 0);
    // Runs one statement with the gate's own login, as someone holding its password could do with
    // psql. -w makes psql fail instead of asking for a password, -X keeps the user's psqlrc out,
    // and -At prints bare values that can be compared.
    const auto asGate = [this](const QString &statement) {
        HostProcess psql;
        psql.setProcessEnvironment(env());
        psql.start(
            "psql",
            { "-X", "-q", "-At", "-w", "-v", "ON_ERROR_STOP=1", "-d", m_uri, "-c", statement });
        psql.waitForFinished(20000);
        return std::pair { psql.exitCode(),
                           psql.readAllStandardError() + psql.readAllStandardOutput() };
    };
    // The row names South although the login belongs to North, so a direct insert would record an
    // admission under another gate's name.
    const QString row = "('KXPQDA1C0300009', '0123456789abcdef0123456789abcdef', 123, 'Indian',"
                        " '2024-05-15', '2024-05-15 08:00:00.000', 'South', false)";
    const QString columns = "(ticket_no, admission_id, monument_code, visitor_type, gate_day,"
                            " admitted_at, gate, offline)";
    // Each statement is one way around the site's function: writing rows, shifting the time of
    // receipt, becoming another gate, deleting, or making objects of its own. In the third,
    // chopped(1) drops the closing bracket from both lists so that received_at and its value can
    // be added.
    for (const QString &statement :
         { "INSERT INTO admissions " + columns + " VALUES " + row,
           "INSERT INTO admission_conflicts " + columns + " VALUES " + row,
           "INSERT INTO admissions " + columns.chopped(1) + ", received_at) VALUES "
               + row.chopped(1) + ", '2024-05-15 07:00+00')",
           QString("UPDATE admissions SET received_at = received_at - interval '1 hour'"),
           QString("INSERT INTO site_gates VALUES ('gate_user', 'South')"),
           QString("UPDATE site_gates SET gate = 'South'"), QString("DELETE FROM admissions"),
           QString("TRUNCATE admission_conflicts"), QString("DROP TABLE admissions"),
           QString("CREATE TABLE admissions_copy (n int)"),
           QString("CREATE TEMPORARY TABLE scratch (n int)"),
           QString("CREATE FUNCTION pg_temp.f() RETURNS int LANGUAGE sql AS 'SELECT 1'"),
           QString("SELECT lo_create(0)"), QString("SELECT lo_from_bytea(0, 'x')") }) {
        SCOPED_TRACE(statement.toStdString());
        const auto [status, output] = asGate(statement);
        EXPECT_NE(status, 0) << output.toStdString();
        // The reason is checked as well as the status: a misspelt statement would fail too, but
        // for its syntax, and would say nothing about rights.
        EXPECT_TRUE(output.contains("permission denied") || output.contains("must be owner"))
            << output.toStdString();
    }
    // Through the site's function: recorded as the login's gate, received by the server's clock.
    const auto [status, output]
        = asGate("SELECT outcome || ' ' || gate FROM gate_admit('KXPQDA1C0300002',"
                 " 'fedcba9876543210fedcba9876543210', 123, 'Indian', '2024-05-15',"
                 " '2024-05-15 08:00:00.000', false)");
    EXPECT_EQ(status, 0) << output.toStdString();
    EXPECT_EQ(output.trimmed(), "admitted North");
    // The admission carries a time in 2024 from the caller, yet received_at must lie within the
    // last minute. psql and the server print a true value as t.
    EXPECT_EQ(s_server->scalar(m_database,
                               "SELECT received_at > now() - interval '1 minute' FROM admissions"
                               " WHERE ticket_no = 'KXPQDA1C0300002'"),
              "t");
    // One admission came through the gate program and one through the function; none of the
    // refused statements left a row.
    EXPECT_EQ(count("admissions"), "2");
    EXPECT_EQ(count("admission_conflicts"), "0");

    // A member of the gates' role that the site's owner did not make a gate records nothing.
    s_server->query("postgres",
                    "CREATE ROLE stray_login LOGIN PASSWORD '" + PgServer::gatePassword()
                        + "' IN ROLE ticket_gate");
    const auto stray
        = run(gateArguments("North", QString(m_uri).replace(PgServer::gateRole(), "stray_login"))
              << issue("KXPQDA1C0300003"));
    EXPECT_EQ(stray.exitCode, 2) << stray.err.toStdString();
    EXPECT_TRUE(stray.err.contains("does not know the login stray_login as a gate"))
        << stray.err.toStdString();
    EXPECT_TRUE(stray.err.contains("--add-gate NAME stray_login")) << stray.err.toStdString();
    s_server->query("postgres", "DROP ROLE stray_login");

    // A second --init-site changes nothing: the admissions and the gates stay.
    const QString gatesBefore = s_server->scalar(
        m_database, "SELECT string_agg(login || '=' || gate, ',') FROM site_gates");
    // This runs as the site's owner, with the owner's password file and the ordinary environment
    // instead of the gates' env().
    QProcess again;
    QProcessEnvironment ownerEnv = QProcessEnvironment::systemEnvironment();
    ownerEnv.insert("PGPASSFILE", s_server->folder() + "/owner-pgpass");
    again.setProcessEnvironment(ownerEnv);
    again.start(TICKET_VERIFY_EXECUTABLE,
                { "--checkin", s_server->ownerUri(m_database), "--init-site" });
    ASSERT_TRUE(again.waitForFinished(30000));
    EXPECT_EQ(again.exitCode(), 0) << again.readAllStandardError().toStdString();
    EXPECT_EQ(count("admissions"), "2");
    EXPECT_EQ(s_server->scalar(m_database,
                               "SELECT string_agg(login || '=' || gate, ',') FROM site_gates"),
              gatesBefore);
}

TEST_F(GateSite, AGateWhoseConnectionWasEndedConnectsAgainBeforeItAnswersOffline)
{
    const QString a = issue("KXPQDA1C0400001"), b = issue("KXPQDA1C0400002"),
                  c = issue("KXPQDA1C0400003");
    // Idle sessions of the gates' login are ended by the server after a second.
    s_server->query("postgres",
                    "ALTER ROLE " + PgServer::gateRole() + " SET idle_session_timeout = '1s'");
    Gate north(gateArguments("North"), env(), m_dir.path());
    ASSERT_TRUE(north.scan(a).startsWith("valid: ticket KXPQDA1C0400001"));
    // Each cut ends the gate's session in a different way; the checks after it are the same.
    struct Case
    {
        const char *what;
        std::function<void()> cut;
    };
    // The idle case sleeps 2.5 seconds against a limit of one second, so the session is gone
    // before the next scan.
    const Case cases[] = {
        { "the session ended by the server while the gate was idle",
          [] { QThread::msleep(2500); } },
        { "the gate's backend terminated",
          [this] {
              s_server->query("postgres",
                              "SELECT pg_terminate_backend(pid) FROM pg_stat_activity WHERE"
                              " usename = '"
                                  + PgServer::gateRole() + "'");
          } },
        { "the server restarted",
          [&] {
              // An ASSERT inside this lambda leaves only the lambda; the loop below would carry on
              // with the scan.
              ASSERT_TRUE(s_server->stop());
              ASSERT_TRUE(s_server->start());
              // The gate may have looked while the server was down; it says when it is back.
              QElapsedTimer waited;
              waited.start();
              // The waits on the process are there to take in its error output, which without a
              // running event loop arrives only during such a wait. If the gate never noticed the
              // outage, the loop ends at once; if it did, it runs until "online:" appears. That
              // word is not contained in "offline:", so the two messages cannot be confused.
              QThread::msleep(500);
              north.process().waitForReadyRead(100);
              while (north.errors().contains("offline: the site database")
                     && !north.errors().contains("online: the site database")
                     && waited.elapsed() < 20000)
                  north.process().waitForReadyRead(50);
          } },
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.what);
        k.cut();
        // The journal alone would also refuse a, so the refusal does not show that the gate is
        // connected. The missing ", offline" does.
        const QByteArray again = north.scan(a);
        EXPECT_TRUE(again.startsWith("invalid: already admitted (ticket KXPQDA1C0400001"))
            << again.toStdString();
        EXPECT_FALSE(again.endsWith(", offline")) << again.toStdString();
    }
    // A fresh ticket shows that the gate can also record again, not just look up.
    const QByteArray fresh = north.scan(b);
    EXPECT_TRUE(fresh.startsWith("valid: ticket KXPQDA1C0400002")) << fresh.toStdString();
    EXPECT_FALSE(fresh.endsWith(", offline")) << fresh.toStdString();
    // Another gate knows at once what this one admitted: the server has it.
    const auto south = run(gateArguments("South") << b << c);
    EXPECT_TRUE(south.out.startsWith("invalid: already admitted (ticket KXPQDA1C0400002"))
        << south.out.toStdString();
    EXPECT_EQ(north.finish(), 1);
    EXPECT_FALSE(north.errors().contains("WARNING")) << north.errors().toStdString();
    EXPECT_EQ(count("admissions"), "3");
    s_server->query("postgres",
                    "ALTER ROLE " + PgServer::gateRole() + " RESET idle_session_timeout");
}

TEST_F(GateSite, ATlsMistakeOrAKeyValueStringStopsTheGateWithStatusTwo)
{
    const QString ticket = issue("KXPQDA1C0500001");
    // A certificate authority, the server's certificate for 127.0.0.1 signed by it, and another
    // authority that signed nothing of this server's.
    const auto openssl = [this](const QStringList &arguments) {
        QProcess p;
        p.setWorkingDirectory(m_dir.path());
        p.start("openssl", arguments);
        return p.waitForFinished(30000) && p.exitStatus() == QProcess::NormalExit
            && p.exitCode() == 0;
    };
    // -nodes leaves the private keys without a passphrase, so the server can start without asking
    // for one.
    const QStringList ec
        = { "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes" };
    QFile names(m_dir.filePath("names.ext"));
    ASSERT_TRUE(names.open(QIODevice::WriteOnly));
    // The certificate names the IP address only. That lets the case with localhost fail on the
    // host name although the authority is right.
    names.write("subjectAltName = IP:127.0.0.1\n");
    names.close();
    // The first call doubles as the test for openssl itself: failure skips the test. Later calls
    // are asserted, since by then the tool is known to work.
    if (!openssl(QStringList { "req", "-x509", "-days", "2", "-subj", "/CN=Site CA", "-keyout",
                               "ca.key", "-out", "ca.crt" }
                 + ec))
        GTEST_SKIP() << "openssl is needed to make the test's certificates";
    ASSERT_TRUE(openssl(QStringList { "req", "-x509", "-days", "2", "-subj", "/CN=Other CA",
                                      "-keyout", "other.key", "-out", "other.crt" }
                        + ec));
    ASSERT_TRUE(openssl(QStringList { "req", "-subj", "/CN=127.0.0.1", "-keyout", "server.key",
                                      "-out", "server.csr" }
                        + ec));
    ASSERT_TRUE(
        openssl({ "x509", "-req", "-days", "2", "-in", "server.csr", "-CA", "ca.crt", "-CAkey",
                  "ca.key", "-CAcreateserial", "-extfile", "names.ext", "-out", "server.crt" }));
    // A second server, so that TLS is not switched on for the one the other tests share.
    PgServer tls;
    ASSERT_TRUE(tls.ok()) << tls.error().toStdString();
    ASSERT_TRUE(tls.enableTls(m_dir.filePath("server.crt"), m_dir.filePath("server.key")))
        << tls.error().toStdString();
    const QString uri = tls.createSite("tls_site", TICKET_VERIFY_EXECUTABLE);
    ASSERT_FALSE(uri.isEmpty()) << tls.error().toStdString();
    QProcessEnvironment e = env();
    // The password file of env() belongs to the shared server; this one needs its own.
    e.insert("PGPASSFILE", tls.passFile());

    struct Case
    {
        const char *what;
        QString checkin;
        int status;
        const char *error;
    };
    // The text ends in sslrootcert= so that each case only adds a file. verify-full checks both
    // who signed the certificate and whether it names the host in the URI.
    const QString verify = uri + "?sslmode=verify-full&sslrootcert=";
    // A null error marks the one case that must work. The last two are not URIs at all: a
    // connection string with a password in it, and a file name that could be taken for one because
    // of its '='.
    const Case cases[] = {
        { "the right authority", verify + m_dir.filePath("ca.crt"), 0, nullptr },
        { "another authority", verify + m_dir.filePath("other.crt"), 2,
          "certificate verify failed" },
        { "no root certificate", verify + m_dir.filePath("missing.crt"), 2,
          "root certificate file" },
        { "a host name the certificate does not name",
          QString(verify).replace("127.0.0.1", "localhost") + m_dir.filePath("ca.crt"), 2,
          "does not match host name" },
        { "a key=value string",
          QStringLiteral("host=127.0.0.1 port=%1 dbname=tls_site user=%2 password=%3")
              .arg(tls.port())
              .arg(PgServer::gateRole(), PgServer::gatePassword()),
          2, "not as a key=value string" },
        { "a file name holding '='", m_dir.filePath("admissions=1.db"), 2, "may not hold '='" },
    };
    int n = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Listed before the run and compared after it, to catch a file made from the text of the
        // argument.
        const auto before = QDir(m_dir.path()).entryList(QDir::Files);
        const auto result = test_support::runProgram(
            TICKET_VERIFY_EXECUTABLE,
            { "--checkin", c.checkin, "--gate", "North", "--date", "2024-05-15", "--journal",
              m_dir.filePath(QString("tls-journal-%1.db").arg(++n)), ticket },
            m_dir.path(), e);
        EXPECT_EQ(result.exitCode, c.status) << result.err.toStdString();
        EXPECT_FALSE(result.err.contains(PgServer::gatePassword().toUtf8()));
        if (c.error) {
            EXPECT_TRUE(result.err.contains(c.error)) << result.err.toStdString();
            // A failed connection by URI is reported in one line (2 - 1); for an argument that is
            // not a URI two lines are expected (2 - 0).
            EXPECT_EQ(lines(result.err).size(), 2 - (c.checkin.startsWith("postgresql") ? 1 : 0))
                << result.err.toStdString();
            EXPECT_TRUE(result.out.isEmpty()) << result.out.toStdString();
        } else {
            EXPECT_TRUE(result.out.startsWith("valid: ticket KXPQDA1C0500001"))
                << result.out.toStdString();
            // Being valid is not enough: an offline admission would also be valid, without the
            // certificate having been accepted.
            EXPECT_FALSE(unixText(result.out).endsWith(", offline\n")) << result.out.toStdString();
        }
        if (!c.checkin.startsWith("postgresql")) {
            // Nothing made of the text: no admissions file, no journal.
            EXPECT_EQ(QDir(m_dir.path()).entryList(QDir::Files), before);
        }
    }
    // Only the case with the right authority reached the table.
    EXPECT_EQ(tls.scalar("tls_site", "SELECT count(*) FROM admissions"), "1");
    // The window's program stops the same way, before it needs a display.
    const auto window
        = test_support::runProgram(TICKET_GATE_EXECUTABLE,
                                   { "--checkin", verify + m_dir.filePath("other.crt"), "--gate",
                                     "North", "--journal", m_dir.filePath("tls-journal-gate.db") },
                                   m_dir.path(), e);
    EXPECT_EQ(window.exitCode, 2) << window.err.toStdString();
    EXPECT_TRUE(window.err.contains("certificate verify failed")) << window.err.toStdString();
}

TEST_F(GateSite, AGatesJournalIsItsOwnAloneAndKeepsOnlyWhatItNeeds)
{
    const QString ticket = issue("KXPQDA1C0600001");
    // The same ticket is used each time. The first run admits it, and a later run that gets as far
    // as scanning must refuse it with exit code 1.
    const auto gateRun = [&](const QString &journal) {
        return run({ "--checkin", m_uri, "--gate", "North", "--date", "2024-05-15", "--journal",
                     journal, ticket });
    };
    // Made by the gate: for its owner only.
    const QString own = m_dir.filePath("own.db");
    ASSERT_EQ(gateRun(own).exitCode, 0);
    EXPECT_TRUE(test_system::privateToOwner(own));

    struct Case
    {
        const char *what;
        // Returns true if the file could be planted. The path is the one the gate will then be
        // told to use.
        std::function<bool(const QString &)> make; // false: not on this system
        const char *error;
    };
    // The planted files are copies of or links to a journal that works, so who owns or may open
    // them is the only thing wrong. In the third case the file is both open to all and another
    // user's, and the owner is what gets reported. In the last the journal itself is in order and
    // only the SQLite log beside it is foreign.
    const Case cases[] = {
        { "open to others",
          [&](const QString &path) {
              return QFile::copy(own, path) && test_system::setUnixMode(path, 0644);
          },
          "others may read or write it (mode 0644)" },
        { "a link to the gate's own journal",
          [&](const QString &path) { return test_system::makeSymbolicLink(own, path); }, "a link" },
        { "another user's, open to all",
          [&](const QString &path) {
              return QFile::copy(own, path) && test_system::setUnixMode(path, 0666)
                  && test_system::giveToAnotherUser(path);
          },
          "owned by another user (uid 65534)" },
        { "another user's log beside it",
          [&](const QString &path) {
              QFile wal(path + "-wal");
              return QFile::copy(own, path) && wal.open(QIODevice::WriteOnly)
                  && test_system::giveToAnotherUser(path + "-wal");
          },
          "-wal: owned by another user" },
    };
    int n = 0, tried = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const QString path = m_dir.filePath(QString("planted-%1.db").arg(++n));
        if (!c.make(path))
            continue; // another user's file needs the superuser; Windows has no Unix modes
        ++tried;
        const auto result = gateRun(path);
        EXPECT_EQ(result.exitCode, 2) << result.err.toStdString();
        EXPECT_TRUE(result.err.contains(c.error)) << result.err.toStdString();
        // One line of explanation and no answer: the ticket is not looked at when the journal is
        // refused.
        EXPECT_EQ(lines(result.err).size(), 1) << result.err.toStdString();
        EXPECT_TRUE(result.out.isEmpty()) << result.out.toStdString();
    }
    // Where Unix modes exist, the open file and the link can be made without special rights, so at
    // least two cases must have run. Otherwise the loop could skip them all and still pass.
    if (test_system::setUnixMode(own, 0600)) {
        EXPECT_GE(tried, 2);
    }

    // Kept 30 days before the gate's day; what still waits is kept whatever its age.
    {
        // Opened for writing, and closed by the end of the block before the gate opens the same
        // file.
        RawDb journal(own, false);
        // For a gate day of 2024-05-15 the limit is 2024-04-15: that row is the oldest one kept,
        // and the row of 04-14 goes. The third row is 75 days old but still waits to be sent.
        journal.exec("INSERT INTO journal (admission_id, ticket_no, monument_code, visitor_type,"
                     " gate_day, admitted_at, gate, offline, waiting) VALUES"
                     " ('old-sent', 'T1', 123, 'Indian', '2024-04-14', '2024-04-14 10:00:00.000',"
                     "  'North', 1, 0),"
                     " ('kept-sent', 'T2', 123, 'Indian', '2024-04-15', '2024-04-15 10:00:00.000',"
                     "  'North', 1, 0),"
                     " ('old-waiting', 'T3', 123, 'Indian', '2024-03-01',"
                     "  '2024-03-01 10:00:00.000', 'North', 1, 1)");
    }
    // With the server up, the waiting row could be sent and would then be just an old row;
    // stopped, it has to stay because it waits.
    ASSERT_TRUE(s_server->stop());
    const auto offline = gateRun(own);
    ASSERT_TRUE(s_server->start());
    EXPECT_EQ(offline.exitCode, 1) << offline.err.toStdString(); // admitted before
    RawDb journal(own);
    // The planted ids contain a hyphen, which sets them apart from the gate's own. The row count
    // of 3 below is these two and the admission of the ticket.
    EXPECT_EQ(journal
                  .scalar("SELECT group_concat(admission_id, ' ') FROM (SELECT admission_id"
                          " FROM journal WHERE admission_id LIKE '%-%' ORDER BY 1)")
                  .toString(),
              "kept-sent old-waiting");
    EXPECT_EQ(journal.scalar("SELECT count(*) FROM journal").toInt(), 3);
}

TEST_F(GateSite, BothGateProgramsPickTheSameJournalForAGatesName)
{
    // Without --journal: each finds it under the user's data folder by the gate's name.
    const QStringList common = { "--checkin", m_uri, "--gate", "Nörd", "--date", "2024-05-15" };
    // It is kept running on purpose: the journal is held only while this process lives.
    Gate verify(common, env(), m_dir.path());
    ASSERT_TRUE(verify.scan(issue("KXPQDA1C0700001")).startsWith("valid: "))
        << verify.errors().toStdString();
    // The journal is held by the first gate: the window's program, on the same name, is told so.
    const auto window
        = test_support::runProgram(TICKET_GATE_EXECUTABLE, common, m_dir.path(), env());
    EXPECT_EQ(window.exitCode, 2) << window.err.toStdString();
    EXPECT_TRUE(window.err.contains("in use by another gate process")) << window.err.toStdString();
    // The gate name goes into the file name with the letter ö, two bytes in UTF-8, turned into two
    // underscores.
    EXPECT_TRUE(window.err.contains("gate-journal-N__rd.db")) << window.err.toStdString();
    EXPECT_EQ(verify.finish(), 0);
    // "… gate journal PATH: in use …": the folder made for the journals is the user's alone.
    const qsizetype from = window.err.indexOf("gate journal ") + 13;
    // "gate journal " has 13 characters, so the path starts right after it and runs to ": in use".
    // The folder is read from the message because the program chose it, not the test.
    const QFileInfo folder(
        QFileInfo(QString::fromUtf8(window.err.mid(from, window.err.indexOf(": in use") - from)))
            .path());
    EXPECT_TRUE(folder.isDir()) << folder.filePath().toStdString();
    QFile scratch(m_dir.filePath("scratch"));
    ASSERT_TRUE(scratch.open(QIODevice::WriteOnly));
    scratch.close();
    // Setting a mode on a scratch file shows whether the system has Unix modes; without them the
    // folder's rights are not checked.
    if (test_system::setUnixMode(scratch.fileName(), 0600)) { // a system of Unix modes
        EXPECT_TRUE(test_system::privateToOwner(folder.filePath()));
    }
}

TEST_F(GateSite, AnOfflineGateRefusesWhatAnyGateAdmittedBeforeTheCut)
{
    const QString before = issue("KXPQDA1C0800001"), during = issue("KXPQDA1C0800002"),
                  elsewhere = issue("KXPQDA1C0800003", 777), fresh = issue("KXPQDA1C0800004");
    // Admitted before South starts: South's first question brings it.
    ASSERT_TRUE(run(gateArguments("North") << before).out.startsWith("valid: "));
    ASSERT_TRUE(run(gateArguments("West") << elsewhere).out.startsWith("valid: "));
    // South is limited to monument 123, so West's admission for 777 is not its concern.
    Gate south(gateArguments("South") << "--monument"
                                      << "123",
               env(), m_dir.path());
    // Admitted while South runs: its next question, a few seconds on, brings it.
    ASSERT_TRUE(run(gateArguments("North") << during).out.startsWith("valid: "));
    // The gate asks every 3 s; two turns.
    QThread::msleep(6500);
    const QString southJournal = m_dir.filePath("journal-South.db");

    ASSERT_TRUE(s_server->stop());
    // All three scans are made with the server down, so South can only know of North's admissions
    // from what it fetched earlier. The fresh ticket shows that it does not simply refuse
    // everything.
    const QByteArray first = south.scan(before), second = south.scan(during),
                     third = south.scan(fresh);
    ASSERT_TRUE(s_server->start());
    EXPECT_TRUE(first.startsWith("invalid: already admitted (ticket KXPQDA1C0800001 at "))
        << first.toStdString();
    EXPECT_TRUE(first.endsWith("by gate North), offline")) << first.toStdString();
    EXPECT_TRUE(second.startsWith("invalid: already admitted (ticket KXPQDA1C0800002 at "))
        << second.toStdString();
    EXPECT_TRUE(second.endsWith("by gate North), offline")) << second.toStdString();
    EXPECT_TRUE(third.startsWith("valid: ticket KXPQDA1C0800004")) << third.toStdString();
    EXPECT_TRUE(third.endsWith(", offline")) << third.toStdString();
    EXPECT_EQ(south.finish(), 1);
    // Only its monuments' admissions are kept.
    EXPECT_EQ(RawDb(southJournal)
                  .scalar("SELECT count(*) FROM journal WHERE monument_code = 777")
                  .toInt(),
              0);
    // North's two admissions, before and during, are stored in South's journal under North's name,
    // which is how the refusals can name the gate.
    EXPECT_EQ(
        RawDb(southJournal).scalar("SELECT count(*) FROM journal WHERE gate = 'North'").toInt(), 2);
}

TEST_F(GateSite, AHostNameIsLookedUpWithinTheDeadlineAndASilentDnsCostsOneScanAtMost)
{
    const QString a = issue("KXPQDA1C0900001"), b = issue("KXPQDA1C0900002"),
                  c = issue("KXPQDA1C0900003");
    // A name the system resolves (the hosts file): the gate connects by it, trying each of its
    // addresses (the server listens on 127.0.0.1 only).
    const auto named
        = run(gateArguments("North", QString(m_uri).replace("127.0.0.1", "localhost")) << a);
    EXPECT_EQ(named.exitCode, 0) << named.err.toStdString();
    EXPECT_FALSE(unixText(named.out).endsWith(", offline\n")) << named.out.toStdString();

    // A DNS server that takes every question and never answers, as the gate's only resolver:
    // the gate runs in a mount namespace of its own whose resolv.conf names it.
    if (QProcess::execute("unshare", { "-m", "true" }) != 0)
        GTEST_SKIP() << "unshare -m is not available: a resolver of the test's cannot be put "
                        "in place for the gate";
    QUdpSocket silent;
    if (!silent.bind(QHostAddress("127.0.0.77"), 53))
        GTEST_SKIP() << "cannot listen on 127.0.0.77:53 (needs the superuser)";
    int questions = 0;
    // The slot runs only when events are processed, which is why the loop below calls
    // processEvents(). It has to read each waiting datagram, since readyRead is not signalled
    // again while one is left unread.
    QObject::connect(&silent, &QUdpSocket::readyRead, [&] {
        while (silent.hasPendingDatagrams()) {
            silent.receiveDatagram();
            ++questions;
        }
    });
    QFile resolv(m_dir.filePath("resolv.conf"));
    ASSERT_TRUE(resolv.open(QIODevice::WriteOnly));
    // Two attempts of 5 seconds each: a gate that simply waited for the resolver would stand still
    // far beyond its 500 ms.
    resolv.write("nameserver 127.0.0.77\noptions timeout:5 attempts:2\n");
    resolv.close();
    QProcess gate;
    gate.setProcessEnvironment(env());
    gate.setWorkingDirectory(m_dir.path());
    // "sh" becomes $0 and the resolver file $1. After the mount, shift drops the file and exec
    // replaces the shell with the gate, so the exit code read below is the gate's. The mount is
    // seen only inside the new namespace; the system's own resolv.conf stays in use elsewhere.
    gate.start(
        "unshare",
        QStringList { "-m", "sh", "-c",
                      "mount --bind \"$1\" /etc/resolv.conf && shift && exec \"$@\"", "sh",
                      resolv.fileName(), TICKET_VERIFY_EXECUTABLE }
            + gateArguments("North", QString(m_uri).replace("127.0.0.1", "db.site.invalid-test"))
            + QStringList { b, c, b });
    // The wait is cut into 50 ms pieces so that questions sent to the test's DNS socket are
    // received and counted while the gate runs.
    while (gate.state() != QProcess::NotRunning)
        if (!gate.waitForFinished(50))
            QCoreApplication::processEvents();
    const QByteArray out = gate.readAllStandardOutput(), err = gate.readAllStandardError();
    // Takes in questions that arrived after the last turn of the loop.
    QCoreApplication::processEvents();
    // The first try gave up at the deadline and said why; every scan was answered offline.
    EXPECT_EQ(gate.exitCode(), 1) << err.toStdString();
    EXPECT_TRUE(err.contains("the name db.site.invalid-test was not resolved within 500 ms"))
        << err.toStdString();
    const auto answers = lines(out);
    ASSERT_EQ(answers.size(), 3) << out.toStdString();
    EXPECT_TRUE(answers[0].startsWith("valid: ticket KXPQDA1C0900002")) << out.toStdString();
    EXPECT_TRUE(answers[1].startsWith("valid: ticket KXPQDA1C0900003")) << out.toStdString();
    EXPECT_TRUE(answers[2].startsWith("invalid: already admitted")) << out.toStdString();
    for (const QByteArray &line : answers)
        EXPECT_TRUE(line.endsWith(", offline")) << line.toStdString();
    // One lookup at a time, not one per scan: its questions (A and AAAA, each asked again
    // once by the resolver) and no more.
    EXPECT_GT(questions, 0) << "the gate did not ask the test's DNS server";
    EXPECT_LE(questions, 4);
}

TEST_F(GateSite, AGateStoppedOrStartedOfflineSaysSoAndTheReportCountsEveryAdmissionNotCounted)
{
    const QString t = issue("KXPQDA1C1000001"), u = issue("KXPQDA1C1000002");
    for (const char *name : { "South", "West", "East" })
        ASSERT_FALSE(uriOf(name).isEmpty()); // made gates while the server is up
    ASSERT_TRUE(s_server->stop());
    // One ticket at three gates cut off from the server.
    for (const char *name : { "North", "South", "West" }) {
        SCOPED_TRACE(name);
        const auto result = run(gateArguments(name) << t);
        EXPECT_EQ(result.exitCode, 0) << result.err.toStdString();
        EXPECT_TRUE(result.err.contains("1 admissions made offline wait"))
            << result.err.toStdString();
    }
    // Asked to stop, each program says what waits.
    Gate north(gateArguments("North"), env(), m_dir.path());
    // North's journal now holds two waiting admissions, t from the run above and u, which is the
    // number it must give when stopped.
    EXPECT_TRUE(north.scan(u).endsWith(", offline"));
    // Where the program cannot be asked to stop, the part about stopping is left out and the gate
    // is ended by closing its input. Either way it must be gone before North's next run, which
    // needs the same journal.
    if (test_system::askToStop(north.process())) {
        ASSERT_TRUE(north.process().waitForFinished(20000));
        EXPECT_EQ(north.process().exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(north.process().exitCode(), 0) << north.errors().toStdString();
        EXPECT_TRUE(
            north.errors().contains("stopped: 2 admissions made offline wait in the journal"))
            << north.errors().toStdString();
        // The window's program started offline says so at once.
        QProcess window;
        window.setProcessEnvironment(env());
        window.setWorkingDirectory(m_dir.path());
        window.start(TICKET_GATE_EXECUTABLE,
                     { "--checkin", uriOf("East"), "--gate", "East", "--journal",
                       m_dir.filePath("journal-East.db"), "--windowed" });
        // Each read empties the process's buffer, so the output is collected in err and searched
        // there as a whole.
        QByteArray err;
        QElapsedTimer waited;
        waited.start();
        while (!err.contains("offline: the site database") && waited.elapsed() < 20000) {
            window.waitForReadyRead(100);
            err += window.readAllStandardError();
        }
        EXPECT_TRUE(err.contains("admitting from the journal")) << err.toStdString();
        test_system::askToStop(window);
        ASSERT_TRUE(window.waitForFinished(20000));
        err += window.readAllStandardError();
        EXPECT_EQ(window.exitStatus(), QProcess::NormalExit);
        // East admitted nothing, so its message has no number in it. For the same reason it is not
        // among the gates that send below.
        EXPECT_TRUE(err.contains("stopped: no admission waits to be sent")) << err.toStdString();
    } else {
        north.finish();
    }

    ASSERT_TRUE(s_server->start());
    for (const char *name : { "North", "South", "West" })
        run(gateArguments(name)); // sends what waits; no ticket to scan
    // Four admissions arrive: t from three gates and u from one. t counts once and u once, which
    // leaves two of t as conflicts.
    EXPECT_EQ(count("admissions"), "2");
    EXPECT_EQ(count("admission_conflicts"), "2");
    const auto report = run({ "--checkin", m_uri, "--report", "--date", "2024-05-15" });
    ASSERT_EQ(report.exitCode, 0) << report.err.toStdString();
    EXPECT_TRUE(unixText(report.err).contains("total: 2\nconflicts: 2\n"))
        << report.err.toStdString();
    // The leading newline counts only lines that start with this text. Both further admissions of
    // t must be listed, not just the fact that there was a conflict.
    EXPECT_EQ(report.err.count("\nconflict: ticket KXPQDA1C1000001 admitted at "), 2)
        << report.err.toStdString();
}
