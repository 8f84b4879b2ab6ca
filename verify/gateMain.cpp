// ticket-gate: the gate's full-screen window. A barcode scanner types each ticket's QR text into
// its one input field; the window admits the ticket once, on its day, in the admissions file or
// on the site's server the gates share, and shows a green or a red panel for a few seconds.

#include "gateCheckin.h"
#include "gateWindow.h"
#include "services/settings.h"
#include "siteCheckin.h"
#include "systemWait.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QDir>
#include <QHostInfo>
#include <QScreen>
#include <QStandardPaths>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <memory>
#include <optional>

namespace {

constexpr int kUsageError = 2;

// Says what is wrong on stderr, in the terminal's encoding, and hands back the exit status, so
// that a failed check is the single statement return startError(...). In StartReader the int
// becomes a filled optional, which ends the program.
int startError(const QString &text)
{
    std::fprintf(stderr, "ticket-gate: %s\n", text.toLocal8Bit().constData());
    return kUsageError;
}

// What the options and settings decided, read before the window system starts.
struct Start
{
    gate::TicketKeys keys;
    QString gateName;
    // Empty without --date: the gate's day is then the day of each admission time, so a gate left
    // running over midnight goes on to the new day.
    std::string day;
    std::set<std::int64_t> monuments;
    QMap<qint64, QString> names;
    gate::RevokedTickets revoked;
    // Tells no report given from reports without a cancelled ticket; main passes the checkin a
    // null pointer in the first case.
    bool haveRevoked = false;
    // One of store and site is set once read returns no status: store for a file, site for a
    // server. main takes the ledger from whichever it is.
    std::unique_ptr<gate::AdmissionStore> store;
    std::unique_ptr<gate::SiteAdmissions> site;
    bool windowed = false;
};

// Reads the options and settings and opens the admissions, before the window system starts.
class StartReader
{
public:
    StartReader()
    {
        m_parser.setApplicationDescription(QStringLiteral(
            "The gate's window: scan a ticket (its QR text and Enter) and the window shows for a "
            "few\n"
            "seconds a green panel with the visitor type and monument when the ticket is "
            "admitted,\n"
            "or a red one with the reason: not a ticket of this site, for another monument,\n"
            "cancelled at the counter, valid on another day, already admitted (time and gate). "
            "Each\n"
            "ticket is admitted once, on the day it is valid for, in the admissions FILE that all\n"
            "gates of one machine share, or on the site's PostgreSQL server (URI) for gates on\n"
            "separate machines (ticket-verify --checkin uses the same and the same rules). With a\n"
            "server the window shows ONLINE or OFFLINE: when the server does not answer within\n"
            "[gate] server_deadline_ms of the settings (default 1500), the gate admits from its "
            "own\n"
            "journal and sends those admissions once the server answers again. Monument names\n"
            "come from the settings' [monuments] section (CODE = NAME). Keys: Enter checks the\n"
            "text typed, Esc clears the panel, Ctrl+Q quits. Exit status 2 when the settings, the\n"
            "admissions or a day report cannot be used."));
        m_parser.addHelpOption();
        m_parser.addOptions(
            { m_checkin, m_journal, m_monument, m_gate, m_date, m_revoked, m_config, m_windowed });
    }

    // An exit status when the program ends here (--help, a usage or settings error), without a
    // display.
    std::optional<int> read(const QStringList &arguments, Start &start)
    {
        // parse only reports an error, where process would show it and exit by itself; so --help
        // and errors are handled here and come back as a status.
        if (!m_parser.parse(arguments))
            return startError(m_parser.errorText());
        // Asked before the choices are checked, as --help alone would otherwise fail for want of
        // --checkin.
        if (m_parser.isSet(QStringLiteral("help"))) {
            std::fputs(m_parser.helpText().toLocal8Bit().constData(), stdout);
            return 0;
        }
        // The order matters: the options are checked first, then the settings, and only then are
        // the admissions opened, so a mistyped option leaves no new admissions file behind.
        // openAdmissions also needs the path and gate name found by the first step and the
        // deadline found by the second.
        if (std::optional<int> status = readChoices(start))
            return status;
        if (std::optional<int> status = loadSettings(start))
            return status;
        return openAdmissions(start);
    }

private:
    // Checks the options and copies them into start, without opening the admissions yet. The first
    // problem ends it with a status; no value means all of them will do.
    std::optional<int> readChoices(Start &start)
    {
        if (!m_parser.positionalArguments().isEmpty())
            return startError(QStringLiteral("unexpected argument %1")
                                  .arg(m_parser.positionalArguments().first()));
        if (!m_parser.isSet(m_checkin) || m_parser.value(m_checkin).isEmpty())
            return startError(QStringLiteral("--checkin FILE or URI is needed"));
        m_checkinPath = m_parser.value(m_checkin).toStdString();
        if (const std::string problem = gate::checkinProblem(m_checkinPath); !problem.empty())
            return startError(QString::fromStdString(problem));
        m_site = gate::isServerAddress(m_checkinPath);
        // A journal belongs to a server only: refused beside a plain file, and refused when given
        // empty, since openSite takes an empty path to mean the default.
        if (m_parser.isSet(m_journal) && (!m_site || m_parser.value(m_journal).isEmpty()))
            return startError(QStringLiteral("--journal FILE needs --checkin postgresql://..."));
        start.day = m_parser.value(m_date).toStdString();
        if (m_parser.isSet(m_date) && !gate::isGateDay(start.day))
            return startError(QStringLiteral("--date needs a day as yyyy-MM-dd"));
        for (const QString &code : m_parser.values(m_monument)) {
            bool ok = false;
            const qint64 number = code.toLongLong(&ok);
            // toLongLong also takes a sign, so -5 and +5 are turned away here. Leading zeros pass:
            // 007 and 7 are the same code and leave one entry in the set.
            if (!ok || number < 0 || code.startsWith(QLatin1Char('+')))
                return startError(QStringLiteral("--monument needs a monument code (digits)"));
            start.monuments.insert(number);
        }
        start.gateName
            = m_parser.isSet(m_gate) ? m_parser.value(m_gate) : QHostInfo::localHostName();
        // A host without a name still gets a gate name, but --gate with an empty value is left
        // empty and refused by the check below.
        if (start.gateName.isEmpty() && !m_parser.isSet(m_gate))
            start.gateName = QStringLiteral("gate");
        if (!gate::isGateName(start.gateName.toUtf8().toStdString()))
            return startError(QStringLiteral("--gate needs a name of 1 to 64 characters, no "
                                             "control characters"));
        start.windowed = m_parser.isSet(m_windowed);
        return std::nullopt;
    }

    // Takes the ticket keys, the monument names and the server's deadline out of the settings
    // file. It must run before openSite, which reads m_deadline; settings that cannot be used end
    // the start.
    std::optional<int> loadSettings(Start &start)
    {
        try {
            const QString configPath
                = m_parser.isSet(m_config) ? m_parser.value(m_config) : Settings::configPath();
            const Settings settings = Settings::load(configPath);
            start.keys = { settings.aesKey.toStdString(), settings.aesIv.toStdString(),
                           settings.qrChecksumSuffix.toStdString() };
            start.names = settings.monumentNames;
            m_deadline = std::chrono::milliseconds(settings.gateServerDeadlineMs);
        } catch (const SettingsError &e) {
            return startError(QString::fromStdString(e.what()));
        }
        return std::nullopt;
    }

    // The day reports, then the admissions file or the site's server with the gate's journal.
    std::optional<int> openAdmissions(Start &start)
    {
        try {
            // The reports come first: one that cannot be read ends the start before an admissions
            // file is created or a server asked.
            for (const QString &path : m_parser.values(m_revoked))
                start.revoked.addDayReport(path.toStdString());
            start.haveRevoked = m_parser.isSet(m_revoked);
            // Called inside the try, so that a runtime_error thrown while the journal or the
            // server is opened also ends in a message and status 2.
            if (m_site)
                return openSite(start);
            start.store = std::make_unique<gate::AdmissionStore>(m_checkinPath);
        } catch (const std::runtime_error &e) {
            return startError(QString::fromStdString(e.what()));
        }
        return std::nullopt;
    }

    // Sets up the admissions for a server: the journal's path, the options, then one attempt to
    // reach the server. A refusal ends the start; a server that is out of reach does not, as the
    // gate can admit from its journal.
    std::optional<int> openSite(Start &start)
    {
        std::string journal = m_parser.value(m_journal).toStdString();
        // The default file name carries the gate's name, as the --journal help says, so
        // readChoices must have settled that name by now.
        if (journal.empty())
            journal = gate::defaultJournalPath(
                QStandardPaths::writableLocation(QStandardPaths::AppDataLocation)
                    .toUtf8()
                    .toStdString(),
                start.gateName.toUtf8().toStdString());
        gate::SiteAdmissions::Options siteOptions;
        siteOptions.uri = m_checkinPath;
        siteOptions.journalPath = journal;
        siteOptions.deadline = m_deadline;
        siteOptions.day = start.day;
        siteOptions.monuments = start.monuments;
        start.site = std::make_unique<gate::SiteAdmissions>(std::move(siteOptions));
        // Set before the first resume, so that what the site has to say about that attempt is
        // printed too.
        start.site->onNotice([](const std::string &text) {
            std::fprintf(stderr, "ticket-gate: %s\n", text.c_str());
        });
        // The server tried once before the window shows; a gate it refuses does not start.
        start.site->resume(m_deadline, std::chrono::minutes(1), true);
        if (start.site->refused())
            return startError(QString::fromStdString("site database "
                                                     + start.site->connection().address() + " "
                                                     + start.site->problem()));
        if (start.site->status() == gate::SiteAdmissions::Status::Offline)
            std::fprintf(stderr,
                         "ticket-gate: offline: the site database %s %s; admitting from the "
                         "journal %s\n",
                         start.site->connection().address().c_str(), start.site->problem().c_str(),
                         gate::printable(start.site->journalPath()).c_str());
        return std::nullopt;
    }

    QCommandLineParser m_parser;
    const QCommandLineOption m_checkin {
        QStringLiteral("checkin"),
        QStringLiteral("The admissions: an SQLite FILE (created on first use), or the site's "
                       "server as postgresql://USER@HOST[:PORT]/DATABASE (the password from "
                       "~/.pgpass or PGPASSWORD, never here)."),
        QStringLiteral("FILE|URI")
    };
    const QCommandLineOption m_journal {
        QStringLiteral("journal"),
        QStringLiteral("With a server: this gate's journal (SQLite; default: "
                       "gate-journal-NAME.db in %1).")
            .arg(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation)),
        QStringLiteral("FILE")
    };
    const QCommandLineOption m_monument {
        QStringLiteral("monument"),
        QStringLiteral("Admit only tickets of this monument. May be given again."),
        QStringLiteral("CODE")
    };
    const QCommandLineOption m_gate { QStringLiteral("gate"),
                                      QStringLiteral("This gate's name (default: the host name)."),
                                      QStringLiteral("NAME") };
    const QCommandLineOption m_date {
        QStringLiteral("date"),
        QStringLiteral("The gate's day, yyyy-MM-dd (default: today, local time)."),
        QStringLiteral("DAY")
    };
    const QCommandLineOption m_revoked {
        QStringLiteral("revoked"),
        QStringLiteral("A day report exported by the counter as CSV: its CANCELLED tickets are "
                       "refused. May be given again."),
        QStringLiteral("CSV")
    };
    const QCommandLineOption m_config {
        QStringLiteral("config"),
        QStringLiteral("The counter's settings file (default: $COUNTER_CONFIG, else %1).")
            .arg(Settings::configPath()),
        QStringLiteral("FILE")
    };
    const QCommandLineOption m_windowed {
        QStringLiteral("windowed"), QStringLiteral("A normal window instead of full screen.")
    };
    std::string m_checkinPath;
    bool m_site = false;
    std::chrono::milliseconds m_deadline { 1500 };
};

// Full screen, or with --windowed a normal window.
void showWindow(GateWindow &window, bool windowed)
{
    if (windowed) {
        window.show();
        return;
    }
    // The whole screen even without a window manager to honour the request (a kiosk on bare X):
    // the window is given the screen's geometry itself.
    if (QScreen *screen = window.screen())
        window.setGeometry(screen->geometry());
    window.showFullScreen();
}

// At the end: one last try to send what waits, and what still waits said. A gate asked to stop
// says so even when nothing waits.
void finishSite(gate::SiteAdmissions &site, bool stopped)
{
    // With nothing waiting the server is not asked, so quitting is not held up. Otherwise the wait
    // for the server is limited by its deadline and the sending by one minute.
    if (site.waiting() > 0)
        site.resume(site.connection().deadline(), std::chrono::minutes(1), true);
    // Counted again, since the attempt may have sent some or all: of 5 waiting with 3 sent, 2 are
    // reported. Those stay in the journal for the next run.
    if (site.waiting() > 0)
        std::fprintf(stderr,
                     "ticket-gate: %s%zu admissions made offline wait in the journal %s; the "
                     "gate's next run sends them\n",
                     stopped ? "stopped: " : "", site.waiting(),
                     gate::printable(site.journalPath()).c_str());
    else if (stopped)
        std::fprintf(stderr, "ticket-gate: stopped: no admission waits to be sent\n");
}

} // namespace

int main(int argc, char **argv)
{
    // Declared first and so destroyed last: the checkin keeps pointers to the ledger and the
    // revoked tickets in it, and the window one to the site.
    Start start;
    {
        // Without the window system: --help and the errors need no display.
        QCoreApplication reader(argc, argv);
        // Before StartReader is built, because its option texts already ask for AppDataLocation, a
        // path Qt forms from the application's name.
        Settings::setApplicationIdentity();
        if (const std::optional<int> status = StartReader().read(reader.arguments(), start))
            return *status;
    }
    // Qt allows one application object at a time, which is why the reader lives in a block that
    // has ended by now.
    QApplication app(argc, argv);
    Settings::setApplicationIdentity();

    gate::AdmissionLedger *ledger
        = start.site ? static_cast<gate::AdmissionLedger *>(start.site.get()) : start.store.get();
    gate::GateCheckin checkin(start.keys, ledger, start.haveRevoked ? &start.revoked : nullptr,
                              start.gateName.toStdString(), start.day);
    checkin.setMonuments(start.monuments);

    GateWindow window(checkin, start.gateName);
    window.setMonumentNames(start.names);
    if (start.site)
        window.setSite(start.site.get());
    showWindow(window, start.windowed);

    // Asked to stop (SIGTERM, a console's Ctrl+C): the window closes, and the gate says what
    // still waits to be sent, as when it is quit with Ctrl+Q.
    system_wait::watchEndRequests();
    bool stopped = false;
    QTimer endWatch;
    // The request is polled from the event loop, so quitting happens on the window's own thread,
    // up to about 200 ms after it was made. The captured stopped and app are declared before the
    // timer and outlive it.
    QObject::connect(&endWatch, &QTimer::timeout, &app, [&] {
        if (system_wait::endRequested()) {
            stopped = true;
            app.quit();
        }
    });
    endWatch.start(200);
    const int status = app.exec();
    // After exec has returned the window's timer no longer ticks, so this last attempt, which may
    // block, is the only one using the site.
    if (start.site)
        finishSite(*start.site, stopped);
    return status;
}
