#pragma once

// Check-in across a site: the gates on separate machines record their admissions on one
// PostgreSQL server, whose unique key on the ticket number decides between them, and each gate
// keeps a journal of its own (SQLite, on its machine) that answers while the server cannot be
// reached within a short deadline. What was admitted offline is sent in order once the server
// answers again. Every admission carries an id of its own, so an admission sent twice (the gate
// cut before it heard the server's answer) is still one. A ticket admitted at two gates while
// they were apart is kept twice, as a conflict: the earlier admission by time is the one counted.
//
// Free of Qt, like the rest of the gate's check-in; every wait on the server is bounded.

#include "gateCheckin.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

struct pg_conn;
struct pg_result;

namespace gate {

// The addresses of the server's host name, looked up on a thread of their own so that a silent
// DNS holds no scan longer than the deadline; kept for a while and looked up again meanwhile.
class HostLookup
{
public:
    explicit HostLookup(std::string host);
    ~HostLookup();
    HostLookup(const HostLookup &) = delete;
    HostLookup &operator=(const HostLookup &) = delete;

    // The addresses, waiting at most `wait` while none are known yet: known ones (a lookup is
    // started anew once they are older than kFresh); empty while the lookup goes on, or when
    // it failed (see error()).
    std::vector<std::string> addresses(std::chrono::milliseconds wait);
    // Why the last lookup gave no address; empty while it goes on.
    std::string error() const;
    const std::string &host() const { return m_host; }
    static constexpr std::chrono::seconds kFresh { 60 };

private:
    struct Shared;
    void start();
    std::string m_host;
    std::shared_ptr<Shared> m_shared;
};

// Whether --checkin names a PostgreSQL server (postgresql://… or postgres://…) rather than a file.
bool isServerAddress(std::string_view checkin);
// Why `checkin` is taken neither as a server nor as a file, or empty: a libpq key=value string
// ("host=… dbname=…"), or any other text holding '=' that is not a postgresql:// URI.
std::string checkinProblem(std::string_view checkin);

// The role the site's schema grants to gates: it may read admissions and record its own through
// the site's functions, nothing else.
inline constexpr const char *kGateRole = "ticket_gate";

// "1.5 s", "500 ms": a deadline as the gate says it.
std::string deadlineText(std::chrono::milliseconds deadline);

// One connection to the site's server. Every wait (connecting, a statement's answer) ends by the
// deadline; a connection that missed one is closed, as its state is then unknown.
class SiteConnection
{
public:
    // Throws StoreError when `uri` is not a PostgreSQL URI or carries a password (passwords come
    // from libpq's password file or PGPASSWORD, never from a command line).
    SiteConnection(std::string uri, std::chrono::milliseconds deadline);
    ~SiteConnection();
    SiteConnection(const SiteConnection &) = delete;
    SiteConnection &operator=(const SiteConnection &) = delete;

    enum class State { Down, Connecting, Up };
    // Starts a connection attempt, or goes on with the one under way, waiting at most `wait`; an
    // attempt fails once the deadline has passed since it started. Up includes the statements
    // the gate uses, prepared.
    State connect(std::chrono::milliseconds wait);
    State state() const { return m_state; }
    // Why the last attempt or statement failed, one line (libpq's text, the deadline, …).
    const std::string &problem() const { return m_problem; }
    // The server refused this gate itself (password, role, database, no site schema): waiting
    // does not mend it.
    bool refused() const { return m_refused; }
    void close();

    // The server did not answer in time or the connection broke: the outcome of the statement
    // is unknown and the connection is closed.
    struct Unreachable
    {
    };
    using Result = std::unique_ptr<pg_result, void (*)(pg_result *)>;
    // Runs a prepared statement (or, with `sql`, an unprepared one) within the deadline. Throws
    // Unreachable, or StoreError with the server's message when the server refused it.
    // `until`, when given, ends the wait earlier than the deadline would.
    Result run(const char *statement, const std::vector<std::string> &values,
               std::optional<std::chrono::steady_clock::time_point> until = std::nullopt);
    Result runSql(const std::string &sql);

    // Without waiting: whether a connection believed up still is (the server may have ended it:
    // a restart, an idle session's timeout). One found gone is closed.
    bool alive();

    const std::string &address() const { return m_address; }
    std::chrono::milliseconds deadline() const { return m_deadline; }
    // The gate's name on the site, as its owner gave it to this login (--add-gate); once up.
    const std::string &gateName() const { return m_gateName; }

private:
    using Clock = std::chrono::steady_clock;
    bool waitSocket(bool forWrite, Clock::time_point until);
    Result collect(Clock::time_point until);
    [[noreturn]] void lost(const std::string &why);
    bool prepareStatements(Clock::time_point until);
    // Starts libpq's attempt (once the host name's addresses are known); false when it failed.
    bool startAttempt();

    std::string m_uri;
    std::string m_address; // the URI as shown: host, port, database and user only
    std::chrono::milliseconds m_deadline;
    pg_conn *m_conn = nullptr;
    State m_state = State::Down;
    int m_polling = 0; // libpq's PostgresPollingStatusType of the attempt under way
    bool m_resolving = false; // the attempt waits for the host name's addresses
    Clock::time_point m_attemptEnds;
    std::string m_problem;
    bool m_refused = false;
    std::string m_gateName;
    std::unique_ptr<HostLookup> m_lookup; // a host name in the URI, not an address
    std::string m_host, m_hostaddr; // what the attempt under way was given
};

// The file name of gate `gateName`'s journal, the same in every gate program: gate-journal-, the
// name with every byte but ASCII letters, digits, '-', '_' and '.' as '_', then .db.
std::string journalFileName(const std::string &gateName);
// The journal's path in `folder` (UTF-8), the folder made for the owner only. Throws StoreError.
std::string defaultJournalPath(const std::string &folder, const std::string &gateName);

// The gate's journal: every admission this gate made (those the server holds, and those waiting
// to be sent), in the order made. One gate process holds it at a time.
class GateJournal
{
public:
    // Throws StoreError: not a journal, cannot be written, held by another gate process, or not
    // this user's own (another's file, a link, one others may read or write).
    explicit GateJournal(const std::string &path);
    ~GateJournal();
    GateJournal(const GateJournal &) = delete;
    GateJournal &operator=(const GateJournal &) = delete;

    // Admissions the server holds (this gate's and the site's copy of all gates'), in one
    // transaction, each kept once by its id: kept so that the gate knows them when offline (not
    // synced to the disk by themselves; losing them loses nothing the server does not have).
    // The count new.
    std::size_t recordCopies(const std::vector<Admission> &admissions);
    // An admission made offline: synced before it returns, and waiting until marked sent.
    void recordWaiting(const Admission &admission);
    // The earliest admission of the ticket this gate knows, if any.
    std::optional<Admission> find(const std::string &ticketNo);

    struct Entry
    {
        std::int64_t row = 0;
        Admission admission;
    };
    std::vector<Entry> waiting(std::size_t limit);
    void markSent(std::int64_t row);
    std::size_t waitingCount();
    // Drops the admissions the server holds whose gate day is more than kRetentionDays before
    // `day` (yyyy-MM-dd); what still waits to be sent stays. The count dropped.
    std::size_t prune(const std::string &day);
    static constexpr int kRetentionDays = 30;

    const std::string &path() const { return m_path; }
    static constexpr std::int32_t kApplicationId = 0x474A524E; // "GJRN"

private:
    [[noreturn]] void fail(const std::string &what) const;
    void exec(const char *sql);
    void insert(const Admission &admission, bool waiting);
    void synchronous(bool full);
    void finalizeStatements();

    std::string m_path;
    struct sqlite3 *m_db = nullptr;
    sqlite::Statement m_insert;
    sqlite::Statement m_replica;
    sqlite::Statement m_find;
    sqlite::Statement m_waiting;
    sqlite::Statement m_markSent;
    sqlite::Statement m_count;
    bool m_full = true; // PRAGMA synchronous is FULL
};

// The gate's admissions on the site's server, with the journal for when it cannot be reached.
class SiteAdmissions : public AdmissionLedger
{
public:
    struct Options
    {
        std::string uri;
        std::string journalPath;
        std::chrono::milliseconds deadline { 1500 };
        // How often a gate offline tries the server again.
        std::chrono::milliseconds retryEvery { 2000 };
        // The gate's day (yyyy-MM-dd); empty: today by the local clock.
        std::string day {};
        // The gate's monuments (none: all); the day's admissions of all gates to them are kept
        // in the journal, asked for what is new every replicaEvery (which also tells whether an
        // idle connection still answers).
        std::set<std::int64_t> monuments {};
        std::chrono::milliseconds replicaEvery { 3000 };
    };
    // Opens the journal (throws StoreError); the server is tried by the first resume().
    explicit SiteAdmissions(Options options);
    ~SiteAdmissions() override;

    Recorded record(const Admission &admission) override;

    enum class Status {
        Online, // the server answers and holds every admission of this gate
        Sending, // the server answers again; admissions made offline are being sent
        Offline, // the server cannot be reached: the journal answers
    };
    Status status() const;
    std::size_t waiting() const { return m_waiting; }
    const std::string &problem() const { return m_connection.problem(); }
    bool refused() const { return m_connection.refused(); }

    // Tries the server again when it is down (at most once every retryEvery, unless `now`),
    // waiting at most `wait`, and sends admissions made offline in order for at most `budget`.
    // True when the status or the number waiting changed.
    bool resume(std::chrono::milliseconds wait, std::chrono::milliseconds budget, bool now = false);

    // What the gate has to tell: the server lost or back, admissions sent, conflicts found.
    void onNotice(std::function<void(const std::string &)> notice) { m_notice = std::move(notice); }

    const SiteConnection &connection() const { return m_connection; }
    const std::string &journalPath() const { return m_options.journalPath; }

private:
    // Sends one admission made offline; false when the server could not be reached.
    bool send(const Admission &admission);
    // One online admission by `until`; throws SiteConnection::Unreachable.
    Recorded recordOnline(const Admission &admission, std::chrono::steady_clock::time_point until);
    // What the site received since the last question, into the journal; throws
    // SiteConnection::Unreachable, StoreError.
    void fetchReplica();
    // A connection found gone: one fresh attempt, by `until`. True when it is up again.
    bool reconnect(std::chrono::steady_clock::time_point until);
    void notice(const std::string &text) const;
    void wentOffline();
    // The copies of online admissions, written to the journal a batch at a time.
    void keepCopies();

    Options m_options;
    SiteConnection m_connection;
    GateJournal m_journal;
    std::size_t m_waiting = 0;
    std::vector<Admission> m_copies; // online admissions not yet in the journal
    std::chrono::steady_clock::time_point m_nextTry {};
    std::chrono::steady_clock::time_point m_nextFetch {};
    std::string m_replicaDay;
    std::string m_replicaSince = "-infinity";
    bool m_wasOffline = false; // since the server last answered
    std::function<void(const std::string &)> m_notice;
};

// Creates the site's tables and the gates' role on the server `uri` names (run by its owner; a
// second run changes nothing). Throws StoreError.
void createSiteSchema(const std::string &uri, std::chrono::milliseconds deadline);
// Makes the login role `login` (already on the server) gate `gateName` of the site: what it
// records is recorded as that gate's, and it becomes a member of the gates' role. Run by the
// site's owner; a second run with another name renames the gate. Throws StoreError.
void addSiteGate(const std::string &uri, const std::string &gateName, const std::string &login,
                 std::chrono::milliseconds deadline);

// One day's admissions on the site's server: those counted (a ticket's earliest admission), in
// the order made, and every ticket admitted more than once (each admission, earliest first).
struct SiteDay
{
    std::vector<Admission> counted;
    std::vector<std::vector<Admission>> conflicts;
};
SiteDay siteAdmissionsOn(const std::string &uri, const std::string &day,
                         std::chrono::milliseconds deadline);
// The conflicts of a day, one line each per admission not counted.
std::string conflictLines(const std::vector<std::vector<Admission>> &conflicts);

} // namespace gate
