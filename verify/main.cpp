// ticket-verify: checks tickets' QR texts with the installation's keys, as a gate would, and
// with --checkin admits each ticket once on its day, in an admissions file shared by the gates.

#include "services/settings.h"
#include "gateCheckin.h"
#include "ticketVerifier.h"

#include <QCoreApplication>
#include <cstdio>
#include <memory>
#include <stdexcept>
#include <unistd.h>
#include <string>
#include <vector>

namespace {

// The exit statuses. During a run the status only moves from kAllValid to kSomeInvalid;
// kUsageError is returned directly where the problem is found.
constexpr int kAllValid = 0;
constexpr int kSomeInvalid = 1;
constexpr int kUsageError = 2;

// The text is a printf format with a single %s, for the settings path, so a literal percent sign
// added to it has to be doubled.
void printHelp()
{
    const std::string configPath = Settings::configPath().toStdString();
    std::printf(
        "Usage: ticket-verify [--config FILE] [--revoked CSV]... [QR_TEXT...]\n"
        "       ticket-verify --checkin FILE [--gate NAME] [--date yyyy-MM-dd] [--config FILE]\n"
        "                     [--revoked CSV]... [QR_TEXT...]\n"
        "       ticket-verify --checkin FILE --report [--date yyyy-MM-dd]\n"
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
        "cancelled at the counter (with --revoked); and with --checkin: valid on another\n"
        "day; already admitted (with the time and gate of the first admission); not\n"
        "admitted, the admission could not be recorded (the file refused the write).\n"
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
        "  --gate NAME      this gate's name, recorded with each admission (default: the\n"
        "                   host name)\n"
        "  --date DAY       the gate's day, yyyy-MM-dd (default: today, local time)\n"
        "  --revoked CSV    a day report exported by the counter as CSV; every ticket whose\n"
        "                   status there is CANCELLED is refused. May be given again.\n"
        "  --report         with --checkin: print the day's admissions as CSV (Ticket No,\n"
        "                   Monument, Visitor Type, Admitted at, Gate) on standard output\n"
        "                   and the count per monument and visitor type on standard error\n"
        "  -h, --help       show this text\n"
        "\n"
        "Exit status: 0 when every ticket is valid (admitted, with --checkin), 1 when any\n"
        "is not, 2 for a usage or settings error, an admissions file or day report that\n"
        "cannot be used, or when no QR text is given. The key, vector and suffix are\n"
        "never printed.\n",
        configPath.c_str());
}

// Returns the status for main to pass on, so callers write "return usageError(...)".
int usageError(const std::string &text)
{
    std::fprintf(stderr, "ticket-verify: %s\nTry 'ticket-verify --help'.\n", text.c_str());
    return kUsageError;
}

// One line of standard input, of which at most `keep` bytes are kept; `length` is the whole
// length. False at the end of input with nothing read.
bool readLine(std::FILE *in, std::string &line, std::size_t keep, std::size_t &length)
{
    line.clear();
    length = 0;
    int c;
    // c is an int so that EOF stays distinct from the byte 0xFF. getc_unlocked skips the stream
    // lock for each character, which suits a stream read by one thread.
    while ((c = getc_unlocked(in)) != EOF && c != '\n') {
        // length counts each byte, while line stops growing at keep. With keep 3, the line "abcde"
        // leaves "abc" in line and 5 in length, so the caller can tell a cut line by length >
        // keep.
        if (length++ < keep)
            line += char(c);
    }
    // A last line without a newline still counts, because length is not 0. An empty line also
    // returns true, since c is then the newline; the caller skips it as blank.
    return c != EOF || length != 0;
}

bool isBlank(std::string_view line)
{
    // The carriage return is in the set so that an empty line ending in CRLF is blank too. An
    // empty view finds nothing and is blank as well.
    return line.find_first_not_of(" \t\r") == std::string_view::npos;
}

std::string defaultGateName()
{
    // The buffer is zeroed and gethostname is told it is one byte shorter, so the last byte stays
    // 0 and the name is terminated even if it was cut.
    char name[256] = {};
    if (gethostname(name, sizeof name - 1) != 0 || name[0] == '\0')
        return "gate";
    return name;
}

} // namespace

// Works in stages: read all arguments, check how they combine, print the report if asked, and
// otherwise load the keys, the day reports and the store before answering tickets. A failure in
// the preparation returns 2 before a ticket has been answered.
int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    Settings::setApplicationIdentity();

    QString configPath;
    std::string checkinPath, gateName, day;
    bool haveCheckin = false, haveGate = false, haveDate = false, report = false;
    std::vector<std::string> revokedPaths;
    std::vector<std::string> texts;
    // Turns false at the first "--"; from then on each argument is a QR text, even "-h" or another
    // "--".
    bool options = true;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // "--name VALUE" or "--name=VALUE"; false when `arg` is not that option.
        std::string value;
        // On a match it puts the option's value in `value` and, for the two-argument form, moves
        // the loop's i past it. The next argument is taken whatever it looks like, so "--gate
        // --date" names the gate "--date". "--gate=" matches with an empty value, which the
        // branches below have to check. A missing value is thrown, since the bool result already
        // says whether the option matched.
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
                // Help ends the run at once, so later arguments are not looked at; a mistake
                // before it has already been reported.
                printHelp();
                return kAllValid;
            } else if (arg == "--report") {
                report = true;
            } else if (option("--config", "a file")) {
                // An empty path must not get through: further down, an empty configPath means that
                // --config was not given and selects the default file.
                if (value.empty())
                    return usageError("--config needs a file");
                // The argument is in the locale's encoding, which fromLocal8Bit decodes into the
                // QString that Settings takes.
                configPath = QString::fromLocal8Bit(value);
            } else if (option("--checkin", "a file")) {
                // For SQLite an empty file name means a private temporary database, so admissions
                // would not be shared with other gates.
                if (value.empty())
                    return usageError("--checkin needs a file");
                checkinPath = value;
                haveCheckin = true;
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
                // Reports add up, whereas a repeated --config, --checkin, --gate or --date
                // replaces the value given before.
                revokedPaths.push_back(value);
            } else {
                // The argument is passed through gate::printable, as the refused --date value is,
                // because it is echoed on the terminal.
                return usageError("unknown option " + gate::printable(arg));
            }
        } catch (const std::invalid_argument &e) {
            return usageError(e.what());
        }
    }
    // Checked after the loop so that the options may come in any order. The message names the
    // first one present in the order --gate, --date, --report.
    if (!haveCheckin && (haveGate || haveDate || report))
        return usageError(std::string(haveGate ? "--gate" : haveDate ? "--date" : "--report")
                          + " needs --checkin FILE");
    // This default serves the report. The check-in further down passes on a day only when --date
    // was given.
    if (!haveDate)
        day = gate::localNow().day;

    // The report is handled before the settings are loaded, so it needs no keys and works without
    // a settings file. Read-only access makes a missing admissions file an error instead of
    // creating an empty one.
    if (report) {
        if (!texts.empty() || haveGate || !revokedPaths.empty())
            return usageError("--report takes only --checkin FILE and --date");
        try {
            gate::AdmissionStore store(checkinPath, gate::AdmissionStore::Access::ReadOnly);
            const std::vector<gate::Admission> list = store.admissionsOn(day);
            std::fputs(gate::admissionsCsv(list).c_str(), stdout);
            // stdout may be buffered while stderr is not; the flush puts the CSV ahead of the
            // counts when both go to one terminal.
            std::fflush(stdout);
            std::fprintf(stderr, "admissions on %s:\n%s", day.c_str(),
                         gate::admissionCounts(list).c_str());
        } catch (const gate::StoreError &e) {
            std::fprintf(stderr, "ticket-verify: %s\n", e.what());
            return kUsageError;
        }
        return kAllValid;
    }

    if (configPath.isEmpty())
        configPath = Settings::configPath();

    gate::TicketKeys keys;
    try {
        const Settings settings = Settings::load(configPath);
        // The members are filled by position: key, vector, checksum suffix.
        keys = { settings.aesKey.toStdString(), settings.aesIv.toStdString(),
                 settings.qrChecksumSuffix.toStdString() };
    } catch (const SettingsError &e) {
        std::fprintf(stderr, "ticket-verify: %s\n", e.what());
        return kUsageError;
    }

    gate::RevokedTickets revoked;
    // Read before the store is opened, so an unusable report ends the run without creating the
    // admissions file.
    try {
        for (const std::string &path : revokedPaths)
            revoked.addDayReport(path);
    } catch (const std::runtime_error &e) {
        std::fprintf(stderr, "ticket-verify: %s\n", e.what());
        return kUsageError;
    }

    std::unique_ptr<gate::AdmissionStore> store;
    if (haveCheckin) {
        try {
            store = std::make_unique<gate::AdmissionStore>(checkinPath);
        } catch (const gate::StoreError &e) {
            std::fprintf(stderr, "ticket-verify: %s\n", e.what());
            return kUsageError;
        }
    }
    // The checkin keeps the pointers it is given, so store and revoked are declared earlier and
    // outlive it. Without --checkin the store pointer is null and nothing is recorded; without
    // --revoked no ticket is looked up as cancelled. An empty day makes the gate's day follow each
    // ticket's timestamp, so a process reading standard input past midnight changes day by itself.
    const gate::GateCheckin checkin(keys, store.get(), revokedPaths.empty() ? nullptr : &revoked,
                                    haveGate ? gateName : defaultGateName(),
                                    haveDate ? day : std::string());

    int status = kAllValid;
    // Prints one answer and notes a failure. The status is never set back, so one refused ticket
    // among many still gives exit status 1.
    const auto answer = [&](const gate::GateAnswer &a) {
        std::printf("%s\n", a.line.c_str());
        std::fflush(stdout); // the gate sees the answer before the next ticket is scanned
        if (!a.admitted())
            status = kSomeInvalid;
    };
    // With texts on the command line standard input is not read at all. The time is taken anew for
    // each ticket, so each admission carries its own timestamp.
    if (!texts.empty()) {
        for (const std::string &text : texts)
            answer(checkin.answer(text, gate::localNow().timestamp));
        return status;
    }

    // A line longer than any ticket is counted, not kept.
    const std::size_t keep = 2 * gate::kMaxTicketTextLength;
    std::string line;
    std::size_t length = 0;
    bool any = false;
    while (readLine(stdin, line, keep, length)) {
        if (length > keep) {
            // An overlong line counts as a ticket: it gets its own answer and status 1, not the
            // "no QR text given" error.
            any = true;
            answer(gate::GateCheckin::tooLong(length));
            continue;
        }
        // Skipped before `any` is set, so input made up only of blank lines ends in the usage
        // error below, as empty input does.
        if (isBlank(line))
            continue;
        any = true;
        answer(checkin.answer(line, gate::localNow().timestamp));
    }
    if (!any)
        return usageError("no QR text given");
    return status;
}
