/*
 * Records a gate's admissions on a site's PostgreSQL server and, while that cannot be asked, in an
 * SQLite journal on the gate. SiteConnection drives libpq step by step against a deadline, with
 * HostLookup resolving the name on a thread of its own. SiteAdmissions::record asks the server
 * when it is connected and nothing waits; otherwise the journal answers and keeps the new
 * admission as waiting. SiteAdmissions::resume, called between scans, reconnects, sends what waits
 * and copies the site's admissions to the journal. The last part is the owner's set-up of the site
 * and the report of a day.
 */
#include "siteCheckin.h"

#include "nameLookup.h"
#include "privateFile.h"
#include "systemWait.h"
#include "wire/wireCrypto.h"

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <libpq-fe.h>
#include <map>
#include <mutex>
#include <sqlite3.h>
#include <thread>

namespace gate {

// The two URI schemes libpq knows. The match is exact: a leading blank or a capital letter makes
// it something other than a server's address.
bool isServerAddress(std::string_view checkin)
{
    return checkin.starts_with("postgresql://") || checkin.starts_with("postgres://");
}

// Empty when `checkin` may be used, else the one line that says why not. The address test comes
// first because a URI may rightly hold '=' in its parameters.
std::string checkinProblem(std::string_view checkin)
{
    if (isServerAddress(checkin) || checkin.find('=') == std::string_view::npos)
        return {};
    // "host=… dbname=… password=…": libpq's other way of naming a server. Taken as a file name
    // it would become a file holding the password; it is not echoed either.
    const std::size_t start = checkin.find_first_not_of(" \t");
    const std::size_t equals = checkin.find('=');
    // What stands before the first '=' is taken for a libpq keyword when it is made of lower-case
    // letters, '_' and spaces after its start: `host=x` and `host =x` are, `Day=x` is not because
    // of the 'D'. With nothing before the '=', `start` is not below `equals` and the answer is no.
    bool keyword = start != std::string_view::npos && start < equals;
    for (std::size_t i = start; keyword && i < equals; ++i) {
        const char c = checkin[i];
        keyword = (c >= 'a' && c <= 'z') || c == '_' || (c == ' ' && i > start);
    }
    if (keyword)
        return "--checkin takes a site's server as postgresql://USER@HOST[:PORT]/DATABASE, "
               "not as a key=value string";
    return "--checkin: an admissions file's name may not hold '=' (a server is named "
           "postgresql://USER@HOST[:PORT]/DATABASE)";
}

// Below a second in milliseconds, else in seconds with the zeros at the end cut: 250 gives "250
// ms", 2000 "2 s", 1500 "1.5 s" and 1050 "1.05 s".
std::string deadlineText(std::chrono::milliseconds deadline)
{
    const auto ms = deadline.count();
    if (ms < 1000)
        return std::to_string(ms) + " ms";
    std::string text = std::to_string(ms / 1000);
    if (ms % 1000 != 0) {
        char tenths[8];
        std::snprintf(tenths, sizeof tenths, "%03d", int(ms % 1000));
        std::string decimals = tenths;
        // Ends before the text is empty: ms % 1000 is not 0 here, so one of the three digits is
        // not '0'.
        while (decimals.back() == '0')
            decimals.pop_back();
        text += '.' + decimals;
    }
    return text + " s";
}

// ---- the server -------------------------------------------------------------------------------

namespace {

    // The deleter given to the Results made below, so that a server's answer is freed when a throw
    // passes through as well.
    void freeResult(pg_result *result)
    {
        PQclear(result);
    }

    // libpq's message on one line.
    std::string oneLine(const char *message)
    {
        std::string text = message ? message : "";
        for (char &c : text)
            if (c == '\n' || c == '\r' || c == '\t')
                c = ' ';
        // Runs of blanks shrink to one and those at either end go: "a\n\tb \n" becomes "a b".
        std::string out;
        for (const char c : text)
            if (!(c == ' ' && (out.empty() || out.back() == ' ')))
                out += c;
        while (!out.empty() && out.back() == ' ')
            out.pop_back();
        return printable(out);
    }

    // A server that answered but turned the gate away for a while (starting, stopping, full)
    // is waited for like one out of reach; any other refusal is about the gate itself.
    bool refusedForGood(const std::string &message)
    {
        // TLS set up wrong (no root certificate, one the server's is not signed by, a host name
        // the certificate does not name, a server without TLS where it is required): no network
        // fault, and waiting does not mend it.
        for (const char *mistake :
             { "root certificate file", "certificate verify failed", "does not match host name",
               "server does not support SSL", "could not get server's host name",
               "certificate file", "private key file", "certificate revocation list",
               "certificate has expired", "self-signed certificate", "unable to get local issuer",
               "sslmode value" })
            if (message.find(mistake) != std::string::npos)
                return true;
        // Without FATAL: the server did not turn the gate away, so the fault counts as one of
        // reach. fe_sendauth is libpq's own message when a password is asked for and none was
        // given, which waiting does not change. The TLS mistakes need no FATAL: to count, hence
        // their place before this test.
        if (message.find("FATAL:") == std::string::npos
            && message.find("fe_sendauth") == std::string::npos)
            return false;
        for (const char *passing :
             { "starting up", "shutting down", "in recovery", "not yet accepting",
               "too many clients", "terminating connection" })
            if (message.find(passing) != std::string::npos)
                return false;
        return true;
    }

    // The server's notices (a warning that it is ending the session, …) are not the gate's to
    // print: what they mean reaches the gate as the statement's or the connection's failure.
    void ignoreNotice(void *, const char *) { }

    // SQLSTATE classes after which the connection cannot be trusted to go on: connection
    // exceptions and operator intervention (the server shutting down).
    bool connectionGone(const pg_result *result)
    {
        // A result without an SQLSTATE was made by libpq itself, as when the connection breaks
        // under a statement, so it counts as gone. Of class 57 only the codes with P do: 57P01
        // (the session ended by an administrator) counts, 57014 (a cancelled statement) does not.
        const char *state = result ? PQresultErrorField(result, PG_DIAG_SQLSTATE) : nullptr;
        if (!state)
            return true;
        const std::string code = state;
        return code.starts_with("08") || code.starts_with("57P");
    }

    // The order is a contract: admissionAt reads these columns by position, and gate_admit returns
    // the same ones in the same order after its outcome. A column added here has to be added there
    // too.
    constexpr const char *kColumns
        = "ticket_no, admission_id, monument_code, visitor_type, gate_day, admitted_at, gate,"
          " offline";

    // What a gate does on the server: its admissions go through public.gate_admit (see
    // createSiteSchema), which names the gate from the login and dates the receipt itself.
    const std::map<std::string, std::string> &statements()
    {
        // The key is the name a statement is prepared under, and run() is given that same name.
        // `since` has the server's time in column 0 and kColumns from column 1 on; an empty array
        // as $3 lets every monument through.
        static const std::map<std::string, std::string> list {
            { "admit", "SELECT * FROM public.gate_admit($1, $2, $3, $4, $5, $6, $7)" },
            { "gate", "SELECT public.gate_name()" },
            // The day's admissions of all gates (of the gate's monuments, when it has some)
            // received since $2, with the server's time of the question. A receipt is dated
            // when its transaction began and seen once it commits: each question goes back ten
            // seconds before the last, and what comes twice is kept once.
            { "since",
              std::string("SELECT now()::text, e.* FROM (SELECT ") + kColumns
                  + " FROM public.admissions WHERE gate_day = $1 AND received_at >= "
                    "$2::timestamptz - interval '10 s'"
                    " AND (cardinality($3::bigint[]) = 0 OR monument_code = ANY ($3::bigint[]))"
                    " UNION ALL SELECT "
                  + kColumns
                  + " FROM public.admission_conflicts WHERE gate_day = $1"
                    " AND received_at >= $2::timestamptz - interval '10 s'"
                    " AND (cardinality($3::bigint[]) = 0 OR monument_code = ANY ($3::bigint[])))"
                    " AS e" },
        };
        return list;
    }

    // In the order of gate_admit's seven parameters. The gate's name is not among them, as the
    // server takes it from the login. All go as text, which the server reads as the type of each
    // parameter.
    std::vector<std::string> valuesOf(const Admission &a)
    {
        return { a.ticketNo, a.id,         std::to_string(a.monumentCode), a.visitorType,
                 a.day,      a.admittedAt, a.offline ? "true" : "false" };
    }

    // A NULL comes out as an empty string, so a caller to whom the difference matters asks
    // PQgetisnull first, as prepareStatements() does.
    std::string text(const pg_result *result, int row, int column)
    {
        return std::string(PQgetvalue(result, row, column),
                           size_t(PQgetlength(result, row, column)));
    }

    // A row of kColumns, from column `first` on.
    Admission admissionAt(const pg_result *result, int row, int first = 0)
    {
        Admission a;
        a.ticketNo = text(result, row, first);
        a.id = text(result, row, first + 1);
        // stoll throws on an empty text; the site's tables declare the column bigint NOT NULL, so
        // a number is there.
        a.monumentCode = std::stoll(text(result, row, first + 2));
        a.visitorType = text(result, row, first + 3);
        a.day = text(result, row, first + 4);
        a.admittedAt = text(result, row, first + 5);
        a.gate = text(result, row, first + 6);
        // PostgreSQL writes a boolean as t or f, though it also reads the words valuesOf() sends.
        a.offline = text(result, row, first + 7) == "t";
        return a;
    }

    // What public.gate_admit answered: how it went, and the ticket's counted admission.
    struct Admitted
    {
        // "admitted": the ticket's row carries this very id, new or from an earlier try.
        // "refused": another admission holds the ticket and this one was made online. "conflict":
        // another holds it but this one was made offline, so the visitor is already in, and it is
        // kept in admission_conflicts.
        std::string outcome; // admitted, refused, conflict
        Admission counted;
    };
    Admitted admittedFrom(const pg_result *result)
    {
        // Nine columns are the outcome and the eight of kColumns. Another shape means that the
        // function on the server is not the one createSiteSchema installs, hence the advice to run
        // the set-up again.
        if (PQntuples(result) != 1 || PQnfields(result) != 9)
            throw StoreError("site database: gate_admit gave no answer; run ticket-verify "
                             "--init-site again");
        return { text(result, 0, 0), admissionAt(result, 0, 1) };
    }

} // namespace

// What a HostLookup shares with its thread, owned by both so that the thread may outlive the
// object. `mutex` guards the other members, and `done` is signalled when `running` falls. `found`
// is the time of the last lookup that gave addresses.
struct HostLookup::Shared
{
    std::mutex mutex;
    std::condition_variable done;
    bool running = false;
    std::vector<std::string> addresses;
    std::chrono::steady_clock::time_point found {};
    std::string error;
};

HostLookup::HostLookup(std::string host)
    : m_host(std::move(host))
    , m_shared(std::make_shared<Shared>())
{
}

HostLookup::~HostLookup() = default; // a lookup under way ends on its own, holding `m_shared`

// The caller holds the mutex and has seen that `running` is false, so one lookup at a time runs
// for a host. The thread has its own copy of the name and its share of the state and does not
// touch `this`, which is what allows it to be detached.
void HostLookup::start()
{
    // Under the lock.
    m_shared->running = true;
    std::thread([shared = m_shared, host = m_host] {
        std::string error;
        std::vector<std::string> found;
        // Looked up without the lock, so that callers can read the known addresses meanwhile.
        // Repeats are dropped, since libpq would try the same address again for each.
        for (std::string &address : name_lookup::addresses(host, error))
            if (std::find(found.begin(), found.end(), address) == found.end())
                found.push_back(std::move(address));
        const std::lock_guard<std::mutex> lock(shared->mutex);
        shared->running = false;
        // A lookup that finds nothing leaves the known addresses and their time as they are: a
        // fault of the DNS does not cut the gate off from a server whose address it has.
        if (!found.empty()) {
            shared->addresses = std::move(found);
            shared->found = std::chrono::steady_clock::now();
            shared->error.clear();
        } else {
            shared->error = error;
        }
        shared->done.notify_all();
    }).detach();
}

// Gives known addresses at once, stale ones too, and waits up to `wait` only when there are none.
// Stale ones start a lookup whose result serves a later call. An empty list means that the lookup
// failed or is still running; error() tells which.
std::vector<std::string> HostLookup::addresses(std::chrono::milliseconds wait)
{
    std::unique_lock<std::mutex> lock(m_shared->mutex);
    const auto now = std::chrono::steady_clock::now();
    const bool fresh = !m_shared->addresses.empty() && now - m_shared->found < kFresh;
    if (!fresh && !m_shared->running) {
        if (m_shared->addresses.empty())
            m_shared->error.clear();
        start();
    }
    // Known addresses serve while they are looked up again.
    if (m_shared->addresses.empty())
        m_shared->done.wait_for(lock, wait, [this] { return !m_shared->running; });
    return m_shared->addresses;
}

// Empty while a lookup runs, whatever the one before left behind. connect() relies on this to tell
// a name still being looked up from one that cannot be resolved.
std::string HostLookup::error() const
{
    const std::lock_guard<std::mutex> lock(m_shared->mutex);
    return m_shared->running ? std::string() : m_shared->error;
}

// Reads the address and connects to nothing yet. Throws StoreError when it is no server address,
// cannot be parsed or holds a password; in the last case the message does not echo the address.
// Later messages use m_address, put together from user, host, port and database alone.
SiteConnection::SiteConnection(std::string uri, std::chrono::milliseconds deadline)
    : m_uri(std::move(uri))
    , m_deadline(deadline)
{
    if (!isServerAddress(m_uri))
        throw StoreError("site database " + printable(m_uri) + ": not a postgresql:// address");
    // On failure the message is libpq's to allocate and must be freed here, after it was copied; a
    // null message means that memory ran out.
    char *error = nullptr;
    PQconninfoOption *options = PQconninfoParse(m_uri.c_str(), &error);
    if (!options) {
        const std::string why = oneLine(error ? error : "out of memory");
        PQfreemem(error);
        throw StoreError("site database: the address cannot be read (" + why + ")");
    }
    std::string host, hostaddr, port, dbname, user;
    bool password = false;
    // The list ends with a null keyword, and `val` is null for an option the URI does not set.
    // PQconninfoParse fills in no defaults, so a password from PGPASSWORD is not mistaken for one
    // in the address.
    for (PQconninfoOption *o = options; o->keyword; ++o) {
        const std::string keyword = o->keyword;
        const std::string value = o->val ? o->val : "";
        if (keyword == "password" && !value.empty())
            password = true;
        else if (keyword == "host")
            host = value;
        else if (keyword == "hostaddr")
            hostaddr = value;
        else if (keyword == "port")
            port = value;
        else if (keyword == "dbname")
            dbname = value;
        else if (keyword == "user")
            user = value;
    }
    PQconninfoFree(options);
    // Tested after the options are freed, so that the throw leaks nothing.
    if (password)
        throw StoreError("site database: the address holds a password; give it in libpq's "
                         "password file (~/.pgpass, or PGPASSFILE) or in PGPASSWORD, never on "
                         "the command line");
    // An absent user goes together with its '@' and an absent port with its ':'.
    m_address = "postgresql://" + (user.empty() ? "" : user + "@") + host
        + (port.empty() ? "" : ":" + port) + "/" + dbname;
    m_address = printable(m_address);
    // One host name, without an address given for it: looked up by the gate, within the
    // deadline (libpq would look it up itself, holding the caller as long as the DNS likes).
    if (!host.empty() && hostaddr.empty() && host.find(',') == std::string::npos
        && host.front() != '/' && host.front() != '@' && !name_lookup::isNumeric(host))
        m_lookup = std::make_unique<HostLookup>(host);
}

SiteConnection::~SiteConnection()
{
    close();
}

// Ends an open connection or an attempt under way, and may be called again, as m_conn is null
// afterwards. m_problem and m_refused stay, so that the caller can still read why; the next
// connect() starts a new attempt.
void SiteConnection::close()
{
    if (m_conn)
        PQfinish(m_conn);
    m_conn = nullptr;
    m_state = State::Down;
    m_resolving = false;
}

// True when the socket is ready, false when `until` has passed or the wait failed. A wait cut
// short by a signal goes round again with the time that is left.
bool SiteConnection::waitSocket(bool forWrite, Clock::time_point until)
{
    for (;;) {
        // Past `until` the socket is still looked at once: a wait of 0 steps on without waiting.
        const auto left = std::max<long long>(
            0, std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now()).count());
        const system_wait::Ready ready = system_wait::socket(PQsocket(m_conn), forWrite, int(left));
        if (ready == system_wait::Ready::Yes)
            return true;
        // The time left is cut to whole milliseconds: with 0.4 ms to go the wait is 0 and ends
        // early, so the clock decides here and not the timeout.
        if (ready == system_wait::Ready::TimedOut) {
            if (Clock::now() >= until)
                return false;
        } else if (!system_wait::interrupted()) {
            return false;
        }
    }
}

// Starts an attempt when Down and goes on with it when Connecting, waiting up to `wait` for the
// name and the handshake. Connecting as the answer means call again; Down means that the attempt
// is over and m_problem says why; Up is given only once the statements are prepared and the server
// knows the gate.
SiteConnection::State SiteConnection::connect(std::chrono::milliseconds wait)
{
    if (m_state == State::Up)
        return m_state;
    const auto now = Clock::now();
    if (m_state == State::Down) {
        m_refused = false;
        m_state = State::Connecting;
        // Set once for the attempt, so that many short calls do not stretch it: name lookup,
        // handshake and preparing share the one m_deadline.
        m_attemptEnds = now + m_deadline;
        m_resolving = m_lookup != nullptr;
        if (!m_resolving && !startAttempt())
            return m_state;
    }
    const auto until = std::min(m_attemptEnds, now + wait);
    if (m_resolving) {
        // Rounded up, so that a rest of less than a millisecond is not turned into a wait of 0.
        const auto left
            = std::max(std::chrono::milliseconds(0),
                       std::chrono::ceil<std::chrono::milliseconds>(until - Clock::now()));
        const std::vector<std::string> found = m_lookup->addresses(left);
        if (found.empty()) {
            const std::string error = m_lookup->error();
            if (error.empty() && Clock::now() < m_attemptEnds) {
                // Still looked up; the caller comes back.
                m_problem = "cannot reach it yet (the name " + printable(m_lookup->host())
                    + " is being looked up)";
                return m_state;
            }
            m_problem = "cannot reach it (the name " + printable(m_lookup->host())
                + (error.empty() ? " was not resolved within " + deadlineText(m_deadline)
                                 : " cannot be resolved: " + printable(error))
                + ")";
            close();
            return m_state;
        }
        // Every address, each under the host's name (for the password file and the
        // certificate's check): libpq tries them in order.
        m_host.clear();
        m_hostaddr.clear();
        // libpq pairs the two lists by position, so the name is repeated for each address: host db
        // with addresses A and B gives "db,db" and "A,B".
        for (const std::string &address : found) {
            if (!m_host.empty()) {
                m_host += ',';
                m_hostaddr += ',';
            }
            m_host += m_lookup->host();
            m_hostaddr += address;
        }
        m_resolving = false;
        if (!startAttempt())
            return m_state;
    }
    // As libpq asks: wait for what the last step asked for (writing, at first), then step on.
    while (m_polling != PGRES_POLLING_OK && m_polling != PGRES_POLLING_FAILED) {
        // Where the handshake stands is kept in m_polling and m_conn, so a later call takes it up
        // at this same wait.
        if (!waitSocket(m_polling == PGRES_POLLING_WRITING, until)) {
            if (Clock::now() < m_attemptEnds) {
                m_problem = "cannot reach it yet (no answer so far)";
                return m_state; // still under way; the caller comes back
            }
            m_problem = "no answer within " + deadlineText(m_deadline);
            close();
            return m_state;
        }
        // This may move on to the next address and so to another socket, which is why waitSocket()
        // asks PQsocket anew at each wait.
        m_polling = PQconnectPoll(m_conn);
    }
    const auto polling = static_cast<PostgresPollingStatusType>(m_polling);
    if (polling == PGRES_POLLING_FAILED) {
        // Copied before close(), as PQfinish frees the text libpq holds.
        const std::string message = PQerrorMessage(m_conn);
        m_refused = refusedForGood(message);
        m_problem = (m_refused ? "refused this gate (" : "cannot reach it (")
            + oneLine(message.c_str()) + ")";
        close();
        return m_state;
    }
    m_state = State::Up;
    // Given until the end of the attempt and not until `until`: preparing cannot be left half done
    // and taken up by a later call, so this step may outlast `wait`.
    if (!prepareStatements(m_attemptEnds)) {
        // A connection lost on the way was closed by lost() already; one the server refused is
        // still open. Either way the state returned is Down.
        if (m_conn)
            close();
        return m_state;
    }
    return m_state;
}

// Begins the handshake without waiting for it. With a lookup, m_host and m_hostaddr must be filled
// before. False leaves the state Down and the reason in m_problem.
bool SiteConnection::startAttempt()
{
    // TCP keepalives, so that a connection cut without a word (a firewall, a cable) is found
    // out by the system within seconds; given before the URI, which may set its own.
    std::vector<const char *> keywords
        = { "keepalives",       "keepalives_idle", "keepalives_interval",
            "keepalives_count", "dbname",          "fallback_application_name" };
    // Paired with `keywords` by index, so an insertion goes into both at the same place. Five
    // seconds idle and then two probes two seconds apart: a dead peer shows after about 5 + 2 * 2
    // = 9 seconds.
    std::vector<const char *> values = { "1", "5", "2", "2", m_uri.c_str(), "ticket-gate" };
    // Placed after dbname so that they win over the host in the URI: libpq expands the URI where
    // dbname stands (the last argument, 1, asks for that), and of a repeated keyword the later
    // value holds.
    if (m_lookup) {
        keywords.insert(keywords.end(), { "host", "hostaddr" });
        values.insert(values.end(), { m_host.c_str(), m_hostaddr.c_str() });
    }
    keywords.push_back(nullptr);
    values.push_back(nullptr);
    m_conn = PQconnectStartParams(keywords.data(), values.data(), 1);
    // Null comes only when memory ran out. Other early faults come as a connection in
    // CONNECTION_BAD, which holds the message and still has to be closed.
    if (!m_conn || PQstatus(m_conn) == CONNECTION_BAD) {
        m_problem = "cannot reach it (" + oneLine(m_conn ? PQerrorMessage(m_conn) : "out of memory")
            + ")";
        close();
        return false;
    }
    PQsetNoticeProcessor(m_conn, ignoreNotice, nullptr);
    // In this mode a send queues what the socket does not take at once, and collect() flushes the
    // rest under the deadline.
    PQsetnonblocking(m_conn, 1);
    m_polling = PGRES_POLLING_WRITING;
    return true;
}

// Prepares each of statements() and then asks the gate's name, all against one `until`. False
// means that the connection is of no use, with the reason in m_problem. m_refused is set when the
// server answered but will not serve this gate, and not when the connection was lost.
bool SiteConnection::prepareStatements(Clock::time_point until)
{
    for (const auto &[name, sql] : statements()) {
        if (!PQsendPrepare(m_conn, name.c_str(), sql.c_str(), 0, nullptr)) {
            m_problem = "cannot reach it (" + oneLine(PQerrorMessage(m_conn)) + ")";
            return false;
        }
        // Unreachable comes with the connection closed and m_problem set by lost(). A StoreError
        // leaves the connection open, and connect() closes it after the false returned here.
        try {
            collect(until);
        } catch (const Unreachable &) {
            return false;
        } catch (const StoreError &e) {
            // Reached, but without the site's tables (or the right to them).
            m_refused = true;
            m_problem = std::string("is not a site database this gate may use (") + e.what()
                + "); its owner creates the tables with ticket-verify --checkin " + m_address
                + " --init-site";
            return false;
        }
    }
    // Only a login the site's owner made a gate (--add-gate) may record admissions.
    try {
        if (!PQsendQueryPrepared(m_conn, "gate", 0, nullptr, nullptr, nullptr, 0)) {
            m_problem = "cannot reach it (" + oneLine(PQerrorMessage(m_conn)) + ")";
            return false;
        }
        const Result gate = collect(until);
        // gate_name() finds no row for a login that is not in site_gates and then gives NULL,
        // which becomes the empty name refused below.
        m_gateName = PQntuples(gate.get()) == 1 && !PQgetisnull(gate.get(), 0, 0)
            ? text(gate.get(), 0, 0)
            : std::string();
    } catch (const Unreachable &) {
        return false;
    } catch (const StoreError &e) {
        m_refused = true;
        m_problem = std::string("is not a site database this gate may use (") + e.what() + ")";
        return false;
    }
    if (m_gateName.empty()) {
        const std::string login = printable(PQuser(m_conn) ? PQuser(m_conn) : "");
        m_refused = true;
        m_problem = "does not know the login " + login
            + " as a gate; the site's owner adds it with ticket-verify --checkin " + m_address
            + " --add-gate NAME " + login;
        return false;
    }
    return true;
}

// `why` comes as finished text because close() frees the connection whose message it was made
// from. It does not return, so callers need nothing after it.
void SiteConnection::lost(const std::string &why)
{
    m_problem = why;
    close();
    throw Unreachable {};
}

// Sends what is still queued, reads all results and returns the last. Throws Unreachable, with the
// connection closed, when time runs out or the connection breaks, and StoreError, with the
// connection still open, when the server refused the statement.
SiteConnection::Result SiteConnection::collect(Clock::time_point until)
{
    int flushed;
    // PQflush gives 1 while data is left, 0 when all is sent and -1 on a failure. Input is read
    // between the waits too, so that a server held up by its own unread output can go on reading.
    while ((flushed = PQflush(m_conn)) == 1) {
        if (!waitSocket(true, until))
            lost("no answer within " + deadlineText(m_deadline));
        if (!PQconsumeInput(m_conn))
            lost("lost the connection (" + oneLine(PQerrorMessage(m_conn)) + ")");
    }
    if (flushed < 0)
        lost("lost the connection (" + oneLine(PQerrorMessage(m_conn)) + ")");
    Result last(nullptr, freeResult);
    for (;;) {
        while (PQisBusy(m_conn)) {
            // On a timeout the connection is given up, not only the statement: its late answer
            // would otherwise be read as that of the next one.
            if (!waitSocket(false, until))
                lost("no answer within " + deadlineText(m_deadline));
            if (!PQconsumeInput(m_conn))
                lost("lost the connection (" + oneLine(PQerrorMessage(m_conn)) + ")");
        }
        // Would block while PQisBusy holds, hence the loop before it. It is called until it gives
        // null, as libpq takes no new statement before that.
        pg_result *result = PQgetResult(m_conn);
        if (!result)
            break;
        // Frees the result before it. An error ends a text of several statements, so the last
        // result is also the one that tells of a failure.
        last.reset(result);
    }
    if (!last || PQstatus(m_conn) == CONNECTION_BAD)
        lost("lost the connection (" + oneLine(PQerrorMessage(m_conn)) + ")");
    const ExecStatusType status = PQresultStatus(last.get());
    if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK) {
        if (connectionGone(last.get()))
            lost("lost the connection (" + oneLine(PQresultErrorMessage(last.get())) + ")");
        // The statement failed, not the session, so the connection stays Up for the next one.
        throw StoreError("site database " + m_address + ": "
                         + oneLine(PQresultErrorMessage(last.get())));
    }
    return last;
}

// Runs a statement made ready by prepareStatements(). It waits until `until` or for m_deadline
// from now, whichever ends sooner, so a caller can shorten the wait but not stretch it. The
// pointers lead into `values`, which has to live until the send returns.
SiteConnection::Result SiteConnection::run(const char *statement,
                                           const std::vector<std::string> &values,
                                           std::optional<Clock::time_point> until)
{
    if (m_state != State::Up)
        throw Unreachable {};
    std::vector<const char *> pointers;
    std::vector<int> lengths;
    for (const std::string &v : values) {
        pointers.push_back(v.c_str());
        lengths.push_back(int(v.size()));
    }
    if (!PQsendQueryPrepared(m_conn, statement, int(values.size()), pointers.data(), lengths.data(),
                             nullptr, 0))
        lost("lost the connection (" + oneLine(PQerrorMessage(m_conn)) + ")");
    return collect(until ? std::min(*until, Clock::now() + m_deadline) : Clock::now() + m_deadline);
}

// Looks without waiting and sends nothing, so a connection cut without a word passes until the
// system or a statement finds out. When it answers false for a lost connection, that is closed and
// the reason is in m_problem.
bool SiteConnection::alive()
{
    if (m_state != State::Up)
        return false;
    // Whatever the server sent unasked (its last word before it ends the session, or the
    // socket's end) is read now; a connection with nothing to read is taken as it stands.
    if (system_wait::socket(PQsocket(m_conn), false, 0) == system_wait::Ready::Yes
        && (!PQconsumeInput(m_conn) || PQstatus(m_conn) == CONNECTION_BAD)) {
        m_problem = "lost the connection (" + oneLine(PQerrorMessage(m_conn)) + ")";
        close();
        return false;
    }
    // Also for a connection with nothing to read that libpq had marked bad before.
    if (PQstatus(m_conn) == CONNECTION_BAD) {
        m_problem = "lost the connection (" + oneLine(PQerrorMessage(m_conn)) + ")";
        close();
        return false;
    }
    return true;
}

// Sends the text as it stands, without parameters, so whatever a caller puts into it must be fit
// for SQL already; siteAdmissionsOn() filters the day for this reason.
SiteConnection::Result SiteConnection::runSql(const std::string &sql)
{
    if (m_state != State::Up)
        throw Unreachable {};
    if (!PQsendQuery(m_conn, sql.c_str()))
        lost("lost the connection (" + oneLine(PQerrorMessage(m_conn)) + ")");
    return collect(Clock::now() + m_deadline);
}

// ---- the journal ------------------------------------------------------------------------------

namespace {

    // `row` gives the order of sending, and `waiting` is 1 until the server has the admission.
    // admission_id is unique, which lets a copy that comes twice be ignored; ticket_no is not, as
    // a ticket in conflict has several admissions. The second index holds waiting rows only, so
    // finding them stays cheap in a long journal.
    constexpr const char *kJournalSchema
        = "CREATE TABLE journal ("
          " row INTEGER PRIMARY KEY,"
          " admission_id TEXT NOT NULL UNIQUE,"
          " ticket_no TEXT NOT NULL,"
          " monument_code INTEGER NOT NULL,"
          " visitor_type TEXT NOT NULL,"
          " gate_day TEXT NOT NULL,"
          " admitted_at TEXT NOT NULL,"
          " gate TEXT NOT NULL,"
          " offline INTEGER NOT NULL,"
          " waiting INTEGER NOT NULL);"
          "CREATE INDEX journal_by_ticket ON journal (ticket_no);"
          "CREATE INDEX journal_waiting ON journal (row) WHERE waiting = 1;";

    // Bound by position in bindAdmission and read by position in journalAdmission: the three
    // change together.
    constexpr const char *kJournalColumns
        = "ticket_no, admission_id, monument_code, visitor_type, gate_day, admitted_at, gate,"
          " offline";

    // `first` is 0 where the admission's columns are all that is selected and 1 where `row` stands
    // before them.
    Admission journalAdmission(sqlite3_stmt *s, int first)
    {
        Admission a;
        a.ticketNo = sqlite::columnText(s, first);
        a.id = sqlite::columnText(s, first + 1);
        a.monumentCode = sqlite3_column_int64(s, first + 2);
        a.visitorType = sqlite::columnText(s, first + 3);
        a.day = sqlite::columnText(s, first + 4);
        a.admittedAt = sqlite::columnText(s, first + 5);
        a.gate = sqlite::columnText(s, first + 6);
        a.offline = sqlite3_column_int(s, first + 7) != 0;
        return a;
    }

} // namespace

// Bytes other than ASCII letters, digits, '-', '_' and '.' become '_', so that a '/' in a gate's
// name cannot lead out of the folder. "North 1" gives gate-journal-North_1.db, and a letter of two
// bytes in UTF-8 gives two '_'.
std::string journalFileName(const std::string &gateName)
{
    std::string name = "gate-journal-";
    for (const char c : gateName) {
        const bool kept = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')
            || c == '-' || c == '_' || c == '.';
        name += kept ? c : '_';
    }
    return name + ".db";
}

// The folder is made first, because SQLite creates a database file but not the folders above it.
// The file itself is left to GateJournal's constructor.
std::string defaultJournalPath(const std::string &folder, const std::string &gateName)
{
    if (const std::string problem = private_file::makeFolder(folder); !problem.empty())
        throw StoreError("gate journal: " + printable(problem));
    return folder + "/" + journalFileName(gateName);
}

// Checks the files, opens the database, takes the lock, creates or recognizes the schema and
// prepares the statements, in that order. The destructor does not run for an object whose
// constructor threw, so the failure paths below close the connection themselves.
GateJournal::GateJournal(const std::string &path)
    : m_path(path)
{
    // The journal is believed when the server cannot be asked: it is this user's alone.
    for (const std::string &file : { path, path + "-wal", path + "-shm" }) {
        const std::string problem
            = file == path ? private_file::claim(file) : private_file::checkIfThere(file);
        if (!problem.empty())
            throw StoreError("gate journal " + printable(file) + ": " + problem);
    }
    // NOMUTEX turns off SQLite's own locking of the connection, so a GateJournal is for one thread
    // at a time.
    if (sqlite3_open_v2(path.c_str(), &m_db,
                        SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr)
        != SQLITE_OK) {
        // A failed open still gives a handle, which holds the message and must be closed; it is
        // null only when memory ran out.
        const std::string why = m_db ? sqlite3_errmsg(m_db) : "out of memory";
        sqlite3_close(m_db);
        m_db = nullptr;
        throw StoreError("gate journal " + printable(path) + ": cannot open it (" + why + ")");
    }
    sqlite3_extended_result_codes(m_db, 1);
    try {
        // One gate process at a time: the lock is taken now and held until the process ends.
        exec("PRAGMA locking_mode = EXCLUSIVE");
        // In exclusive mode the locks of this transaction are kept after its COMMIT, so a second
        // process is turned away here. IMMEDIATE takes the write lock before the schema is looked
        // at, so two processes cannot both find the file empty and set it up.
        if (sqlite3_exec(m_db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) != SQLITE_OK) {
            // Extended codes are on, so the cause may come as one of the variants of SQLITE_BUSY;
            // the low byte is the plain code.
            if ((sqlite3_errcode(m_db) & 0xff) == SQLITE_BUSY)
                throw StoreError("gate journal " + printable(path)
                                 + ": in use by another gate process");
            fail("cannot write to it");
        }
        sqlite::Statement state;
        if (!state.prepare(m_db,
                           "SELECT (SELECT application_id FROM pragma_application_id),"
                           " (SELECT count(*) FROM sqlite_schema)")
            || state.step() != SQLITE_ROW)
            fail("not an SQLite database, or damaged");
        const std::int64_t applicationId = state.int64(0);
        const std::int64_t objects = state.int64(1);
        // Finalized here and committed below before the journal mode changes: SQLite does not
        // switch to WAL inside a transaction or while another statement is still reading.
        state.finalize();
        // A file without any object is new and becomes a journal. Tables and mark are written in
        // one transaction, so a crash leaves the file empty or complete. A file that has objects
        // must carry the mark, or nothing is written to it.
        if (objects == 0) {
            exec(kJournalSchema);
            exec(("PRAGMA application_id = " + std::to_string(kApplicationId)).c_str());
        } else if (applicationId != kApplicationId) {
            sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
            throw StoreError("gate journal " + printable(path)
                             + ": a file of another program, not a gate's journal");
        }
        exec("COMMIT");
        exec("PRAGMA journal_mode = WAL");
        exec("PRAGMA synchronous = FULL");
        const auto prepare = [this](sqlite::Statement &s, const std::string &sql) {
            if (!s.prepare(m_db, sql, true))
                fail("cannot read it");
        };
        // Without OR IGNORE, so an admission that could not be stored shows as an error and not as
        // a row silently left out.
        prepare(m_insert,
                std::string("INSERT INTO journal (") + kJournalColumns
                    + ", waiting) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)");
        // A copy whose admission_id is there already is skipped and the row stays as it was: an
        // admission of this gate that still waits is not marked as sent by its copy from the site.
        prepare(m_replica,
                std::string("INSERT OR IGNORE INTO journal (") + kJournalColumns
                    + ", waiting) VALUES (?, ?, ?, ?, ?, ?, ?, ?, 0)");
        // The earliest admission is the one that counts. The times compare as text, which follows
        // the clock for the year-first form gate_admit demands; `row` settles a tie.
        prepare(m_find,
                std::string("SELECT ") + kJournalColumns
                    + " FROM journal WHERE ticket_no = ? ORDER BY admitted_at, row LIMIT 1");
        prepare(m_waiting,
                std::string("SELECT row, ") + kJournalColumns
                    + " FROM journal WHERE waiting = 1 ORDER BY row LIMIT ?");
        prepare(m_markSent, "UPDATE journal SET waiting = 0 WHERE row = ?");
        prepare(m_count, "SELECT count(*) FROM journal WHERE waiting = 1");
    } catch (...) {
        finalizeStatements();
        sqlite3_close(m_db);
        m_db = nullptr;
        throw;
    }
}

GateJournal::~GateJournal()
{
    finalizeStatements();
    sqlite3_close(m_db);
}

// sqlite3_close refuses and leaves the connection open while a statement is not finalized, so the
// destructor and the constructor's catch both call this first. A statement added to the class has
// to join the list.
void GateJournal::finalizeStatements()
{
    // The statements go before their connection closes.
    for (sqlite::Statement *s :
         { &m_insert, &m_replica, &m_find, &m_waiting, &m_markSent, &m_count })
        s->finalize();
}

// Always throws. It reads the message from the open connection, so it has to come before
// sqlite3_close.
void GateJournal::fail(const std::string &what) const
{
    throw StoreError("gate journal " + printable(m_path) + ": " + what + " (" + sqlite3_errmsg(m_db)
                     + ")");
}

// Takes a text of several statements, which kJournalSchema is; a prepared statement would take the
// first alone.
void GateJournal::exec(const char *sql)
{
    if (sqlite3_exec(m_db, sql, nullptr, nullptr, nullptr) != SQLITE_OK)
        fail("cannot write to it");
}

namespace {

    // Binds an admission's columns (kJournalColumns) to the statement's first eight places.
    void bindAdmission(sqlite3_stmt *statement, const Admission &a)
    {
        // SQLite counts bound places from 1 and result columns from 0, hence 1 to 8 here against
        // `first` to `first` + 7 in journalAdmission.
        sqlite::bindText(statement, 1, a.ticketNo);
        sqlite::bindText(statement, 2, a.id);
        sqlite3_bind_int64(statement, 3, a.monumentCode);
        sqlite::bindText(statement, 4, a.visitorType);
        sqlite::bindText(statement, 5, a.day);
        sqlite::bindText(statement, 6, a.admittedAt);
        sqlite::bindText(statement, 7, a.gate);
        sqlite3_bind_int(statement, 8, a.offline ? 1 : 0);
    }

} // namespace

void GateJournal::insert(const Admission &a, bool waiting)
{
    m_insert.reset();
    bindAdmission(m_insert.get(), a);
    sqlite3_bind_int(m_insert.get(), 9, waiting ? 1 : 0);
    const int rc = m_insert.step();
    // Reset before the code is looked at, so that the statement is ready for the next admission
    // after a failure too.
    m_insert.reset();
    if (rc != SQLITE_DONE)
        fail("the admission was not recorded");
}

void GateJournal::synchronous(bool full)
{
    if (full != m_full)
        exec(full ? "PRAGMA synchronous = FULL" : "PRAGMA synchronous = NORMAL");
    m_full = full;
}

// Keeps all of the list or nothing: one transaction, rolled back at the first failure, so the
// caller may offer the same list again. Returns how many were new to the journal.
std::size_t GateJournal::recordCopies(const std::vector<Admission> &admissions)
{
    // The server has them durably; these copies need not wait for the disk. This gate's own
    // come back in the site's copy too: each is kept once.
    synchronous(false);
    exec("BEGIN");
    std::size_t added = 0;
    for (const Admission &a : admissions) {
        m_replica.reset();
        bindAdmission(m_replica.get(), a);
        const int rc = m_replica.step();
        m_replica.reset();
        if (rc != SQLITE_DONE) {
            sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
            fail("the copies of the site's admissions were not kept");
        }
        // 1 for a row added, 0 for one that OR IGNORE skipped.
        added += std::size_t(sqlite3_changes(m_db));
    }
    exec("COMMIT");
    return added;
}

// Synced in full, since until the server takes it this row is the only record of the admission.
// record() lets the visitor in only after this has returned.
void GateJournal::recordWaiting(const Admission &admission)
{
    synchronous(true);
    insert(admission, true);
}

// The ticket's earliest admission in the journal, whether it waits or is a copy, or nullopt. The
// columns are read before the reset, which ends their values.
std::optional<Admission> GateJournal::find(const std::string &ticketNo)
{
    m_find.reset();
    m_find.bindText(1, ticketNo);
    const int rc = m_find.step();
    std::optional<Admission> found;
    if (rc == SQLITE_ROW)
        found = journalAdmission(m_find.get(), 0);
    m_find.reset();
    if (rc != SQLITE_ROW && rc != SQLITE_DONE)
        fail("cannot read it");
    return found;
}

// Up to `limit` admissions, oldest first. The list is read to its end and the statement reset
// before returning, so the caller can call markSent() while going through it.
std::vector<GateJournal::Entry> GateJournal::waiting(std::size_t limit)
{
    m_waiting.reset();
    m_waiting.bindInt64(1, std::int64_t(limit));
    std::vector<Entry> list;
    int rc;
    while ((rc = m_waiting.step()) == SQLITE_ROW)
        list.push_back({ m_waiting.int64(0), journalAdmission(m_waiting.get(), 1) });
    m_waiting.reset();
    if (rc != SQLITE_DONE)
        fail("cannot read it");
    return list;
}

// The row stays as a copy, so find() still knows the ticket; only its turn to be sent is over.
void GateJournal::markSent(std::int64_t row)
{
    // Lost in a crash, the mark only sends the admission again, which the server knows by its id.
    synchronous(false);
    m_markSent.reset();
    m_markSent.bindInt64(1, row);
    const int rc = m_markSent.step();
    m_markSent.reset();
    if (rc != SQLITE_DONE)
        fail("cannot write to it");
}

// Deletes copies from more than kRetentionDays before `day`; an admission still waiting stays
// however old it is. With a retention of 7 the modifier is "-7 days", and the day exactly that far
// back is kept because the comparison is strict. If date() cannot read `day` it gives NULL, and
// nothing is deleted.
std::size_t GateJournal::prune(const std::string &day)
{
    sqlite::Statement statement;
    if (!statement.prepare(m_db, "DELETE FROM journal WHERE waiting = 0 AND gate_day < date(?, ?)"))
        fail("cannot read it");
    synchronous(false);
    statement.bindText(1, day);
    statement.bindText(2, "-" + std::to_string(kRetentionDays) + " days");
    const int rc = statement.step();
    statement.finalize();
    if (rc != SQLITE_DONE)
        fail("cannot write to it");
    return std::size_t(sqlite3_changes(m_db));
}

std::size_t GateJournal::waitingCount()
{
    m_count.reset();
    const int rc = m_count.step();
    const std::size_t count = rc == SQLITE_ROW ? std::size_t(m_count.int64(0)) : 0;
    m_count.reset();
    if (rc != SQLITE_ROW)
        fail("cannot read it");
    return count;
}

// ---- the gate's admissions on the site --------------------------------------------------------

SiteAdmissions::SiteAdmissions(Options options)
    : m_options(std::move(options))
    , m_connection(m_options.uri, m_options.deadline)
    , m_journal(m_options.journalPath)
{
    // Admissions an earlier run left waiting count from the start, so status() is not Online until
    // they are sent. From here on record() and resume() keep the number in step with the journal.
    // Nothing is connected yet.
    m_waiting = m_journal.waitingCount();
    m_journal.prune(m_options.day.empty() ? localNow().day : m_options.day);
}

SiteAdmissions::~SiteAdmissions()
{
    keepCopies();
}

// Moves the copies of online admissions to the journal in one batch, so that a scan need not write
// to the disk each time. The list is cleared only after it was kept; when that fails, the next
// call offers it again. It handles StoreError itself, which lets the destructor call it.
void SiteAdmissions::keepCopies()
{
    if (m_copies.empty())
        return;
    try {
        m_journal.recordCopies(m_copies);
        m_copies.clear();
    } catch (const StoreError &e) {
        // Kept in memory: the gate still knows them while it runs.
        notice(std::string("the journal did not keep the copies of online admissions: ")
               + e.what());
    }
}

// An attempt still under way counts as Offline. Sending means connected, but with admissions of
// this gate the server does not have yet; record() then asks the journal, as it does offline.
SiteAdmissions::Status SiteAdmissions::status() const
{
    if (m_connection.state() != SiteConnection::State::Up)
        return Status::Offline;
    return m_waiting == 0 ? Status::Online : Status::Sending;
}

void SiteAdmissions::notice(const std::string &text) const
{
    if (m_notice)
        m_notice(text);
}

// Puts off the next attempt by retryEvery and says why the server is gone; close() leaves
// m_problem standing, so the reason is still there. m_wasOffline stays set until resume() is
// connected with nothing waiting.
void SiteAdmissions::wentOffline()
{
    m_wasOffline = true;
    m_nextTry = std::chrono::steady_clock::now() + m_options.retryEvery;
    notice("offline: the site database " + m_connection.address() + " " + m_connection.problem()
           + "; admitting from the journal " + printable(m_journal.path()));
}

// Sends the admission and compares ids: when the ticket's counted admission has the id sent, the
// visitor is admitted; any other means that the ticket was used before, and that admission is
// returned as `first`. Throws Unreachable when no answer came in time.
AdmissionLedger::Recorded SiteAdmissions::recordOnline(const Admission &admission,
                                                       std::chrono::steady_clock::time_point until)
{
    const Admitted answer
        = admittedFrom(m_connection.run("admit", valuesOf(admission), until).get());
    Recorded recorded;
    // Admitted now, or by the first try whose answer the broken connection lost.
    if (answer.counted.id == admission.id) {
        // The server's row is kept and not the one sent, because the server names the gate by the
        // login.
        m_copies.push_back(answer.counted);
        // Keeps the list in memory short in a long run of scans without a pause. What a crash
        // takes from it the server still has.
        if (m_copies.size() >= 64)
            keepCopies();
        recorded.admitted = true;
        return recorded;
    }
    recorded.first = answer.counted;
    return recorded;
}

// Connects within what is left of the scan's deadline. True means that the same statement can be
// sent again at once.
bool SiteAdmissions::reconnect(std::chrono::steady_clock::time_point until)
{
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        until - std::chrono::steady_clock::now());
    if (left.count() <= 0)
        return false;
    // Connecting still when the time is up: the attempt goes on between scans, and this scan
    // is answered by the journal.
    if (m_connection.connect(left) != SiteConnection::State::Up)
        return false;
    // The clock's zero lies in the past, so the next resume() fetches without waiting for its
    // turn.
    m_nextFetch = {};
    return true;
}

// Decides one scan. The server answers when the status is Online, the journal otherwise or when
// the connection is lost on the way. Not admitted means that `first` holds the earlier admission.
// A StoreError passes to the caller: a server that refuses the statement does not send the scan to
// the journal.
AdmissionLedger::Recorded SiteAdmissions::record(const Admission &given)
{
    Admission admission = given;
    // Drawn once, before the first try, and kept for all repeats, or the server would take a
    // second try for another admission of the same ticket. 16 bytes make the 32 hex digits
    // gate_admit demands.
    admission.id = wire::toHex(wire::secureRandomBytes(16));
    Recorded recorded;
    // Online only while the server holds all this gate admitted: an admission still waiting
    // could be of this very ticket.
    if (status() == Status::Online) {
        // One deadline for the scan, the fresh connection included.
        const auto until = std::chrono::steady_clock::now() + m_options.deadline;
        try {
            return recordOnline(admission, until);
        } catch (const SiteConnection::Unreachable &) {
            // A connection found gone (a server restarted, a session ended while the gate was
            // idle) is made again before the journal answers. The outcome of the first try is
            // unknown: the same id is sent again, and the server knows it if it took it.
            try {
                if (reconnect(until))
                    return recordOnline(admission, until);
            } catch (const SiteConnection::Unreachable &) {
            }
            // The journal answers, under the same id; if the server did take the admission,
            // sending it again finds it there.
            wentOffline();
        }
    }
    recorded.offline = true;
    // The copies go to the journal first, so that one search there finds them. Those it did not
    // take are still in m_copies, which the loop below looks through.
    keepCopies();
    for (const Admission &copy : m_copies)
        if (copy.ticketNo == admission.ticketNo) {
            recorded.first = copy;
            return recorded;
        }
    // The journal knows this gate's admissions and those of other gates as last fetched. A ticket
    // admitted elsewhere since then is admitted here too, and the server reports the conflict when
    // this admission is sent.
    if (const std::optional<Admission> first = m_journal.find(admission.ticketNo)) {
        recorded.first = *first;
        return recorded;
    }
    // The mark goes to the server with the admission: gate_admit then files a ticket already used
    // as a conflict, where it would refuse one made online.
    admission.offline = true;
    m_journal.recordWaiting(admission);
    // Counted after the journal has it, so that a throw from recordWaiting() leaves the number
    // right.
    ++m_waiting;
    recorded.admitted = true;
    return recorded;
}

// True when the server holds the admission, counted or as a conflict, so that the caller may mark
// it sent. False when the connection was lost, with wentOffline() done. Any other outcome throws,
// and the admission goes on waiting.
bool SiteAdmissions::send(const Admission &admission)
{
    try {
        const Admitted answer = admittedFrom(m_connection.run("admit", valuesOf(admission)).get());
        if (answer.outcome == "admitted")
            return true; // now, or sent before and the answer lost
        if (answer.outcome != "conflict")
            throw StoreError("site database " + m_connection.address() + ": the admission of "
                             + printable(admission.ticketNo) + " was not recorded ("
                             + printable(answer.outcome) + ")");
        // The earliest by time of admission counts, not the first to arrive, so an admission made
        // offline can be the counted one although another gate's reached the server before it.
        const std::string counted = answer.counted.id == admission.id
            ? "this one, the earlier"
            : "the one at " + printable(answer.counted.admittedAt) + " by gate "
                + printable(answer.counted.gate);
        notice("conflict: ticket " + printable(admission.ticketNo) + ", admitted offline at "
               + printable(admission.admittedAt) + " by gate " + printable(admission.gate)
               + ", was admitted by another gate too; both kept, counted: " + counted);
        return true;
    } catch (const SiteConnection::Unreachable &) {
        wentOffline();
        return false;
    }
}

// Copies to the journal what the site received for the day since the last answer, so that offline
// scans know the other gates' admissions. Exceptions of the question itself pass to resume(); a
// journal that does not keep the rows is only reported.
void SiteAdmissions::fetchReplica()
{
    // The text form of an array: codes 3 and 7 give {3,7}. No codes give {}, which the statement
    // takes as all monuments.
    std::string monuments = "{";
    for (const std::int64_t code : m_options.monuments) {
        if (monuments.size() > 1)
            monuments += ',';
        monuments += std::to_string(code);
    }
    monuments += '}';
    const std::string day = m_options.day.empty() ? localNow().day : m_options.day;
    // A new day starts over: -infinity asks for all its receipts, and ten seconds before that is
    // still -infinity.
    if (day != m_replicaDay) {
        m_replicaDay = day;
        m_replicaSince = "-infinity";
    }
    const SiteConnection::Result rows
        = m_connection.run("since", { day, m_replicaSince, monuments });
    std::vector<Admission> admissions;
    for (int r = 0; r < PQntuples(rows.get()); ++r)
        admissions.push_back(admissionAt(rows.get(), r, 1));
    // Set before the return below, so that a question without rows waits its turn like any other.
    m_nextFetch = std::chrono::steady_clock::now() + m_options.replicaEvery;
    // Without rows there is no server time to take either; m_replicaSince stays, and the next
    // question covers the same span and more.
    if (admissions.empty())
        return;
    try {
        m_journal.recordCopies(admissions);
    } catch (const StoreError &e) {
        notice(e.what());
        return; // asked again from the same time next turn
    }
    // Moved only after the rows are kept. It is the server's clock, so a gate whose own clock is
    // off misses nothing, and any row will do, as now() is the same throughout one statement.
    m_replicaSince = text(rows.get(), 0, 0);
}

// The turn between scans: looks at the connection, makes it again when that is due, sends what
// waits and fetches the site's admissions. `wait` is for connecting, `budget` for sending, and
// `now` skips the pause between attempts. True tells the caller that the status or the number
// waiting changed, or that a connection was lost in this turn.
bool SiteAdmissions::resume(std::chrono::milliseconds wait, std::chrono::milliseconds budget,
                            bool now)
{
    const Status before = status();
    const std::size_t waitingBefore = m_waiting;
    const auto start = std::chrono::steady_clock::now();
    if (wait.count() > 0)
        keepCopies(); // a pause between scans
    // An idle connection is looked at: what the server said unasked (and below, every few
    // seconds, a question), so that a server gone (or a session it ended) is known before the
    // next scan.
    if (m_connection.state() == SiteConnection::State::Up) {
        if (!m_connection.alive()) {
            // Tried again at once: a server restarted answers a fresh connection.
            now = true;
            m_nextFetch = {};
            if (m_connection.connect(wait) != SiteConnection::State::Up) {
                // Down means that the fresh attempt has failed, and the pause begins. Otherwise it
                // is still connecting: only the flag is set, so that the way back is announced,
                // and the next turn goes on with the attempt.
                if (m_connection.state() == SiteConnection::State::Down)
                    wentOffline();
                else
                    m_wasOffline = true;
                return true;
            }
        }
    }
    if (m_connection.state() != SiteConnection::State::Up) {
        // The pause holds for Down alone. An attempt under way is driven on at every turn, since
        // it moves only inside connect().
        if (m_connection.state() == SiteConnection::State::Down && !now && start < m_nextTry)
            return false;
        const SiteConnection::State state = m_connection.connect(wait);
        if (state == SiteConnection::State::Down) {
            // Without a notice, or a server long out of reach would bring one at every attempt.
            m_wasOffline = true;
            m_nextTry = std::chrono::steady_clock::now() + m_options.retryEvery;
            return false;
        }
        if (state == SiteConnection::State::Connecting)
            return false;
        m_nextFetch = {}; // what the site received meanwhile is asked for at once
        // With admissions still waiting the notice is left to the end of the sending below.
        if (m_wasOffline && m_waiting == 0) {
            m_wasOffline = false;
            notice("online: the site database " + m_connection.address() + " answers");
        }
    }
    try {
        // The budget is looked at between admissions, so a send already begun may overrun it by up
        // to the connection's deadline.
        while (m_waiting > 0 && std::chrono::steady_clock::now() - start <= budget) {
            const std::vector<GateJournal::Entry> batch = m_journal.waiting(64);
            // The count says that some wait and the journal has none: the journal is believed, or
            // the loop would not end.
            if (batch.empty()) {
                m_waiting = 0;
                break;
            }
            for (const GateJournal::Entry &entry : batch) {
                // The connection is lost. This admission and those after it stay marked as
                // waiting, and wentOffline() has been called.
                if (!send(entry.admission))
                    return true;
                // Marked only after the server has answered. The other way round, a failure
                // between the two would leave an admission that the site never gets.
                m_journal.markSent(entry.row);
                --m_waiting;
                if (std::chrono::steady_clock::now() - start > budget)
                    break;
            }
        }
    } catch (const StoreError &e) {
        // The server refused a statement or the journal a mark: tried again at the next turn.
        notice(std::string("sending stopped: ") + e.what());
        return status() != before || m_waiting != waitingBefore;
    }
    if (waitingBefore > 0 && m_waiting == 0) {
        m_wasOffline = false;
        notice("online: every admission made offline is sent to " + m_connection.address());
    }
    // The day's admissions of the site, for when the server cannot be asked; the question also
    // tells whether an idle connection still answers.
    if (m_connection.state() == SiteConnection::State::Up
        && std::chrono::steady_clock::now() >= m_nextFetch) {
        try {
            fetchReplica();
        } catch (const SiteConnection::Unreachable &) {
            wentOffline();
        } catch (const StoreError &e) {
            // The question failed before fetchReplica() set the next time; without this each turn
            // would ask, and fail, again.
            m_nextFetch = std::chrono::steady_clock::now() + m_options.replicaEvery;
            notice(std::string("the site's admissions were not copied: ") + e.what());
        }
    }
    return status() != before || m_waiting != waitingBefore;
}

// ---- the site's schema and its report ---------------------------------------------------------

namespace {

    using OwnerConnection = std::unique_ptr<pg_conn, void (*)(pg_conn *)>;

    // The owner's connection, for the site's set-up: one statement at a time, without the
    // gates' statements (the tables may not be there yet).
    OwnerConnection ownerConnection(const std::string &uri, std::chrono::milliseconds deadline,
                                    std::string &address)
    {
        // Made for its constructor's checks (a server's address, no password in it) and for the
        // address fit for messages; this object is not connected.
        SiteConnection connection(uri, deadline);
        address = connection.address();
        const char *keywords[]
            = { "dbname", "fallback_application_name", "connect_timeout", nullptr };
        // libpq takes whole seconds; the rest is cut and 2 is the least: 1500 ms gives 2, 5000 ms
        // gives 5. Standing after dbname, it wins over a timeout in the URI.
        const std::string timeout = std::to_string(std::max<long long>(2, deadline.count() / 1000));
        const char *values[] = { uri.c_str(), "ticket-verify", timeout.c_str(), nullptr };
        OwnerConnection conn(PQconnectdbParams(keywords, values, 1), PQfinish);
        if (!conn || PQstatus(conn.get()) != CONNECTION_OK)
            throw StoreError("site database " + address + ": cannot connect ("
                             + oneLine(conn ? PQerrorMessage(conn.get()) : "out of memory") + ")");
        PQsetNoticeProcessor(conn.get(), ignoreNotice, nullptr);
        return conn;
    }

    // Runs `sql` and waits for its result without a deadline of its own. Anything but success
    // throws StoreError, with `what` telling which step it was. With values it must be a single
    // statement, and the server infers their types.
    SiteConnection::Result ownerRun(pg_conn *conn, const std::string &address,
                                    const std::string &what, const std::string &sql,
                                    const std::vector<std::string> &values = {})
    {
        std::vector<const char *> pointers;
        for (const std::string &v : values)
            pointers.push_back(v.c_str());
        // Without values the text may hold several statements (the schema's).
        SiteConnection::Result result(
            values.empty() ? PQexec(conn, sql.c_str())
                           : PQexecParams(conn, sql.c_str(), int(values.size()), nullptr,
                                          pointers.data(), nullptr, nullptr, 0),
            freeResult);
        const ExecStatusType status = result ? PQresultStatus(result.get()) : PGRES_FATAL_ERROR;
        if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK)
            throw StoreError(
                "site database " + address + ": " + what + " ("
                + oneLine(result ? PQresultErrorMessage(result.get()) : PQerrorMessage(conn))
                + ")");
        return result;
    }

    // The gates' way in: the functions below, owned by the schema's owner and run with its
    // rights (SECURITY DEFINER, search_path fixed so that nothing of the caller's is found). A
    // gate's login names no gate and no time of receipt: the gate is the one the site's owner
    // gave the login (site_gates), the receipt the server's clock.
    constexpr const char *kAdmitFunction = R"sql(
CREATE OR REPLACE FUNCTION public.gate_name() RETURNS text
LANGUAGE sql STABLE SECURITY DEFINER SET search_path = pg_catalog, pg_temp AS $f$
    SELECT g.gate FROM public.site_gates AS g WHERE g.login = session_user
$f$;
CREATE OR REPLACE FUNCTION public.gate_admit(p_ticket text, p_id text, p_monument bigint,
    p_visitor text, p_day text, p_admitted_at text, p_offline boolean)
RETURNS TABLE (outcome text, ticket_no text, admission_id text, monument_code bigint,
    visitor_type text, gate_day text, admitted_at text, gate text, offline boolean)
LANGUAGE plpgsql VOLATILE SECURITY DEFINER SET search_path = pg_catalog, pg_temp AS $f$
DECLARE
    v_gate text;
    v_holder text;
    v_outcome text;
BEGIN
    SELECT g.gate INTO v_gate FROM public.site_gates AS g WHERE g.login = session_user;
    IF v_gate IS NULL THEN
        RAISE EXCEPTION 'the login % is not a gate of this site', session_user
            USING ERRCODE = '42501';
    END IF;
    IF p_id !~ '^[0-9a-f]{32}$' OR p_day !~ '^\d{4}-\d\d-\d\d$'
       OR p_admitted_at !~ '^\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{3}$'
       OR length(p_ticket) NOT BETWEEN 1 AND 256 OR length(p_visitor) > 256
       OR p_offline IS NULL OR p_monument IS NULL THEN
        RAISE EXCEPTION 'not an admission' USING ERRCODE = '22023';
    END IF;
    INSERT INTO public.admissions AS a (ticket_no, admission_id, monument_code, visitor_type,
        gate_day, admitted_at, gate, offline, received_at)
    VALUES (p_ticket, p_id, p_monument, p_visitor, p_day, p_admitted_at, v_gate, p_offline,
        now())
    ON CONFLICT DO NOTHING;
    IF FOUND THEN
        v_outcome := 'admitted';
    ELSE
        SELECT a.admission_id INTO v_holder FROM public.admissions AS a
            WHERE a.ticket_no = p_ticket;
        IF v_holder = p_id THEN
            v_outcome := 'admitted'; -- sent before, its answer lost
        ELSIF v_holder IS NULL THEN
            RAISE EXCEPTION 'the admission id % is taken', p_id USING ERRCODE = '23505';
        ELSIF p_offline THEN
            INSERT INTO public.admission_conflicts AS c (ticket_no, admission_id, monument_code,
                visitor_type, gate_day, admitted_at, gate, offline, received_at)
            VALUES (p_ticket, p_id, p_monument, p_visitor, p_day, p_admitted_at, v_gate, true,
                now())
            ON CONFLICT DO NOTHING;
            IF NOT FOUND AND NOT EXISTS (SELECT 1 FROM public.admission_conflicts AS c
                    WHERE c.admission_id = p_id AND c.ticket_no = p_ticket
                      AND c.gate = v_gate) THEN
                RAISE EXCEPTION 'the admission id % is taken', p_id USING ERRCODE = '23505';
            END IF;
            v_outcome := 'conflict';
        ELSE
            v_outcome := 'refused';
        END IF;
    END IF;
    RETURN QUERY
        SELECT v_outcome, e.ticket_no, e.admission_id, e.monument_code, e.visitor_type,
               e.gate_day, e.admitted_at, e.gate, e.offline
        FROM (SELECT a.ticket_no, a.admission_id, a.monument_code, a.visitor_type, a.gate_day,
                     a.admitted_at, a.gate, a.offline
              FROM public.admissions AS a WHERE a.ticket_no = p_ticket
              UNION ALL
              SELECT c.ticket_no, c.admission_id, c.monument_code, c.visitor_type, c.gate_day,
                     c.admitted_at, c.gate, c.offline
              FROM public.admission_conflicts AS c WHERE c.ticket_no = p_ticket) AS e
        ORDER BY e.admitted_at, e.gate, e.admission_id
        LIMIT 1;
END
$f$;
)sql";

} // namespace

// Creates all that the gates need, in one transaction, and can be run again: tables that exist are
// kept with their rows, the functions are replaced, and a role already there is passed over. Gates
// may read the two tables of admissions and call the two functions; gate_admit is their only way
// to write.
void createSiteSchema(const std::string &uri, std::chrono::milliseconds deadline)
{
    std::string address;
    OwnerConnection conn = ownerConnection(uri, deadline, address);
    const std::string role = kGateRole;
    // The columns of both tables, which differ in their keys. admissions has one row for a ticket,
    // so a second admission of it runs into the primary key, and gate_admit's ON CONFLICT sees
    // that. admission_conflicts is keyed by the admission's id and takes any number for a ticket.
    const std::string table = "ticket_no text NOT NULL, admission_id text NOT NULL,"
                              " monument_code bigint NOT NULL, visitor_type text NOT NULL,"
                              " gate_day text NOT NULL, admitted_at text NOT NULL,"
                              " gate text NOT NULL, offline boolean NOT NULL,"
                              " received_at timestamptz NOT NULL DEFAULT now()";
    // PostgreSQL finds a function by its argument types, so this list has to follow the signature
    // in kAdmitFunction, or REVOKE and GRANT fail.
    const std::string functions
        = "public.gate_name(), public.gate_admit(text, text, bigint, text, text, text, boolean)";
    // The order matters. site_gates is made before the functions, because the body of an SQL
    // function is checked when it is created. Each REVOKE comes before its GRANT, so that rights
    // given earlier do not linger; a new function can be run by PUBLIC until that is taken back.
    // The role is created in a block that catches the duplicate, which would otherwise abort the
    // transaction.
    const std::string sql = "SET client_min_messages = warning; BEGIN;"
                            "CREATE TABLE IF NOT EXISTS public.admissions ("
        + table
        + ", PRIMARY KEY (ticket_no), UNIQUE (admission_id));"
          "CREATE INDEX IF NOT EXISTS admissions_by_day ON public.admissions"
          " (gate_day, admitted_at);"
          "CREATE TABLE IF NOT EXISTS public.admission_conflicts ("
        + table
        + ", PRIMARY KEY (admission_id));"
          "CREATE INDEX IF NOT EXISTS admission_conflicts_by_ticket ON public.admission_conflicts"
          " (ticket_no);"
          "CREATE INDEX IF NOT EXISTS admission_conflicts_by_day ON public.admission_conflicts"
          " (gate_day);"
          "CREATE INDEX IF NOT EXISTS admissions_by_receipt ON public.admissions"
          " (gate_day, received_at);"
          "CREATE INDEX IF NOT EXISTS admission_conflicts_by_receipt ON"
          " public.admission_conflicts (gate_day, received_at);"
          "CREATE TABLE IF NOT EXISTS public.site_gates (login name PRIMARY KEY,"
          " gate text NOT NULL UNIQUE CHECK (length(gate) BETWEEN 1 AND 64));"
          "DO $$ BEGIN CREATE ROLE "
        + role + " NOLOGIN; EXCEPTION WHEN duplicate_object THEN NULL; END $$;" + kAdmitFunction
        + "REVOKE ALL ON public.admissions, public.admission_conflicts, public.site_gates FROM"
          " PUBLIC, "
        + role + ";GRANT SELECT ON public.admissions, public.admission_conflicts TO " + role
        + ";REVOKE ALL ON FUNCTION " + functions + " FROM PUBLIC;GRANT EXECUTE ON FUNCTION "
        + functions + " TO " + role
        + ";"
          // What every login may do by default and a gate has no use for: temporary tables
          // (and functions in pg_temp), large objects (unbounded).
          "DO $$ BEGIN EXECUTE format('REVOKE TEMPORARY ON DATABASE %I FROM PUBLIC',"
          " current_database()); END $$;"
          "REVOKE EXECUTE ON FUNCTION pg_catalog.lo_create(oid), pg_catalog.lo_creat(integer),"
          " pg_catalog.lo_from_bytea(oid, bytea), pg_catalog.lo_import(text),"
          " pg_catalog.lo_import(text, oid) FROM PUBLIC;"
          "COMMIT;";
    // Without values, so that all the statements go in one call. If one fails, COMMIT is not
    // reached and the server rolls back when the connection closes.
    ownerRun(conn.get(), address, "cannot create the tables", sql);
}

// Ties a login to a gate's name and gives it the gates' role, in one transaction.
// createSiteSchema() must have run and the login must exist. A login that is a gate already gets
// the new name; a name that belongs to another login is refused.
void addSiteGate(const std::string &uri, const std::string &gateName, const std::string &login,
                 std::chrono::milliseconds deadline)
{
    std::string address;
    OwnerConnection conn = ownerConnection(uri, deadline, address);
    // GRANT takes no parameters, so the login goes into its text as a quoted identifier; the other
    // statements pass it as a value.
    char *quoted = PQescapeIdentifier(conn.get(), login.c_str(), login.size());
    if (!quoted)
        throw StoreError("site database " + address + ": " + oneLine(PQerrorMessage(conn.get())));
    const std::string role = quoted;
    PQfreemem(quoted);
    const std::string what = "cannot add the gate";
    ownerRun(conn.get(), address, what, "BEGIN");
    try {
        if (PQntuples(ownerRun(conn.get(), address, what,
                               "SELECT 1 FROM pg_catalog.pg_roles WHERE rolname = $1", { login })
                          .get())
            == 0)
            throw StoreError("site database " + address + ": no login role " + printable(login)
                             + " on the server (createuser --pwprompt " + printable(login) + ")");
        // Asked beforehand so that the message can name the other login. The INSERT would fail on
        // such a name as well, since its ON CONFLICT covers the login and not the unique gate.
        const auto other = ownerRun(conn.get(), address, what,
                                    "SELECT login FROM public.site_gates WHERE gate = $1"
                                    " AND login <> $2",
                                    { gateName, login });
        if (PQntuples(other.get()) != 0)
            throw StoreError("site database " + address + ": the gate " + printable(gateName)
                             + " is the login " + printable(text(other.get(), 0, 0))
                             + "'s already");
        ownerRun(conn.get(), address, what,
                 "INSERT INTO public.site_gates (login, gate) VALUES ($1, $2)"
                 " ON CONFLICT (login) DO UPDATE SET gate = EXCLUDED.gate",
                 { login, gateName });
        ownerRun(conn.get(), address, what, std::string("GRANT ") + kGateRole + " TO " + role);
        ownerRun(conn.get(), address, what, "COMMIT");
    } catch (...) {
        // After a failed statement the server takes nothing but the end of the transaction. The
        // result is not looked at, as the first error is the one to report.
        PQclear(PQexec(conn.get(), "ROLLBACK"));
        throw;
    }
}

// The admissions of all gates on one day: `counted` has the earliest of each ticket, `conflicts` a
// list for each ticket with more than one. Only that day's rows are compared. It connects as a
// gate does, so the login must be one that prepareStatements() accepts.
SiteDay siteAdmissionsOn(const std::string &uri, const std::string &day,
                         std::chrono::milliseconds deadline)
{
    SiteConnection connection(uri, deadline);
    if (connection.connect(deadline) != SiteConnection::State::Up)
        throw StoreError("site database " + connection.address() + ": " + connection.problem());
    std::string quoted;
    // The day goes into the text of the statement, so only digits and '-' are let through; a quote
    // could end the literal.
    for (const char c : day)
        if ((c >= '0' && c <= '9') || c == '-')
            quoted += c;
    SiteDay result;
    try {
        // Column 8 is the number of the ticket's admissions that day and column 9 the place of
        // this one. The place is by time, gate and id, as in gate_admit, so both count the same
        // admission. The final order agrees within a ticket, which puts the counted one first in
        // its list.
        const auto rows = connection.runSql(
            std::string("SELECT ") + kColumns
            + ", count(*) OVER (PARTITION BY ticket_no),"
              " row_number() OVER (PARTITION BY ticket_no ORDER BY admitted_at, gate, admission_id)"
              " FROM (SELECT "
            + kColumns + " FROM admissions WHERE gate_day = '" + quoted + "' UNION ALL SELECT "
            + kColumns + " FROM admission_conflicts WHERE gate_day = '" + quoted
            + "') AS every ORDER BY admitted_at, ticket_no, gate, admission_id");
        std::map<std::string, std::size_t> conflictOf;
        for (int r = 0; r < PQntuples(rows.get()); ++r) {
            const Admission a = admissionAt(rows.get(), r);
            if (text(rows.get(), r, 9) == "1")
                result.counted.push_back(a);
            if (text(rows.get(), r, 8) != "1") {
                // The index offered is that of the list appended just below when the ticket is
                // new; a known ticket keeps its own. Tickets A, B, A go to lists 0, 1, 0.
                auto [at, added] = conflictOf.try_emplace(a.ticketNo, result.conflicts.size());
                if (added)
                    result.conflicts.emplace_back();
                result.conflicts[at->second].push_back(a);
            }
        }
    } catch (const SiteConnection::Unreachable &) {
        throw StoreError("site database " + connection.address() + ": " + connection.problem());
    }
    return result;
}

// A line for each admission after the first: a ticket admitted three times gives two lines, both
// naming the counted one. No inner list may be empty, as front() is taken unasked;
// siteAdmissionsOn() adds a list only together with an admission.
std::string conflictLines(const std::vector<std::vector<Admission>> &conflicts)
{
    std::string out;
    for (const std::vector<Admission> &ticket : conflicts) {
        const Admission &counted = ticket.front();
        for (std::size_t i = 1; i < ticket.size(); ++i)
            out += "conflict: ticket " + printable(counted.ticketNo) + " admitted at "
                + printable(ticket[i].admittedAt) + " by gate " + printable(ticket[i].gate)
                + (ticket[i].offline ? " (offline)" : "") + ", counted at "
                + printable(counted.admittedAt) + " by gate " + printable(counted.gate)
                + (counted.offline ? " (offline)" : "") + "\n";
    }
    return out;
}

} // namespace gate
