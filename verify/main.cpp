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
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <memory>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

constexpr int kAllValid = 0;
constexpr int kSomeInvalid = 1;
constexpr int kUsageError = 2;

std::string journalFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation).toStdString();
}

void printHelp()
{
    const std::string configPath = Settings::configPath().toStdString();
    std::printf(
        "Usage: ticket-verify [--config FILE] [OPTION]... [QR_TEXT]...\n"
        "  or:  ticket-verify --checkin FILE|URI [OPTION]... [QR_TEXT]...\n"
        "  or:  ticket-verify --checkin FILE|URI --report [--date yyyy-MM-dd]\n"
        "  or:  ticket-verify --checkin URI --init-site\n"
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
        "                   site's tables and the role ticket_gate, which may only read and\n"
        "                   insert admissions (grant it to each gate's login role)\n"
        "  -h, --help       show this text\n"
        "\n"
        "Exit status: 0 when every ticket is valid (admitted, with --checkin), 1 when any\n"
        "is not, 2 for a usage or settings error, an admissions file or day report that\n"
        "cannot be used, or when no QR text is given. The key, vector and suffix are\n"
        "never printed.\n",
        configPath.c_str(), journalFolder().c_str());
}

int usageError(const std::string &text)
{
    std::fprintf(stderr, "ticket-verify: %s\nTry 'ticket-verify --help'.\n", text.c_str());
    return kUsageError;
}

// Standard input a line at a time, with a bounded wait, so that a gate waiting for the next scan
// still tries the site's server again and sends what waits.
class LineReader
{
public:
    enum class Got { Line, Idle, End };
    // One line, of which at most `keep` bytes are kept; `length` is the whole length. Idle when
    // no whole line came within `wait`.
    Got next(std::string &line, std::size_t keep, std::size_t &length, int waitMs)
    {
        for (;;) {
            const std::size_t end = m_buffer.find('\n', m_scanned);
            if (end != std::string::npos || (m_eof && !m_buffer.empty())) {
                const std::size_t stop = end == std::string::npos ? m_buffer.size() : end;
                m_length += stop;
                if (m_kept.size() < keep)
                    m_kept.append(m_buffer, 0, std::min(stop, keep - m_kept.size()));
                m_buffer.erase(0, end == std::string::npos ? stop : stop + 1);
                m_scanned = 0;
                line = std::move(m_kept);
                length = m_length;
                m_kept.clear();
                m_length = 0;
                return Got::Line;
            }
            if (m_eof)
                return m_length != 0 ? flushPartial(line, length) : Got::End;
            // A line longer than kept: hold only its first `keep` bytes.
            if (m_buffer.size() > keep) {
                if (m_kept.size() < keep)
                    m_kept.append(m_buffer, 0, keep - m_kept.size());
                m_length += m_buffer.size();
                m_buffer.clear();
            }
            m_scanned = m_buffer.size();
            const system_wait::Ready ready = system_wait::standardInput(waitMs);
            if (ready == system_wait::Ready::TimedOut)
                return Got::Idle;
            if (ready == system_wait::Ready::Failed && system_wait::interrupted())
                continue;
            char chunk[65536];
            const long got = system_wait::readStandardInput(chunk, sizeof chunk);
            if (got < 0 && system_wait::interrupted())
                continue;
            if (got <= 0)
                m_eof = true;
            else
                m_buffer.append(chunk, size_t(got));
        }
    }

private:
    Got flushPartial(std::string &line, std::size_t &length)
    {
        line = std::move(m_kept);
        length = m_length;
        m_kept.clear();
        m_length = 0;
        return Got::Line;
    }

    std::string m_buffer;
    std::size_t m_scanned = 0;
    std::string m_kept;
    std::size_t m_length = 0;
    bool m_eof = false;
};

bool isBlank(std::string_view line)
{
    return line.find_first_not_of(" \t\r") == std::string_view::npos;
}

std::string defaultGateName()
{
    const std::string name = QSysInfo::machineHostName().toStdString();
    return name.empty() ? "gate" : name;
}

// A file name made of the gate's name: letters, digits, '-', '_' and '.', the rest as '_'.
std::string fileNameOf(const std::string &gateName)
{
    std::string name;
    for (const char c : gateName)
        name += (std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_' || c == '.')
            ? c
            : '_';
    return name;
}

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

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    Settings::setApplicationIdentity();

    QString configPath;
    std::string checkinPath, gateName, day, journalPath;
    bool haveCheckin = false, haveGate = false, haveDate = false, report = false, initSite = false;
    std::vector<std::string> revokedPaths;
    std::set<std::int64_t> monuments;
    std::vector<std::string> texts;
    bool options = true;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // "--name VALUE" or "--name=VALUE"; false when `arg` is not that option.
        std::string value;
        const auto option = [&](const char *name, const char *what) {
            const std::string n = name;
            if (arg == n) {
                if (i + 1 == argc)
                    throw std::invalid_argument(n + " needs " + what);
                value = argv[++i];
                return true;
            }
            if (arg.starts_with(n + "=")) {
                value = arg.substr(n.size() + 1);
                return true;
            }
            return false;
        };
        try {
            if (options && arg == "--") {
                options = false;
            } else if (!options || !arg.starts_with("-")) {
                // No QR text starts with '-': it is not in the Base64 alphabet.
                texts.push_back(arg);
            } else if (arg == "-h" || arg == "--help") {
                printHelp();
                return kAllValid;
            } else if (arg == "--report") {
                report = true;
            } else if (arg == "--init-site") {
                initSite = true;
            } else if (option("--config", "a file")) {
                if (value.empty())
                    return usageError("--config needs a file");
                configPath = QString::fromLocal8Bit(value);
            } else if (option("--checkin", "a file")) {
                if (value.empty())
                    return usageError("--checkin needs a file");
                checkinPath = value;
                haveCheckin = true;
            } else if (option("--journal", "a file")) {
                if (value.empty())
                    return usageError("--journal needs a file");
                journalPath = value;
            } else if (option("--monument", "a monument code")) {
                if (!isMonumentCode(value))
                    return usageError("--monument needs a monument code (digits), not "
                                      + gate::printable(value));
                monuments.insert(std::stoll(value));
            } else if (option("--gate", "a name")) {
                if (!gate::isGateName(value))
                    return usageError("--gate needs a name of 1 to 64 characters, no control "
                                      "characters");
                gateName = value;
                haveGate = true;
            } else if (option("--date", "a day")) {
                if (!gate::isGateDay(value))
                    return usageError("--date needs a day as yyyy-MM-dd, not "
                                      + gate::printable(value));
                day = value;
                haveDate = true;
            } else if (option("--revoked", "a file")) {
                if (value.empty())
                    return usageError("--revoked needs a file");
                revokedPaths.push_back(value);
            } else {
                return usageError("unknown option " + gate::printable(arg));
            }
        } catch (const std::invalid_argument &e) {
            return usageError(e.what());
        }
    }
    if (!haveCheckin && (haveGate || haveDate || report || initSite))
        return usageError(std::string(haveGate       ? "--gate"
                                          : haveDate ? "--date"
                                          : initSite ? "--init-site"
                                                     : "--report")
                          + " needs --checkin FILE");
    const bool site = haveCheckin && gate::isServerAddress(checkinPath);
    if (!journalPath.empty() && !site)
        return usageError("--journal needs --checkin postgresql://...");
    if (!haveDate)
        day = gate::localNow().day;

    if (initSite) {
        if (!site)
            return usageError("--init-site needs --checkin postgresql://...");
        if (!texts.empty() || report || haveGate || haveDate || !revokedPaths.empty())
            return usageError("--init-site takes only --checkin URI");
        try {
            gate::createSiteSchema(checkinPath, kAdministrationDeadline);
        } catch (const gate::StoreError &e) {
            std::fprintf(stderr, "ticket-verify: %s\n", e.what());
            return kUsageError;
        }
        std::printf("site database ready: tables admissions and admission_conflicts; role %s may "
                    "only read and insert them (grant it to each gate's login role)\n",
                    gate::kGateRole);
        return kAllValid;
    }

    if (report) {
        if (!texts.empty() || haveGate || !revokedPaths.empty() || !monuments.empty())
            return usageError("--report takes only --checkin FILE and --date");
        try {
            std::vector<gate::Admission> list;
            std::string conflicts;
            if (site) {
                const gate::SiteDay siteDay
                    = gate::siteAdmissionsOn(checkinPath, day, kAdministrationDeadline);
                list = siteDay.counted;
                conflicts = gate::conflictLines(siteDay.conflicts);
                conflicts
                    = "conflicts: " + std::to_string(siteDay.conflicts.size()) + "\n" + conflicts;
            } else {
                gate::AdmissionStore store(checkinPath, gate::AdmissionStore::Access::ReadOnly);
                list = store.admissionsOn(day);
            }
            standard_output::writeBytesAsTheyAre(); // the CSV's rows end in CRLF already
            std::fputs(gate::admissionsCsv(list).c_str(), stdout);
            std::fflush(stdout);
            std::fprintf(stderr, "admissions on %s:\n%s%s", day.c_str(),
                         gate::admissionCounts(list).c_str(), conflicts.c_str());
        } catch (const gate::StoreError &e) {
            std::fprintf(stderr, "ticket-verify: %s\n", e.what());
            return kUsageError;
        }
        return kAllValid;
    }

    if (configPath.isEmpty())
        configPath = Settings::configPath();

    gate::TicketKeys keys;
    std::chrono::milliseconds deadline { 1500 };
    try {
        const Settings settings = Settings::load(configPath);
        keys = { settings.aesKey.toStdString(), settings.aesIv.toStdString(),
                 settings.qrChecksumSuffix.toStdString() };
        deadline = std::chrono::milliseconds(settings.gateServerDeadlineMs);
    } catch (const SettingsError &e) {
        std::fprintf(stderr, "ticket-verify: %s\n", e.what());
        return kUsageError;
    }

    gate::RevokedTickets revoked;
    try {
        for (const std::string &path : revokedPaths)
            revoked.addDayReport(path);
    } catch (const std::runtime_error &e) {
        std::fprintf(stderr, "ticket-verify: %s\n", e.what());
        return kUsageError;
    }

    const std::string gate = haveGate ? gateName : defaultGateName();
    std::unique_ptr<gate::AdmissionStore> store;
    std::unique_ptr<gate::SiteAdmissions> siteStore;
    if (site) {
        if (journalPath.empty()) {
            QDir().mkpath(QString::fromStdString(journalFolder()));
            journalPath = journalFolder() + "/gate-journal-" + fileNameOf(gate) + ".db";
        }
        try {
            siteStore = std::make_unique<gate::SiteAdmissions>(
                gate::SiteAdmissions::Options { checkinPath, journalPath, deadline, {} });
        } catch (const gate::StoreError &e) {
            std::fprintf(stderr, "ticket-verify: %s\n", e.what());
            return kUsageError;
        }
        siteStore->onNotice([](const std::string &text) {
            std::fprintf(stderr, "ticket-verify: %s\n", text.c_str());
        });
        // Before the first scan: the server tried once, and what waits from an earlier run sent.
        siteStore->resume(deadline, std::chrono::hours(1), true);
        if (siteStore->refused()) {
            std::fprintf(stderr, "ticket-verify: site database %s %s\n",
                         siteStore->connection().address().c_str(), siteStore->problem().c_str());
            return kUsageError;
        }
        if (siteStore->status() == gate::SiteAdmissions::Status::Offline)
            std::fprintf(stderr,
                         "ticket-verify: offline: the site database %s %s; admitting from the "
                         "journal %s\n",
                         siteStore->connection().address().c_str(), siteStore->problem().c_str(),
                         gate::printable(journalPath).c_str());
    } else if (haveCheckin) {
        try {
            store = std::make_unique<gate::AdmissionStore>(checkinPath);
        } catch (const gate::StoreError &e) {
            std::fprintf(stderr, "ticket-verify: %s\n", e.what());
            return kUsageError;
        }
    }
    gate::AdmissionLedger *ledger
        = site ? static_cast<gate::AdmissionLedger *>(siteStore.get()) : store.get();
    gate::GateCheckin checkin(keys, ledger, revokedPaths.empty() ? nullptr : &revoked, gate,
                              haveDate ? day : std::string());
    checkin.setMonuments(monuments);

    int status = kAllValid;
    const auto answer = [&](const gate::GateAnswer &a) {
        std::printf("%s\n", a.line.c_str());
        std::fflush(stdout); // the gate sees the answer before the next ticket is scanned
        if (!a.admitted())
            status = kSomeInvalid;
    };
    // Between scans: the server tried again, admissions made offline sent, a little at a time.
    const auto between = [&](std::chrono::milliseconds wait) {
        if (siteStore)
            siteStore->resume(wait, std::chrono::milliseconds(100));
    };
    // At the end: one last try to send what waits; what stays is sent by the next run.
    const auto finish = [&] {
        if (!siteStore)
            return;
        if (siteStore->waiting() > 0)
            siteStore->resume(deadline, std::chrono::hours(1), true);
        if (siteStore->waiting() > 0)
            std::fprintf(stderr,
                         "ticket-verify: %zu admissions made offline wait in the journal %s; the "
                         "gate's next run sends them\n",
                         siteStore->waiting(), gate::printable(journalPath).c_str());
    };
    if (!texts.empty()) {
        for (const std::string &text : texts) {
            between(std::chrono::milliseconds(0));
            answer(checkin.answer(text, gate::localNow().timestamp));
        }
        finish();
        return status;
    }

    // A line longer than any ticket is counted, not kept.
    const std::size_t keep = 2 * gate::kMaxTicketTextLength;
    LineReader reader;
    std::string line;
    std::size_t length = 0;
    bool any = false;
    for (;;) {
        const LineReader::Got got = reader.next(line, keep, length, siteStore ? 200 : -1);
        if (got == LineReader::Got::End)
            break;
        if (got == LineReader::Got::Idle) {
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
        answer(checkin.answer(line, gate::localNow().timestamp));
    }
    finish();
    if (!any)
        return usageError("no QR text given");
    return status;
}
