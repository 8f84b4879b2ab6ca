// ticket-verify: checks tickets' QR texts with the installation's keys, as a gate would, and
// with --checkin admits each ticket once on its day, in an admissions file shared by the gates.

#include "gateCheckin.h"
#include "services/settings.h"
#include "siteCheckin.h"
#include "standardOutput.h"
#include "systemWait.h"
#include "ticketVerifier.h"

#include <QCoreApplication>
#include <QDir>
#include <QStandardPaths>
#include <QSysInfo>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <memory>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

// The exit status. One ticket that is not admitted turns 0 into 1, and later valid tickets do not
// turn it back; 2 covers a wrong command line, anything thrown as Refused, and standard input
// without a QR text.
constexpr int kAllValid = 0;
constexpr int kSomeInvalid = 1;
constexpr int kUsageError = 2;

// Used for the default journal's path and shown in the help. Qt builds AppDataLocation from the
// organization and application names, so main sets the application identity before anything asks
// for this folder.
std::string journalFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation).toStdString();
}

// The whole text is one printf format: its two %s take the settings path and then the journal
// folder, so their order must match the arguments, and a literal percent sign added to the text
// must be doubled.
void printHelp()
{
    // Kept in a named string so that c_str() stays valid until printf returns; the temporary from
    // journalFolder() lives to the end of that same call.
    const std::string configPath = Settings::configPath().toStdString();
    std::printf(
        "Usage: ticket-verify [--config FILE] [OPTION]... [QR_TEXT]...\n"
        "  or:  ticket-verify --checkin FILE|URI [OPTION]... [QR_TEXT]...\n"
        "  or:  ticket-verify --checkin FILE|URI --report [--date yyyy-MM-dd]\n"
        "  or:  ticket-verify --checkin URI --init-site\n"
        "  or:  ticket-verify --checkin URI --add-gate NAME LOGIN\n"
        "\n"
        "Checks the QR texts printed on tickets by the ticket counter. Each text is\n"
        "decrypted with the installation's AES key and vector, its nine members are\n"
        "checked in the order the counter writes them, and its checksum is recomputed\n"
        "with the QR checksum suffix.\n"
        "\n"
        "The QR texts are the arguments or, when there are none, the lines of standard\n"
        "input (blank lines are skipped); each line is answered as soon as it is read, as\n"
        "a barcode scanner types it. One line is printed per ticket, in order:\n"
        "  valid: ticket NUMBER, monument CODE, VISITOR TYPE, valid on DD/MM/YYYY\n"
        "  invalid: REASON (DETAIL)\n"
        "where REASON is one of: not Base64; cannot decrypt (wrong key or damaged text);\n"
        "bad JSON (also a wrong vector); members wrong; checksum mismatch (the ticket was\n"
        "altered, or the suffix differs from the counter's); too long for a ticket;\n"
        "cancelled at the counter (with --revoked); for another monument (with\n"
        "--monument); and with --checkin: valid on another day; already admitted (with\n"
        "the time and gate of the first admission); not admitted, the admission could\n"
        "not be recorded (the file or server refused the write). An answer the gate's\n"
        "journal gave, the site's server out of reach, ends with \", offline\".\n"
        "Without --checkin, \"valid\" means the ticket was issued with these keys.\n"
        "\n"
        "Options:\n"
        "  --config FILE    the counter's settings file (only the [security] keys are\n"
        "                   used, but the file must be complete); default: $COUNTER_CONFIG,\n"
        "                   else %s\n"
        "  --checkin FILE   admit each genuine ticket once, on the day it is valid for,\n"
        "                   recording it in the SQLite file FILE (created on first use).\n"
        "                   Gates that share FILE never admit a ticket twice. An admitted\n"
        "                   ticket's line ends with \", admitted at yyyy-MM-dd HH:mm:ss.zzz\".\n"
        "  --checkin URI    the same on a site's PostgreSQL server, for gates on separate\n"
        "                   machines: postgresql://USER@HOST[:PORT]/DATABASE[?sslmode=...].\n"
        "                   The password comes from libpq's password file (~/.pgpass or\n"
        "                   PGPASSFILE) or PGPASSWORD, never from the command line. When the\n"
        "                   server does not answer within [gate] server_deadline_ms of the\n"
        "                   settings (default 1500), the gate admits from its journal and\n"
        "                   sends those admissions in order once the server answers again.\n"
        "  --journal FILE   with --checkin URI: the gate's journal (SQLite, created on first\n"
        "                   use; default: gate-journal-NAME.db in %s)\n"
        "  --monument CODE  admit only tickets of this monument; may be given again. A\n"
        "                   genuine ticket of another monument is refused.\n"
        "  --gate NAME      this gate's name, recorded with each admission (default: the\n"
        "                   host name)\n"
        "  --date DAY       the gate's day, yyyy-MM-dd (default: today, local time)\n"
        "  --revoked CSV    a day report exported by the counter as CSV; every ticket whose\n"
        "                   status there is CANCELLED is refused. May be given again.\n"
        "  --report         with --checkin: print the day's admissions as CSV (Ticket No,\n"
        "                   Monument, Visitor Type, Admitted at, Gate) on standard output\n"
        "                   and the count per monument and visitor type on standard error;\n"
        "                   on a server also each ticket admitted at two gates while apart\n"
        "                   (\"conflict: ...\"), of which the earlier admission is counted\n"
        "  --init-site      with --checkin URI, run by the database's owner: create the\n"
        "                   site's tables and the role ticket_gate, which may read them and\n"
        "                   record admissions only through the site's functions, as the\n"
        "                   gate its login is (a second run changes nothing)\n"
        "  --add-gate NAME LOGIN\n"
        "                   with --checkin URI, run by the database's owner: the login role\n"
        "                   LOGIN is gate NAME (its admissions are recorded under NAME) and\n"
        "                   a member of ticket_gate\n"
        "  -h, --help       show this text\n"
        "\n"
        "Exit status: 0 when every ticket is valid (admitted, with --checkin), 1 when any\n"
        "is not, 2 for a usage or settings error, an admissions file or day report that\n"
        "cannot be used, or when no QR text is given. The key, vector and suffix are\n"
        "never printed.\n",
        configPath.c_str(), journalFolder().c_str());
}

// Returns the status as well as printing, so that a caller can end with one return statement.
int usageError(const std::string &text)
{
    std::fprintf(stderr, "ticket-verify: %s\nTry 'ticket-verify --help'.\n", text.c_str());
    return kUsageError;
}

// A usage error: the command line cannot be run (exit status 2 and the pointer to --help).
class UsageError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// The settings, an admissions file, a day report or the site's server cannot be used (exit
// status 2, the reason on one line).
class Refused : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// Standard input a line at a time, with a bounded wait, so that a gate waiting for the next scan
// still tries the site's server again and sends what waits.
class LineReader
{
public:
    // Line carries a text, possibly cut to `keep` bytes; Idle means the wait ran out and next()
    // may simply be called again; End comes once the input and all held bytes are used up; Stopped
    // means the process was asked to end.
    enum class Got { Line, Idle, End, Stopped };
    // One line, of which at most `keep` bytes are kept; `length` is the whole length. Idle when
    // no whole line came within `wait`.
    Got next(std::string &line, std::size_t keep, std::size_t &length, int waitMs)
    {
        // Each round first serves a line from the bytes already held and waits for more only when
        // they contain no line end. Several lines that arrive in one read are therefore answered
        // one after another without touching the input again.
        for (;;) {
            // The search starts after the bytes that earlier rounds searched: with 100 bytes held
            // and 20 newly appended, it starts at byte 100.
            const std::size_t end = m_buffer.find('\n', m_scanned);
            // At the end of input, bytes left without a line end count as a last line, so a final
            // text need not end in a newline.
            if (end != std::string::npos || (m_eof && !m_buffer.empty())) {
                const std::size_t stop = end == std::string::npos ? m_buffer.size() : end;
                // The length counts what was dropped too. With `keep` 10, 15 bytes without a line
                // end leave 10 in m_kept and 15 in m_length; 5 more bytes and a newline then make
                // the length 20, while the line stays at 10 bytes. The caller recognizes an
                // overlong line by length > keep.
                m_length += stop;
                if (m_kept.size() < keep)
                    m_kept.append(m_buffer, 0, std::min(stop, keep - m_kept.size()));
                // The newline goes with its line, and what follows it stays for the next call. The
                // search position returns to 0 because those remaining bytes have not been
                // searched.
                m_buffer.erase(0, end == std::string::npos ? stop : stop + 1);
                m_scanned = 0;
                line = std::move(m_kept);
                length = m_length;
                // A moved-from string has an unspecified value, so it is cleared before the next
                // line is collected in it.
                m_kept.clear();
                m_length = 0;
                return Got::Line;
            }
            // The buffer is empty here, since held bytes at the end of input were returned above.
            // A length other than 0 means an overlong last line whose bytes were already moved out
            // of the buffer.
            if (m_eof)
                return m_length != 0 ? flushPartial(line, length) : Got::End;
            // A line longer than kept: hold only its first `keep` bytes.
            if (m_buffer.size() > keep) {
                if (m_kept.size() < keep)
                    m_kept.append(m_buffer, 0, keep - m_kept.size());
                // Counted before the buffer is cleared. Together with the copy above, this bounds
                // memory by `keep` and one read, however long the line grows.
                m_length += m_buffer.size();
                m_buffer.clear();
            }
            // Everything still held has been searched without finding a line end; after the clear
            // above this is 0.
            m_scanned = m_buffer.size();
            // Nothing collected so far is lost when this returns early: a half-received line stays
            // in the members, and the next call goes on with it.
            const system_wait::Ready ready = system_wait::standardInput(waitMs);
            if (ready == system_wait::Ready::TimedOut)
                return Got::Idle;
            // Tested before the interruption below, so that a signal asking the process to end
            // stops the reader, while another signal only repeats the wait.
            if (system_wait::endRequested())
                return Got::Stopped;
            if (ready == system_wait::Ready::Failed && system_wait::interrupted())
                continue;
            char chunk[65536];
            const long got = system_wait::readStandardInput(chunk, sizeof chunk);
            // An interrupted read is no end of input, so the loop goes round and waits again.
            if (got < 0 && system_wait::interrupted())
                continue;
            // A read error other than an interruption is handled like the end of input: what is
            // already held is still returned as a last line, then End follows.
            if (got <= 0)
                m_eof = true;
            else
                m_buffer.append(chunk, size_t(got));
        }
    }

private:
    // Hands out the kept beginning of an overlong last line with its full length, and resets both
    // so that the following call returns End.
    Got flushPartial(std::string &line, std::size_t &length)
    {
        line = std::move(m_kept);
        length = m_length;
        m_kept.clear();
        m_length = 0;
        return Got::Line;
    }

    // Bytes read but not yet handed out; they may hold several lines, or the beginning of one.
    std::string m_buffer;
    std::size_t m_scanned = 0;
    // The current line's first bytes, at most `keep` of them, moved here from the buffer; m_length
    // is the number of bytes of that line seen so far, kept or not.
    std::string m_kept;
    std::size_t m_length = 0;
    bool m_eof = false;
};

// An empty line is blank too, since nothing is found in it. The '\r' covers an empty line sent
// with a CRLF ending, of which the reader removes only the '\n'.
bool isBlank(std::string_view line)
{
    return line.find_first_not_of(" \t\r") == std::string_view::npos;
}

// The host name may be empty; the fixed name then keeps the gate from being nameless in the
// admissions and in the default journal's name.
std::string defaultGateName()
{
    const std::string name = QSysInfo::machineHostName().toStdString();
    return name.empty() ? "gate" : name;
}

// At most 18 digits, so that the std::stoll that follows cannot overflow: the largest 64-bit value
// has 19 digits. Signs and spaces, which stoll would accept, are refused here. Leading zeros pass
// and do not matter afterwards: \"007\" is stored as 7.
bool isMonumentCode(const std::string &text)
{
    if (text.empty() || text.size() > 18)
        return false;
    for (const char c : text)
        if (c < '0' || c > '9')
            return false;
    return true;
}

// Schema and report: one statement's wait, longer than a scan's.
constexpr std::chrono::milliseconds kAdministrationDeadline { 10000 };

// What the command line asks for.
struct Options
{
    // The have... flags record that an option was given. They cannot be derived from the values,
    // because checkCombination fills in `day` even without --date.
    bool help = false;
    // Empty without --config; loadSettings then takes the default path.
    QString configPath;
    std::string checkinPath, gateName, day, journalPath;
    bool haveCheckin = false, haveGate = false, haveDate = false, report = false, initSite = false,
         addGate = false;
    bool site = false; // --checkin names a server
    std::string addGateName, addGateLogin;
    std::vector<std::string> revokedPaths;
    // Compared as numbers and without duplicates; empty when --monument was not given.
    std::set<std::int64_t> monuments;
    std::vector<std::string> texts;
};

// Reads the arguments in order into Options; the first wrong one throws UsageError.
class OptionReader
{
public:
    explicit OptionReader(std::vector<std::string> args)
        : m_args(std::move(args))
    {
    }

    Options read()
    {
        // Starts at 1 to pass over the program's name. Reading ends at the first --help, so what
        // follows it is not checked, but a wrong argument before it still throws. An option that
        // takes values moves m_at forward itself.
        Options o;
        for (m_at = 1; m_at < m_args.size() && !o.help; ++m_at)
            readOne(m_args[m_at], o);
        return o;
    }

private:
    // "--name VALUE" or "--name=VALUE" into m_value; false when `arg` is not that option.
    bool option(const std::string &arg, const std::string &name, const char *what)
    {
        // The separate form takes the next argument whatever it looks like, even one starting with
        // '-'. Only a missing argument is an error here; an empty value is left to the caller's
        // check.
        if (arg == name) {
            if (m_at + 1 == m_args.size())
                throw UsageError(name + " needs " + what);
            m_value = m_args[++m_at];
            return true;
        }
        // The '=' is part of the comparison, so a longer option that merely begins with `name`
        // does not match.
        if (arg.starts_with(name + "=")) {
            m_value = arg.substr(name.size() + 1);
            return true;
        }
        return false;
    }

    // The value of a file's option, never empty.
    std::string file(const std::string &name) const
    {
        // Catches both \"--config=\" and an empty argument after --config, which option() lets
        // through.
        if (m_value.empty())
            throw UsageError(name + " needs a file");
        return m_value;
    }

    // The order of the tests matters: \"--\" is recognized only once, after which every argument
    // is a QR text, even \"--report\". Options with a value come last, because readValued tells by
    // false that the argument is unknown.
    void readOne(const std::string &arg, Options &o)
    {
        if (m_options && arg == "--")
            m_options = false;
        else if (!m_options || !arg.starts_with("-"))
            o.texts.push_back(arg); // no QR text starts with '-': it is not in the Base64 alphabet
        else if (arg == "-h" || arg == "--help")
            o.help = true;
        else if (arg == "--report")
            o.report = true;
        else if (arg == "--init-site")
            o.initSite = true;
        else if (arg == "--add-gate")
            readAddGate(o);
        else if (!readValued(arg, o))
            throw UsageError("unknown option " + gate::printable(arg));
    }

    void readAddGate(Options &o)
    {
        // Both values must exist before either is read. For the arguments program, --add-gate,
        // NAME, m_at is 1 and the size 3, so 1 + 2 >= 3 throws; with LOGIN added the size is 4 and
        // it passes.
        if (m_at + 2 >= m_args.size())
            throw UsageError("--add-gate needs a gate's NAME and its LOGIN role");
        o.addGateName = m_args[++m_at];
        o.addGateLogin = m_args[++m_at];
        if (!gate::isGateName(o.addGateName))
            throw UsageError("--add-gate needs a name of 1 to 64 characters, no control "
                             "characters");
        // PostgreSQL's names hold at most 63 bytes by default, and a longer one would be cut
        // there, so it is refused here.
        if (o.addGateLogin.empty() || o.addGateLogin.size() > 63)
            throw UsageError("--add-gate needs a login role's name (1 to 63 bytes)");
        o.addGate = true;
    }

    // The options with a value; false when `arg` is none of them.
    bool readValued(const std::string &arg, Options &o)
    {
        // For --monument and --revoked each use adds to the earlier ones; for the other options
        // here the last use wins. Values are checked as they are read, so an error names the first
        // wrong argument.
        if (option(arg, "--config", "a file")) {
            o.configPath = QString::fromStdString(file("--config"));
        } else if (option(arg, "--checkin", "a file")) {
            o.checkinPath = file("--checkin");
            o.haveCheckin = true;
        } else if (option(arg, "--journal", "a file")) {
            o.journalPath = file("--journal");
        } else if (option(arg, "--monument", "a monument code")) {
            if (!isMonumentCode(m_value))
                throw UsageError("--monument needs a monument code (digits), not "
                                 + gate::printable(m_value));
            // stoll cannot throw here: isMonumentCode has admitted only 1 to 18 digits.
            o.monuments.insert(std::stoll(m_value));
        } else if (option(arg, "--gate", "a name")) {
            if (!gate::isGateName(m_value))
                throw UsageError("--gate needs a name of 1 to 64 characters, no control "
                                 "characters");
            o.gateName = m_value;
            o.haveGate = true;
        } else if (option(arg, "--date", "a day")) {
            if (!gate::isGateDay(m_value))
                throw UsageError("--date needs a day as yyyy-MM-dd, not "
                                 + gate::printable(m_value));
            o.day = m_value;
            o.haveDate = true;
        } else if (option(arg, "--revoked", "a file")) {
            o.revokedPaths.push_back(file("--revoked"));
        } else {
            return false;
        }
        return true;
    }

    // Element 0 is the program's name; m_at is the argument being read, and m_value the value that
    // option() found last.
    std::vector<std::string> m_args;
    std::size_t m_at = 1;
    std::string m_value;
    bool m_options = true; // false after "--"
};

// The options that need --checkin, or a server, checked after all are read.
void checkCombination(Options &o)
{
    // Checked after reading so that the options may come in any order. Of several given without
    // --checkin, the message names the first in this chain: --date with --report complains about
    // --date.
    if (!o.haveCheckin && (o.haveGate || o.haveDate || o.report || o.initSite || o.addGate))
        throw UsageError(std::string(o.haveGate       ? "--gate"
                                         : o.haveDate ? "--date"
                                         : o.initSite ? "--init-site"
                                         : o.addGate  ? "--add-gate"
                                                      : "--report")
                         + " needs --checkin FILE");
    if (o.haveCheckin) {
        const std::string problem = gate::checkinProblem(o.checkinPath);
        if (!problem.empty())
            throw UsageError(problem);
    }
    // Decides for the rest of the run between a shared file and a server; the --journal test below
    // depends on it, so it has to come first.
    o.site = o.haveCheckin && gate::isServerAddress(o.checkinPath);
    if (!o.journalPath.empty() && !o.site)
        throw UsageError("--journal needs --checkin postgresql://...");
    // Gives the report its default day. The scans do not use this value: without --date they are
    // handed an empty day, as `haveDate` stays false.
    if (!o.haveDate)
        o.day = gate::localNow().day;
}

// --init-site or --add-gate: the site's tables, or one gate's login, on the server.
int administerSite(const Options &o)
{
    // With both options given this names --init-site, and the test for the pair below then refuses
    // the command before the server is contacted.
    const char *option = o.initSite ? "--init-site" : "--add-gate";
    if (!o.site)
        throw UsageError(std::string(option) + " needs --checkin postgresql://...");
    if (!o.texts.empty() || o.report || o.haveGate || o.haveDate || !o.revokedPaths.empty()
        || !o.monuments.empty() || (o.initSite && o.addGate))
        throw UsageError(std::string(option) + " takes only --checkin URI");
    try {
        if (o.initSite)
            gate::createSiteSchema(o.checkinPath, kAdministrationDeadline);
        else
            gate::addSiteGate(o.checkinPath, o.addGateName, o.addGateLogin,
                              kAdministrationDeadline);
    } catch (const gate::StoreError &e) {
        throw Refused(e.what());
    }
    // Reached only when the server call did not throw, so the confirmation is not printed after a
    // failure.
    if (o.initSite)
        std::printf("site database ready: tables admissions and admission_conflicts; the "
                    "role %s may read them and record admissions only through the site's "
                    "functions (make each gate's login one with --add-gate NAME LOGIN)\n",
                    gate::kGateRole);
    else
        std::printf("gate %s: the login %s records its admissions as this gate's\n",
                    gate::printable(o.addGateName).c_str(),
                    gate::printable(o.addGateLogin).c_str());
    return kAllValid;
}

// The day's admissions on the server, and the conflicts' lines after their count.
std::vector<gate::Admission> siteReport(const Options &o, std::string &conflicts)
{
    const gate::SiteDay siteDay
        = gate::siteAdmissionsOn(o.checkinPath, o.day, kAdministrationDeadline);
    // One line for each admission not counted, and as many counted here.
    std::size_t notCounted = 0;
    // Each entry holds the admissions of one ticket, of which one is counted. Two tickets with 2
    // and 3 admissions give 1 + 2 = 3 not counted.
    for (const auto &ticket : siteDay.conflicts)
        notCounted += ticket.size() - 1;
    conflicts = "conflicts: " + std::to_string(notCounted) + "\n"
        + gate::conflictLines(siteDay.conflicts);
    return siteDay.counted;
}

// --report: the day's admissions as CSV on standard output, their counts on standard error.
int printReport(const Options &o)
{
    // These options concern scanning, not the report; refusing them keeps a user from believing
    // that, for instance, --monument filtered the rows.
    if (!o.texts.empty() || o.haveGate || !o.revokedPaths.empty() || !o.monuments.empty())
        throw UsageError("--report takes only --checkin FILE and --date");
    try {
        // The list is complete before the first byte is printed, so a store error while it is
        // fetched leaves standard output empty rather than half a CSV.
        std::vector<gate::Admission> list;
        std::string conflicts;
        if (o.site) {
            list = siteReport(o, conflicts);
        } else {
            // Opened read-only, since a report has nothing to record.
            gate::AdmissionStore store(o.checkinPath, gate::AdmissionStore::Access::ReadOnly);
            list = store.admissionsOn(o.day);
        }
        standard_output::writeBytesAsTheyAre(); // the CSV's rows end in CRLF already
        std::fputs(gate::admissionsCsv(list).c_str(), stdout);
        // Flushed before the counts go to standard error, so that the two keep their order when
        // both reach the same terminal.
        std::fflush(stdout);
        std::fprintf(stderr, "admissions on %s:\n%s%s", o.day.c_str(),
                     gate::admissionCounts(list).c_str(), conflicts.c_str());
    } catch (const gate::StoreError &e) {
        throw Refused(e.what());
    }
    return kAllValid;
}

// What the settings give the check: the ticket keys and the server's deadline.
struct CheckSettings
{
    gate::TicketKeys keys;
    std::chrono::milliseconds deadline { 1500 };
};

CheckSettings loadSettings(const QString &configPath)
{
    // A settings error becomes Refused, so main prints its reason on one line and returns 2
    // without pointing to --help.
    try {
        const Settings settings
            = Settings::load(configPath.isEmpty() ? Settings::configPath() : configPath);
        return { { settings.aesKey.toStdString(), settings.aesIv.toStdString(),
                   settings.qrChecksumSuffix.toStdString() },
                 std::chrono::milliseconds(settings.gateServerDeadlineMs) };
    } catch (const SettingsError &e) {
        throw Refused(e.what());
    }
}

// All reports add to the same set of revoked tickets. One that cannot be read stops the run before
// any ticket is answered, instead of leaving its cancelled tickets unnoticed.
void loadRevoked(const std::vector<std::string> &paths, gate::RevokedTickets &revoked)
{
    try {
        for (const std::string &path : paths)
            revoked.addDayReport(path);
    } catch (const std::runtime_error &e) {
        throw Refused(e.what());
    }
}

// Where the admissions are recorded: a shared file, or the site's server with this gate's
// journal beside it; none without --checkin.
class Ledger
{
public:
    // At most one of m_store and m_site is set, and neither without --checkin. The server is tried
    // after the journal is open, because an unreachable server is no error here while an unusable
    // store is.
    Ledger(const Options &o, const std::string &gateName, std::chrono::milliseconds deadline)
    {
        try {
            if (o.site)
                openSite(o, gateName, deadline);
            else if (o.haveCheckin)
                m_store = std::make_unique<gate::AdmissionStore>(o.checkinPath);
        } catch (const gate::StoreError &e) {
            throw Refused(e.what());
        }
        if (m_site)
            reachSite(deadline);
    }

    gate::AdmissionLedger *get() const
    {
        // The cast gives both branches of the conditional one pointer type. The result is null
        // without --checkin, and the Ledger keeps ownership.
        return m_site ? static_cast<gate::AdmissionLedger *>(m_site.get()) : m_store.get();
    }
    gate::SiteAdmissions *site() const { return m_site.get(); }
    const std::string &journalPath() const { return m_journalPath; }

private:
    void openSite(const Options &o, const std::string &gateName, std::chrono::milliseconds deadline)
    {
        // Kept as a member because the offline and closing messages name it. The gate's name
        // serves only for this default path; it is not among the options passed to SiteAdmissions.
        m_journalPath = o.journalPath.empty() ? gate::defaultJournalPath(journalFolder(), gateName)
                                              : o.journalPath;
        gate::SiteAdmissions::Options siteOptions;
        siteOptions.uri = o.checkinPath;
        siteOptions.journalPath = m_journalPath;
        siteOptions.deadline = deadline;
        siteOptions.day = o.haveDate ? o.day : std::string();
        siteOptions.monuments = o.monuments;
        m_site = std::make_unique<gate::SiteAdmissions>(std::move(siteOptions));
    }

    // Before the first scan: the server tried once, and what waits from an earlier run sent.
    void reachSite(std::chrono::milliseconds deadline)
    {
        // Set before the first resume() so that notices from that call are printed too. They go to
        // standard error, since standard output holds one line per ticket.
        m_site->onNotice([](const std::string &text) {
            std::fprintf(stderr, "ticket-verify: %s\n", text.c_str());
        });
        m_site->resume(deadline, std::chrono::hours(1), true);
        // A server that refuses ends the run with status 2, whereas one out of reach only causes
        // the message below, and the gate goes on with its journal.
        if (m_site->refused())
            throw Refused("site database " + m_site->connection().address() + " "
                          + m_site->problem());
        if (m_site->status() == gate::SiteAdmissions::Status::Offline)
            std::fprintf(stderr,
                         "ticket-verify: offline: the site database %s %s; admitting from the "
                         "journal %s\n",
                         m_site->connection().address().c_str(), m_site->problem().c_str(),
                         gate::printable(m_journalPath).c_str());
    }

    std::unique_ptr<gate::AdmissionStore> m_store;
    std::unique_ptr<gate::SiteAdmissions> m_site;
    std::string m_journalPath;
};

// The scans answered one by one, a line each, and the exit status they make.
class ScanSession
{
public:
    // Keeps references to the check and the ledger, so both must outlive the session; checkTickets
    // declares them before it.
    ScanSession(gate::GateCheckin &checkin, const Ledger &ledger,
                std::chrono::milliseconds deadline)
        : m_checkin(checkin)
        , m_ledger(ledger)
        , m_deadline(deadline)
    {
    }

    // Texts from the command line are all answered, blank ones included, unlike lines of standard
    // input. A request to end is noticed between two texts, not within one; the status then
    // reflects the texts answered so far.
    int runTexts(const std::vector<std::string> &texts)
    {
        for (const std::string &text : texts) {
            if (system_wait::endRequested()) {
                m_stopped = true;
                break;
            }
            // No waiting for the server while a ticket is at hand.
            between(std::chrono::milliseconds(0));
            answer(m_checkin.answer(text, gate::localNow().timestamp));
        }
        finish();
        return m_status;
    }

    int runStandardInput()
    {
        // A line longer than any ticket is counted, not kept.
        const std::size_t keep = 2 * gate::kMaxTicketTextLength;
        LineReader reader;
        std::string line;
        std::size_t length = 0;
        // Tells input without any QR text, a usage error, from input whose tickets were all
        // answered. Overlong lines count as texts, blank ones do not.
        bool any = false;
        for (;;) {
            // With a site the reader returns every 200 ms without a line, so that waiting
            // admissions can be sent; without one there is nothing to do between scans.
            const LineReader::Got got = reader.next(line, keep, length, m_ledger.site() ? 200 : -1);
            if (got == LineReader::Got::End)
                break;
            // The flag is asked again because a request may arrive while the reader returns Idle
            // or a line; such a line is not answered, so no ticket is admitted after the request.
            if (got == LineReader::Got::Stopped || system_wait::endRequested()) {
                m_stopped = true;
                break;
            }
            if (got == LineReader::Got::Idle) {
                // Nobody is being served at this moment, so the server may be given up to 100 ms
                // here, against 0 right before an answer.
                between(std::chrono::milliseconds(100));
                continue;
            }
            if (length > keep) {
                any = true;
                answer(gate::GateCheckin::tooLong(length));
                continue;
            }
            if (isBlank(line))
                continue;
            any = true;
            between(std::chrono::milliseconds(0));
            answer(m_checkin.answer(line, gate::localNow().timestamp));
        }
        finish();
        // A gate stopped before its first scan is no usage error and keeps its status.
        if (!any && !m_stopped)
            return usageError("no QR text given");
        return m_status;
    }

private:
    void answer(const gate::GateAnswer &a)
    {
        std::printf("%s\n", a.line.c_str());
        std::fflush(stdout); // the gate sees the answer before the next ticket is scanned
        // Only ever set to invalid, never back: valid, invalid, valid ends with 1.
        if (!a.admitted())
            m_status = kSomeInvalid;
    }

    // Between scans: the server tried again, admissions made offline sent, a little at a time.
    void between(std::chrono::milliseconds wait)
    {
        // Does nothing for a shared file or without --checkin, where no admission waits to be
        // sent.
        if (m_ledger.site())
            m_ledger.site()->resume(wait, std::chrono::milliseconds(100));
    }

    // At the end: one last try to send what waits; what stays is sent by the next run. A gate
    // asked to stop says what waits even when nothing does.
    void finish()
    {
        gate::SiteAdmissions *site = m_ledger.site();
        if (!site)
            return;
        // Uses the full server deadline rather than the short waits between scans, as no further
        // ticket is held up by it.
        if (site->waiting() > 0)
            site->resume(m_deadline, std::chrono::hours(1), true);
        // Asked again because the attempt above may have sent some or all of them. If none is
        // left, a run that was not stopped prints nothing.
        if (site->waiting() > 0)
            std::fprintf(stderr,
                         "ticket-verify: %s%zu admissions made offline wait in the journal %s; "
                         "the gate's next run sends them\n",
                         m_stopped ? "stopped: " : "", site->waiting(),
                         gate::printable(m_ledger.journalPath()).c_str());
        else if (m_stopped)
            std::fprintf(stderr, "ticket-verify: stopped: no admission waits to be sent\n");
    }

    gate::GateCheckin &m_checkin;
    const Ledger &m_ledger;
    std::chrono::milliseconds m_deadline;
    int m_status = kAllValid;
    bool m_stopped = false;
};

// Checks (and with --checkin admits) the tickets given or read from standard input.
int checkTickets(const Options &o)
{
    // Settings and day reports are loaded before the ledger is opened, so an error in them ends
    // the run before an admissions file is created or the server contacted.
    const CheckSettings settings = loadSettings(o.configPath);
    gate::RevokedTickets revoked;
    loadRevoked(o.revokedPaths, revoked);
    const std::string gateName = o.haveGate ? o.gateName : defaultGateName();
    // The check below receives plain pointers to this ledger and to `revoked`. Both are declared
    // before it and so are destroyed after it; keep that order.
    const Ledger ledger(o, gateName, settings.deadline);
    gate::GateCheckin checkin(settings.keys, ledger.get(),
                              o.revokedPaths.empty() ? nullptr : &revoked, gateName,
                              o.haveDate ? o.day : std::string());
    checkin.setMonuments(o.monuments);

    // Called before the session starts, because its loops look for a request to end between
    // tickets.
    system_wait::watchEndRequests();
    ScanSession session(checkin, ledger, settings.deadline);
    return o.texts.empty() ? session.runStandardInput() : session.runTexts(o.texts);
}

// The arguments as UTF-8 (Qt reads them from the system as they were given: on Windows the
// wide command line, where argv holds the ANSI code page's): the gate's name, file names and
// URIs are UTF-8 throughout.
std::vector<std::string> utf8Arguments()
{
    std::vector<std::string> args;
    for (const QString &argument : QCoreApplication::arguments())
        args.push_back(argument.toUtf8().toStdString());
    return args;
}

} // namespace

// Both error classes end in status 2, but only UsageError adds the pointer to --help.
int main(int argc, char **argv)
{
    // Must exist before utf8Arguments(), since QCoreApplication::arguments() needs the application
    // object.
    QCoreApplication app(argc, argv);
    Settings::setApplicationIdentity();
    try {
        Options options = OptionReader(utf8Arguments()).read();
        // Help comes before checkCombination, so it is shown even beside options that do not go
        // together.
        if (options.help) {
            printHelp();
            return kAllValid;
        }
        checkCombination(options);
        // Tested before --report, so that administerSite can refuse the two given together.
        if (options.initSite || options.addGate)
            return administerSite(options);
        if (options.report)
            return printReport(options);
        return checkTickets(options);
    } catch (const UsageError &e) {
        return usageError(e.what());
    } catch (const Refused &e) {
        std::fprintf(stderr, "ticket-verify: %s\n", e.what());
        return kUsageError;
    }
}
