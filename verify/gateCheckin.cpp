/*
 * Decides at a monument's gate whether a scanned ticket is admitted, and keeps a record of
 * admissions in an SQLite file. The checks in `GateCheckin::answer` run from the ticket's own
 * contents through monument, cancellation and day, and only a ticket that passes them reaches the
 * ledger, whose unique ticket number lets a ticket in once. Cancellations come from the counter's
 * exported day report, read by the CSV parser here. The recorded admissions can be read back by
 * day and written out as CSV or as counts. Times are fixed-width text, so text order is time
 * order.
 */
#include "gateCheckin.h"

#include <chrono>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <map>
#include <sqlite3.h>
#include <sstream>
#include <thread>
#include <utility>

namespace gate {

// ---- the admissions file ----------------------------------------------------------------------

namespace {

    // `UNIQUE` on the ticket number is what makes a second admission impossible, whichever gate
    // tries it. The index has the day first and the time second, matching the filter and sort of
    // `admissionsOn`. There is no `IF NOT EXISTS`: this runs only on a file found to hold no
    // objects.
    constexpr const char *kSchema
        = "CREATE TABLE admissions ("
          " ticket_no TEXT NOT NULL UNIQUE,"
          " monument_code INTEGER NOT NULL,"
          " visitor_type TEXT NOT NULL,"
          " gate_day TEXT NOT NULL,"
          " admitted_at TEXT NOT NULL,"
          " gate TEXT NOT NULL);"
          "CREATE INDEX admissions_by_day ON admissions (gate_day, admitted_at);";

} // namespace

// Opens the file, checks or creates its tables, then prepares the statements, which need the table
// to exist. The connection has no mutex of its own, so two threads must not use one store at the
// same time.
AdmissionStore::AdmissionStore(const std::string &path, Access access)
    : m_path(path)
{
    // Reading only never creates a file: a missing one is an error there, while a writing gate
    // starts a new one.
    const int flags = access == Access::ReadOnly ? SQLITE_OPEN_READONLY
                                                 : SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE;
    if (sqlite3_open_v2(path.c_str(), &m_db, flags | SQLITE_OPEN_NOMUTEX, nullptr) != SQLITE_OK) {
        // A failed open usually still leaves a handle that holds the message, so the message is
        // copied before the handle is closed. The handle is null only when SQLite could not
        // allocate it.
        const std::string why = m_db ? sqlite3_errmsg(m_db) : "out of memory";
        sqlite3_close(m_db);
        m_db = nullptr;
        throw StoreError("admissions file " + printable(path) + ": cannot open it (" + why + ")");
    }
    // From here result codes may carry detail above the low byte, so a comparison with a primary
    // code must mask it, as the WAL loop does.
    sqlite3_extended_result_codes(m_db, 1);
    sqlite3_busy_timeout(m_db, kBusyTimeoutMs);
    try {
        // SQLite may fall back to a read-only connection when the file cannot be opened for
        // writing, so a successful open does not prove that admissions can be stored.
        if (access == Access::ReadWrite && sqlite3_db_readonly(m_db, "main") == 1)
            throw StoreError("admissions file " + printable(path)
                             + ": cannot write to it (read-only)");
        createOrCheckSchema();
        if (access == Access::ReadWrite) {
            // With `DO NOTHING` a duplicate ticket is no error: the step still ends in
            // `SQLITE_DONE`, and `admit` tells the cases apart by the number of changed rows.
            prepare(m_insert,
                    "INSERT INTO admissions (ticket_no, monument_code, visitor_type, gate_day,"
                    " admitted_at, gate) VALUES (?, ?, ?, ?, ?, ?)"
                    " ON CONFLICT (ticket_no) DO NOTHING");
            prepare(m_first,
                    "SELECT monument_code, visitor_type, gate_day, admitted_at, gate"
                    " FROM admissions WHERE ticket_no = ?");
        }
    } catch (...) {
        // The destructor does not run for a constructor that throws, so the statements and the
        // connection are released here, in the same order as there.
        m_insert.finalize();
        m_first.finalize();
        sqlite3_close(m_db);
        m_db = nullptr;
        throw;
    }
}

AdmissionStore::~AdmissionStore()
{
    // The statements go before their connection closes.
    m_insert.finalize();
    m_first.finalize();
    sqlite3_close(m_db);
}

// Throws with SQLite's latest message for this connection. Call it straight after the failing
// call: another call in between, such as a `ROLLBACK`, can replace the message, which is why those
// paths copy it first.
void AdmissionStore::fail(const std::string &what) const
{
    throw StoreError("admissions file " + printable(m_path) + ": " + what + " ("
                     + sqlite3_errmsg(m_db) + ")");
}

void AdmissionStore::prepare(sqlite::Statement &statement, const char *sql)
{
    if (!statement.prepare(m_db, sql, true))
        fail("cannot read it");
}

// Sorts the file into three cases: an admissions file, an empty database to be set up, or
// something else, which is refused. Throwing from here is enough to clean up, because the
// constructor catches it and closes the connection, which also ends an open transaction.
void AdmissionStore::createOrCheckSchema()
{
    // Read first, write nothing: a file that is not SQLite, or another program's database, is
    // refused before anything in it could change.
    const auto readState
        = [this](std::int64_t &applicationId, std::int64_t &objects, bool &hasTable) {
              // Opening does not read the file's contents; this query does, so a file in another
              // format fails here. A single statement also takes all three values from the same
              // state of the file.
              sqlite::Statement s;
              if (!s.prepare(m_db,
                             "SELECT (SELECT application_id FROM pragma_application_id),"
                             " (SELECT count(*) FROM sqlite_schema),"
                             " (SELECT count(*) FROM sqlite_schema"
                             "  WHERE type = 'table' AND name = 'admissions')")
                  || s.step() != SQLITE_ROW)
                  fail("not an SQLite database, or damaged");
              applicationId = s.int64(0);
              objects = s.int64(1);
              hasTable = s.int64(2) == 1;
          };
    std::int64_t applicationId = 0, objects = 0;
    bool hasTable = false;
    readState(applicationId, objects, hasTable);
    // Both the application id and the table are required. The captures are by reference, so after
    // the second `readState` this judges the fresh values.
    const auto ours = [&] { return applicationId == kApplicationId && hasTable; };
    if (objects != 0 && !ours())
        throw StoreError("admissions file " + printable(m_path)
                         + ": an SQLite database of another program, not a gate's admissions file");
    // A read-only connection is done once the file is recognised, since everything below writes or
    // prepares for writing. An empty database has no table to query, so it gets its own message.
    if (sqlite3_db_readonly(m_db, "main") == 1) {
        if (objects == 0)
            throw StoreError("admissions file " + printable(m_path)
                             + ": no admissions recorded in it yet");
        return;
    }

    // WAL lets the gates read while one writes; FULL makes every admission durable once
    // answered. Both are set before the first table exists.
    // The switch needs the file to itself, and SQLite does not wait for a lock on it while this
    // connection holds a read lock: a gate starting beside another retries within the same
    // time-out as any other write.
    const auto giveUp
        = std::chrono::steady_clock::now() + std::chrono::milliseconds(kBusyTimeoutMs);
    for (;;) {
        const int rc = sqlite3_exec(m_db, "PRAGMA journal_mode = WAL", nullptr, nullptr, nullptr);
        if (rc == SQLITE_OK)
            break;
        // The low byte is the primary code: `SQLITE_BUSY_SNAPSHOT` is 517, and 517 & 0xff is 5,
        // which is `SQLITE_BUSY`. Other errors would not pass with waiting, so they end the loop
        // at once.
        if ((rc & 0xff) != SQLITE_BUSY || std::chrono::steady_clock::now() > giveUp)
            fail("cannot switch it to WAL");
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // WAL mode is stored in the file, but this setting belongs to the connection, so it must be
    // made on every writable open, before the early return for an existing file.
    if (sqlite3_exec(m_db, "PRAGMA synchronous = FULL", nullptr, nullptr, nullptr) != SQLITE_OK)
        fail("cannot set synchronous writes");
    if (ours())
        return;

    // A new file: two gates starting together both get here; the write lock lets one create.
    if (sqlite3_exec(m_db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) != SQLITE_OK)
        fail("cannot create its tables");
    // Read again under the write lock, because another gate may have created the tables since the
    // first look. In that case the values are now ours, nothing is created, and the commit below
    // ends an empty transaction.
    readState(applicationId, objects, hasTable);
    if (objects == 0) {
        // The application id is written in the same transaction as the tables, so no other
        // connection sees the tables without the mark and takes the file for another program's.
        const std::string sql = std::string(kSchema)
            + "PRAGMA application_id = " + std::to_string(kApplicationId) + ";";
        if (sqlite3_exec(m_db, sql.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK) {
            const std::string why = sqlite3_errmsg(m_db);
            sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
            throw StoreError("admissions file " + printable(m_path) + ": cannot create its tables ("
                             + why + ")");
        }
    } else if (!ours()) {
        sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
        throw StoreError("admissions file " + printable(m_path)
                         + ": an SQLite database of another program, not a gate's admissions file");
    }
    if (sqlite3_exec(m_db, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK) {
        const std::string why = sqlite3_errmsg(m_db);
        sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
        throw StoreError("admissions file " + printable(m_path) + ": cannot create its tables ("
                         + why + ")");
    }
}

// Returns true when this call recorded the ticket, leaving `first` untouched. Returns false when
// the ticket was recorded before, with `first` filled from that row. Inserting first and looking
// afterwards leaves no gap in which two gates could both find the ticket unused.
bool AdmissionStore::admit(const Admission &admission, Admission &first)
{
    // The insert is prepared only for a writable store, so an empty statement means read-only
    // access.
    if (!m_insert)
        throw StoreError("admissions file " + printable(m_path) + ": opened for reading only");
    // One statement in autocommit: its own transaction. The unique key decides between gates.
    m_insert.reset();
    m_insert.bindText(1, admission.ticketNo);
    m_insert.bindInt64(2, admission.monumentCode);
    m_insert.bindText(3, admission.visitorType);
    m_insert.bindText(4, admission.day);
    m_insert.bindText(5, admission.admittedAt);
    m_insert.bindText(6, admission.gate);
    const int rc = m_insert.step();
    // Reset before the result is judged, so the statement is ready for the next ticket on the
    // failure path too.
    m_insert.reset();
    if (rc != SQLITE_DONE)
        fail("the admission was not recorded");
    // One changed row means the insert took place; zero means the conflict clause skipped it.
    if (sqlite3_changes(m_db) == 1)
        return true;

    // The ticket is already in the file (rows are never removed, so it stays there).
    m_first.reset();
    m_first.bindText(1, admission.ticketNo);
    const int found = m_first.step();
    if (found != SQLITE_ROW) {
        m_first.reset();
        fail("cannot read the earlier admission");
    }
    // Columns count from 0 in the order of the constructor's `SELECT`, while bound parameters
    // count from 1. They must be read before the reset, which ends the row.
    first.ticketNo = admission.ticketNo;
    first.monumentCode = m_first.int64(0);
    first.visitorType = m_first.text(1);
    first.day = m_first.text(2);
    first.admittedAt = m_first.text(3);
    first.gate = m_first.text(4);
    m_first.reset();
    return false;
}

// Wraps `admit` for the ledger interface. `first` is meaningful only when `admitted` is false, and
// the offline mark is not set here.
AdmissionLedger::Recorded AdmissionStore::record(const Admission &admission)
{
    Recorded recorded;
    recorded.admitted = admit(admission, recorded.first);
    return recorded;
}

// Lists one day's admissions by time, then by ticket number where the times are equal, so the
// order is stable. The statement is prepared on each call, which lets this work on a read-only
// store too.
std::vector<Admission> AdmissionStore::admissionsOn(const std::string &day)
{
    sqlite::Statement s;
    if (!s.prepare(m_db,
                   "SELECT ticket_no, monument_code, visitor_type, gate_day, admitted_at,"
                   " gate FROM admissions WHERE gate_day = ?"
                   " ORDER BY admitted_at, ticket_no"))
        fail("cannot read it");
    s.bindText(1, day);
    std::vector<Admission> list;
    int rc;
    while ((rc = s.step()) == SQLITE_ROW)
        list.push_back(
            { s.text(0), s.int64(1), s.text(2), s.text(3), s.text(4), s.text(5), {}, false });
    // The loop also ends on an error, so anything but `SQLITE_DONE` throws rather than passing off
    // a partial list as the whole day.
    if (rc != SQLITE_DONE)
        fail("cannot read it");
    return list;
}

// ---- the counter's day report -----------------------------------------------------------------

std::vector<std::vector<std::string>> csvRecords(std::string_view text)
{
    // A UTF-8 byte order mark would otherwise become part of the first field.
    if (text.starts_with("\xEF\xBB\xBF"))
        text.remove_prefix(3);
    std::vector<std::vector<std::string>> records;
    std::vector<std::string> record;
    std::string field;
    // `quoted` means the parser is inside quotes. `wasQuoted` means this field has already had its
    // quoted part, so a later quote is plain text. `fieldStarted` marks a field that exists though
    // it may be empty, which separates a line holding only "" from an empty line.
    bool quoted = false, wasQuoted = false, fieldStarted = false;
    const auto endField = [&] {
        // The counter's guard against spreadsheet formulas: '=…, '+…, '-…, '@…, and an apostrophe
        // before a leading tab or carriage return, stand for the text without the apostrophe.
        if (field.size() >= 2 && field[0] == '\''
            && (field[1] == '=' || field[1] == '+' || field[1] == '-' || field[1] == '@'
                || field[1] == '\t' || field[1] == '\r'))
            field.erase(0, 1);
        record.push_back(std::move(field));
        // A moved-from string has no specified content, so it is cleared before the next field is
        // collected.
        field.clear();
        wasQuoted = fieldStarted = false;
    };
    // An empty line becomes a record without fields, which `addDayReport` relies on to find the
    // header. A line "a," becomes two fields, "a" and an empty one, because the comma has already
    // started the second.
    const auto endRecord = [&] {
        if (fieldStarted || !record.empty())
            endField();
        records.push_back(std::move(record));
        record.clear();
    };
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (quoted) {
            if (c == '"') {
                // Inside quotes a doubled quote stands for one: "a""b" gives a"b. A single quote
                // closes the quoted part. Commas and line breaks before that belong to the field.
                if (i + 1 < text.size() && text[i + 1] == '"') {
                    field += '"';
                    ++i;
                } else {
                    quoted = false;
                }
            } else {
                field += c;
            }
        } else if (c == '"' && !wasQuoted && field.empty()) {
            quoted = wasQuoted = fieldStarted = true;
        } else if (c == ',') {
            endField();
            fieldStarted = true; // a field follows the comma, even an empty one
        } else if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
            // CRLF: the LF ends the record
        } else if (c == '\n') {
            endRecord();
        } else {
            field += c;
            fieldStarted = true;
        }
    }
    // Ends a last record that has no line break after it. Text that does end in one adds no extra
    // empty record.
    if (fieldStarted || !record.empty())
        endRecord();
    return records;
}

// Adds the cancelled tickets of one report to those already held, so several reports can be loaded
// in turn. Nothing is added if the file cannot be read or lacks a needed column.
void RevokedTickets::addDayReport(const std::string &csvPath)
{
    // The path is UTF-8 (on Windows too, where a narrow path would be the ANSI code page's).
    std::ifstream file(std::filesystem::path(std::u8string(csvPath.begin(), csvPath.end())),
                       std::ios::binary);
    if (!file)
        throw std::runtime_error("day report " + printable(csvPath) + ": cannot read it");
    std::ostringstream content;
    content << file.rdbuf();
    if (file.bad())
        throw std::runtime_error("day report " + printable(csvPath) + ": cannot read it");
    const std::vector<std::vector<std::string>> records = csvRecords(content.str());

    // The header row follows the empty line after the information lines.
    size_t header = 0;
    while (header < records.size() && !records[header].empty())
        ++header;
    ++header;
    // Columns are found by their exact name, so their order in the export does not matter.
    const auto column = [&](const char *name) -> size_t {
        if (header < records.size())
            for (size_t i = 0; i < records[header].size(); ++i)
                if (records[header][i] == name)
                    return i;
        throw std::runtime_error("day report " + printable(csvPath)
                                 + ": not a day report exported by the counter (no \"" + name
                                 + "\" column in the row after the empty line)");
    };
    const size_t ticketColumn = column("Ticket No");
    const size_t statusColumn = column("Status");
    for (size_t r = header + 1; r < records.size(); ++r) {
        const std::vector<std::string> &row = records[r];
        // A row too short to hold both columns is skipped, which also keeps both index accesses in
        // range. The status must match exactly, including its case.
        if (row.size() > std::max(ticketColumn, statusColumn) && row[statusColumn] == "CANCELLED"
            && !row[ticketColumn].empty())
            m_tickets.insert(row[ticketColumn]);
    }
}

// ---- days and times ---------------------------------------------------------------------------

GateTime localNow()
{
    // Seconds and milliseconds both come from this single reading, so they belong to the same
    // moment.
    const auto now = std::chrono::system_clock::now();
    const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
    const auto millis
        = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count()
        % 1000;
    std::tm local {};
    localtime_r(&seconds, &local);
    char day[16], stamp[40];
    std::strftime(day, sizeof day, "%Y-%m-%d", &local);
    // Gives a stamp such as "2025-03-07 09:05:02.042". The zero padding keeps text order equal to
    // time order, and the first ten characters are the day, which `GateCheckin::answer` cuts out
    // again.
    std::snprintf(stamp, sizeof stamp, "%s %02d:%02d:%02d.%03d", day, local.tm_hour, local.tm_min,
                  local.tm_sec, int(millis));
    return { day, stamp };
}

// Accepts 1 to 64 bytes without control characters. The limit counts bytes, so a letter that takes
// two bytes in UTF-8 counts twice.
bool isGateName(std::string_view name)
{
    if (name.empty() || name.size() > 64)
        return false;
    for (const char c : name)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f)
            return false;
    return true;
}

// Checks the yyyy-MM-dd shape, then turns the text round for the ticket date check: "2025-02-30"
// is passed on as "30/02/2025". The length test comes first because the indexing and cutting below
// depend on it.
bool isGateDay(std::string_view text)
{
    if (text.size() != 10 || text[4] != '-' || text[7] != '-')
        return false;
    const std::string asTicketDate = std::string(text.substr(8, 2)) + '/'
        + std::string(text.substr(5, 2)) + '/' + std::string(text.substr(0, 4));
    return isCalendarDate(asTicketDate);
}

namespace {

    // dd/MM/yyyy as yyyy-MM-dd.
    std::string gateDayOf(const std::string &validityDate)
    {
        // "07/03/2025" becomes "2025-03-07". The text must have the full ten characters, so
        // `answer` calls this only after the ticket has passed its check.
        return validityDate.substr(6, 4) + '-' + validityDate.substr(3, 2) + '-'
            + validityDate.substr(0, 2);
    }

    // yyyy-MM-dd as dd/MM/yyyy.
    std::string ticketDateOf(const std::string &day)
    {
        return day.substr(8, 2) + '/' + day.substr(5, 2) + '/' + day.substr(0, 4);
    }

    std::string ticketText(const TicketCheck &check)
    {
        return "ticket " + printable(check.ticketNo) + ", monument "
            + std::to_string(check.monumentCode) + ", " + check.visitorType + ", valid on "
            + check.validityDate;
    }

} // namespace

// ---- the gate's rules -------------------------------------------------------------------------

GateCheckin::GateCheckin(TicketKeys keys, AdmissionLedger *store, const RevokedTickets *revoked,
                         std::string gateName, std::string day)
    : m_keys(std::move(keys))
    , m_store(store)
    , m_revoked(revoked)
    , m_gate(std::move(gateName))
    , m_day(std::move(day))
{
}

// Builds the refusal from the length alone, so the caller need not hand over the text itself. The
// line is made by the same `reportLine` as other ticket faults.
GateAnswer GateCheckin::tooLong(std::size_t length)
{
    GateAnswer answer;
    answer.check.fault = TicketFault::TooLong;
    answer.check.detail
        = std::to_string(length) + " characters, at most " + std::to_string(kMaxTicketTextLength);
    answer.line = reportLine(answer.check);
    return answer;
}

// Takes one scanned text and the current time in the form `localNow` produces. The first check
// that fails decides the answer. The ledger comes last because it writes: a ticket refused for
// another reason must not be used up.
GateAnswer GateCheckin::answer(std::string_view qrText, const std::string &now) const
{
    GateAnswer answer;
    answer.check = checkTicket(qrText, m_keys);
    const TicketCheck &check = answer.check;
    if (!check.valid()) {
        answer.line = reportLine(check);
        return answer;
    }
    // An empty set of monuments means the gate admits tickets for every monument.
    if (!m_monuments.empty() && m_monuments.count(check.monumentCode) == 0) {
        answer.outcome = GateAnswer::Outcome::OtherMonument;
        std::string guarded;
        for (const std::int64_t code : m_monuments)
            guarded += (guarded.empty() ? "" : ", ") + std::to_string(code);
        answer.line = "invalid: for another monument (ticket " + printable(check.ticketNo)
            + ", monument " + std::to_string(check.monumentCode) + "; this gate admits " + guarded
            + ")";
        return answer;
    }
    if (m_revoked && m_revoked->contains(check.ticketNo)) {
        answer.outcome = GateAnswer::Outcome::Cancelled;
        answer.line = "invalid: cancelled at the counter (" + ticketText(check) + ")";
        return answer;
    }
    // Without a ledger this only checks: the day is not compared and nothing is recorded, so the
    // same ticket gets the same answer again.
    if (!m_store) {
        answer.outcome = GateAnswer::Outcome::Admitted;
        answer.line = reportLine(check);
        return answer;
    }
    // Without a fixed day, the day of `now`: a gate left running past midnight moves on with it.
    const std::string day = m_day.empty() ? now.substr(0, 10) : m_day;
    if (gateDayOf(check.validityDate) != day) {
        answer.outcome = GateAnswer::Outcome::OtherDay;
        answer.line = "invalid: valid on another day (" + ticketText(check) + ", not on "
            + ticketDateOf(day) + ")";
        return answer;
    }
    // Filled in before the attempt, so an answer whose recording fails still shows which admission
    // was meant.
    answer.admission
        = { check.ticketNo, check.monumentCode, check.visitorType, day, now, m_gate, {}, false };
    try {
        // Recording and the test for an earlier use are one step, so of two gates scanning the
        // same ticket into one store only one gets `admitted`.
        const AdmissionLedger::Recorded recorded = m_store->record(answer.admission);
        answer.offline = recorded.offline;
        const std::string offline = recorded.offline ? ", offline" : "";
        if (recorded.admitted) {
            answer.admission.offline = recorded.offline;
            answer.outcome = GateAnswer::Outcome::Admitted;
            answer.line = reportLine(check) + ", admitted at " + now + offline;
        } else {
            const Admission &first = recorded.first;
            answer.outcome = GateAnswer::Outcome::AlreadyAdmitted;
            // The answer now carries the earlier admission, so its time and gate are those of the
            // first entry, not of this scan.
            answer.admission = first;
            answer.line = "invalid: already admitted (ticket " + printable(check.ticketNo) + " at "
                + printable(first.admittedAt) + " by gate " + printable(first.gate) + ")" + offline;
        }
    } catch (const StoreError &e) {
        // A ticket that cannot be recorded is refused, since otherwise it could be used again
        // unnoticed. Only `StoreError` is handled; other exceptions reach the caller.
        answer.outcome = GateAnswer::Outcome::NotRecorded;
        answer.reason = e.what();
        answer.line = "invalid: not admitted, the admission could not be recorded ("
            + ticketText(check) + "; " + e.what() + ")";
    }
    return answer;
}

// ---- the day's report -------------------------------------------------------------------------

namespace {

    // Writes one field so that `csvRecords` can read it back. For example =1+2,x becomes
    // "'=1+2,x": the comma calls for the quotes, and the apostrophe goes inside them, directly
    // before the text.
    void appendCsvField(std::string &out, const std::string &text)
    {
        const bool quote = text.find_first_of(",\"\r\n") != std::string::npos;
        if (quote)
            out += '"';
        // A text a spreadsheet would calculate, as the counter's exports guard it (a tab or a
        // carriage return is skipped before a formula is looked for).
        if (!text.empty()
            && (text[0] == '=' || text[0] == '+' || text[0] == '-' || text[0] == '@'
                || text[0] == '\t' || text[0] == '\r'))
            out += '\'';
        // Quotes are doubled as they are copied. A text containing one is itself in quotes,
        // because the search above looks for that character too.
        for (const char c : text) {
            out += c;
            if (c == '"')
                out += '"';
        }
        if (quote)
            out += '"';
    }

} // namespace

// Writes a header and one CRLF-ended row per admission, in the order given. An empty list gives
// just the header.
std::string admissionsCsv(const std::vector<Admission> &admissions)
{
    std::string out = "Ticket No,Monument,Visitor Type,Admitted at,Gate\r\n";
    for (const Admission &a : admissions) {
        appendCsvField(out, a.ticketNo);
        out += ',' + std::to_string(a.monumentCode) + ',';
        appendCsvField(out, a.visitorType);
        out += ',';
        appendCsvField(out, a.admittedAt);
        out += ',';
        appendCsvField(out, a.gate);
        out += "\r\n";
    }
    return out;
}

std::string admissionCounts(const std::vector<Admission> &admissions)
{
    // The ordered map sorts the lines by monument code and then by visitor type, whatever the
    // order of the list. A new key starts at zero, so the first admission makes it 1.
    std::map<std::pair<std::int64_t, std::string>, std::size_t> counts;
    for (const Admission &a : admissions)
        ++counts[{ a.monumentCode, a.visitorType }];
    std::string out;
    for (const auto &[key, count] : counts)
        out += "monument " + std::to_string(key.first) + ", " + printable(key.second) + ": "
            + std::to_string(count) + "\n";
    // Each admission falls under exactly one key, so the list's size equals the sum of the lines
    // above. An empty list gives "total: 0".
    out += "total: " + std::to_string(admissions.size()) + "\n";
    return out;
}

} // namespace gate
