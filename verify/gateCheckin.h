#pragma once

// Check-in at the gate: a genuine ticket is admitted once, on the day it is valid for, unless the
// counter cancelled it. The admissions live in an SQLite file that several gates may share (one
// process each): every admission is one transaction, and the ticket number is a unique key, so
// two gates can never both admit the same ticket.
//
// Free of Qt, like the ticket check it builds on; shared by ticket-verify and ticket-gate.

#include "sqlite/sqliteStatement.h"
#include "ticketVerifier.h"

#include <cstdint>
#include <memory>
#include <set>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

struct sqlite3;

namespace gate {

// The admissions file cannot be opened, is not an admissions file, or refused a write. The text
// names the file and says what is wrong.
class StoreError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

struct Admission
{
    std::string ticketNo;
    std::int64_t monumentCode = 0;
    std::string visitorType;
    std::string day; // the gate's day, yyyy-MM-dd
    std::string admittedAt; // local time, yyyy-MM-dd HH:mm:ss.zzz
    std::string gate;
    // The site's stores only: who made the admission, once (32 hex digits, random), so that an
    // admission sent twice is still one; and whether it was made without the server.
    std::string id;
    bool offline = false;
};

// Where admissions are recorded: the admissions file of one machine, or a site's server with
// the gate's journal beside it.
class AdmissionLedger
{
public:
    virtual ~AdmissionLedger() = default;

    struct Recorded
    {
        bool admitted = false; // recorded now; else `first` is the earlier admission
        bool offline = false; // answered from the gate's journal, the server out of reach
        Admission first;
    };
    // Records `admission` (committed before it returns). Throws StoreError when nothing could be
    // recorded: the ticket is then not admitted.
    virtual Recorded record(const Admission &admission) = 0;
};

// The admissions file. Created on first use (WAL journal, synchronous writes); an existing file
// must be one this class created.
class AdmissionStore : public AdmissionLedger
{
public:
    enum class Access { ReadWrite, ReadOnly };

    // Throws StoreError: not SQLite, another program's database, read-only (for ReadWrite), or
    // missing (for ReadOnly).
    AdmissionStore(const std::string &path, Access access = Access::ReadWrite);
    ~AdmissionStore();
    AdmissionStore(const AdmissionStore &) = delete;
    AdmissionStore &operator=(const AdmissionStore &) = delete;

    // Records `admission` in one transaction: true when it is recorded now; false when its ticket
    // was admitted before, and then `first` holds that earlier admission. Throws StoreError when
    // nothing could be recorded (disk full, the file locked by other gates for too long, …): the
    // ticket is then not admitted.
    bool admit(const Admission &admission, Admission &first);
    Recorded record(const Admission &admission) override;

    // The admissions of one gate day, in the order they were made.
    std::vector<Admission> admissionsOn(const std::string &day);

    const std::string &path() const { return m_path; }

    // How long a write waits for another gate's transaction before giving up.
    static constexpr int kBusyTimeoutMs = 10000;
    // What PRAGMA application_id holds in an admissions file ("GATE").
    static constexpr std::int32_t kApplicationId = 0x47415445;

private:
    [[noreturn]] void fail(const std::string &what) const;
    void prepare(sqlite::Statement &statement, const char *sql);
    void createOrCheckSchema();

    std::string m_path;
    sqlite3 *m_db = nullptr;
    sqlite::Statement m_insert;
    sqlite::Statement m_first;
};

// The tickets cancelled at the counter, read from the CSV of its day report: the three
// information lines, an empty line, then the header row with "Ticket No" and "Status" among its
// columns, then one row per ticket. Several reports may be added.
class RevokedTickets
{
public:
    // Throws std::runtime_error naming the file and, for a file that is not such a report, the
    // missing column.
    void addDayReport(const std::string &csvPath);
    bool contains(const std::string &ticketNo) const { return m_tickets.count(ticketNo) != 0; }
    std::size_t size() const { return m_tickets.size(); }

private:
    std::set<std::string, std::less<>> m_tickets;
};

// The records of a CSV text: fields separated by commas, quoted fields with doubled quotes, line
// ends CRLF or LF (also inside quoted fields). A text cell that the counter wrote with a leading
// apostrophe (because it starts with = + - or @) is given back without it.
std::vector<std::vector<std::string>> csvRecords(std::string_view text);

// Local time now: the day (yyyy-MM-dd) and the timestamp (yyyy-MM-dd HH:mm:ss.zzz).
struct GateTime
{
    std::string day;
    std::string timestamp;
};
GateTime localNow();

// Whether `text` is yyyy-MM-dd naming a day of the calendar.
bool isGateDay(std::string_view text);
// Whether `name` (UTF-8) will do as a gate's name: 1 to 64 bytes, no control characters.
bool isGateName(std::string_view name);

// What the gate answers for one QR text.
struct GateAnswer
{
    enum class Outcome {
        Admitted,
        Refused, // not genuine (see check.fault)
        Cancelled, // cancelled at the counter
        OtherMonument, // genuine, but for a monument this gate does not guard
        OtherDay, // valid on another day
        AlreadyAdmitted,
        NotRecorded, // genuine and due, but the admissions file refused the write
    };
    Outcome outcome = Outcome::Refused;
    TicketCheck check;
    Admission admission; // Admitted: this one; AlreadyAdmitted: the first one
    std::string reason; // NotRecorded: what the file said
    std::string line; // the verifier's line: "valid: …" or "invalid: …"
    bool offline = false; // decided by the gate's journal alone

    bool admitted() const { return outcome == Outcome::Admitted; }
};

// The gate's rules for one QR text: genuine (as the ticket check says), of a monument the gate
// guards (when it is given some), not cancelled, valid on the gate's day, never admitted (when a
// store is given). `now` is the admission time recorded
// (yyyy-MM-dd HH:mm:ss.zzz); the gate's day is `day`, or when that is empty the day of `now`.
class GateCheckin
{
public:
    // `store` and `revoked` may be null: no check-in, no revocation. They must outlive this.
    GateCheckin(TicketKeys keys, AdmissionLedger *store, const RevokedTickets *revoked,
                std::string gateName, std::string day);

    // The monuments this gate admits to; empty (the default): every monument.
    void setMonuments(std::set<std::int64_t> monuments) { m_monuments = std::move(monuments); }
    const std::set<std::int64_t> &monuments() const { return m_monuments; }

    GateAnswer answer(std::string_view qrText, const std::string &now) const;
    // An answer for a text longer than any ticket, of which only the length is known.
    static GateAnswer tooLong(std::size_t length);

    const std::string &day() const { return m_day; }

private:
    TicketKeys m_keys;
    AdmissionLedger *m_store;
    std::set<std::int64_t> m_monuments;
    const RevokedTickets *m_revoked;
    std::string m_gate;
    std::string m_day;
};

// The report of one day's admissions: CSV (header "Ticket No,Monument,Visitor Type,Admitted
// at,Gate", CRLF line ends) and the counts per monument and category, one line each plus the
// total.
std::string admissionsCsv(const std::vector<Admission> &admissions);
std::string admissionCounts(const std::vector<Admission> &admissions);

} // namespace gate
