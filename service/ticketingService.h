#pragma once

// The reference ticketing service: the peer of the counter in the demo and in every integration
// test. This class holds the whole protocol (envelope checks, sign-in, password reset, master
// data, order upload) so it can be tested without a network; main.cpp puts it behind HTTPS.

#include "orderStore.h"
#include "wire/wireJson.h"

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

struct ServiceKeys
{
    std::string checksumKey; // 16 ASCII, shared with the counter
    std::string aesKey; // 32 ASCII
    std::string aesIv; // 16 ASCII
};

// A test fault for one endpoint. Kinds: "http-error:<status>" (error envelope with that status),
// "failure" (HTTP 200, status "FAILURE"), "numeric-code" (HTTP 401, error envelope whose "code"
// is a number), "plain-text" (HTTP 200, a text/plain body), "delay:<ms>" (answer normally after
// the delay), "trickle:<ms>" (answer normally, one byte of the body every <ms>), "drop" (close the
// connection without a complete answer), "status:<text>" (answer normally with this "status" text),
// "raw:<text>" (HTTP 200 with exactly this body), "raw-error:<text>" (HTTP 500 with exactly this
// body), "huge" (HTTP
// 200 with a JSON body of 9 MiB).
// A kind may start with "late-": the request is first carried out as usual (an upload is stored),
// then the fault replaces the answer, as when a reply is lost on its way back. A fault may end in
// "@N": only the Nth request to the endpoint from then on meets it, once; the others are answered
// as usual.
struct Fault
{
    std::string kind;
    std::string arg;
    bool late = false;
    int nth = 0; // 0: every request
    static std::optional<Fault> parse(const std::string &text);
};

struct Reply
{
    int status = 200;
    std::string body;
    std::string contentType = "application/json";
    bool drop = false;
    // The request as the log shows it (requestForLog), made from the body parsed for the answer.
    std::string logText = {};
};

class TicketingService
{
public:
    struct Options
    {
        ServiceKeys keys;
        std::string jwtSecret; // HMAC key of the issued tokens
        std::int64_t tokenLifetimeSecs = 8 * 3600;
        std::string
            dataPath; // accounts, monuments and fees (JSON); changed under dataPath + ".lock"
        std::string ordersPath; // uploaded orders (SQLite)
        std::function<std::int64_t()> nowMillis; // default: the system clock
        bool cheapDigests = false; // new password digests at minimum cost (tests)
        // At most this many user names are remembered with failed password checks (see
        // maxTrackedNames).
        std::size_t maxTrackedNames = 100000;
    };

    // Password time stamps further than this from now are refused.
    static constexpr std::int64_t maxPasswordAgeMillis = 10 * 60 * 1000;
    // Failed password checks in a row (sign-in or password reset) that lock a user name, and for
    // how long; as the counter's own lock-out. Unknown names are counted the same way, so a
    // lock-out does not tell which accounts exist.
    static constexpr int maxFailedPasswordChecks = 5;
    static constexpr std::int64_t lockoutMillis = 5 * 60 * 1000;
    // The refusal of a locked user name (HTTP 429).
    static constexpr const char *lockedMessage = "Account locked. Please try after 5 minutes.";
    // Failures in a row count for this long after the last one; a count or a lock-out that has
    // run out is forgotten. While the table of names with a count is full (Options::
    // maxTrackedNames), a name not in it is not checked at all (HTTP 429, tooManyMessage): no name
    // with a count is ever dropped to make room, so a flood of names buys no extra guesses.
    static constexpr std::int64_t failureWindowMillis = lockoutMillis;
    static constexpr const char *tooManyMessage
        = "Too many sign-in attempts. Please try again later.";
    // User names longer than this are refused (HTTP 400) before anything counts them.
    static constexpr std::size_t maxUserNameBytes = 64;
    // A master-data request names at most this many monuments (duplicates included).
    static constexpr std::size_t maxMasterDataEntries = 500;
    // The reply of a master-data request is refused past this size (HTTP 413).
    static constexpr std::size_t maxMasterDataReplyBytes = 4 * 1024 * 1024;
    // Bodies nested deeper than this are refused before anything walks them.
    static constexpr int maxDepth = wire::maxDepth;
    // The values (containers, keys and scalars alike) a body may hold, by endpoint: a request to
    // auth/* holds a few dozen, a master-data request of 500 monuments 2,500, an upload of 100
    // orders of 40 visitors each about 25,000. A body past it is refused (HTTP 400) as it is read,
    // before any of it is built.
    static std::size_t maxBodyValues(const std::string &endpoint);

    explicit TicketingService(Options options);

    // `endpoint` is relative to ".../zoroffline/v1/api/", e.g. "auth/login". Never throws.
    // Meets the endpoint's fault as `takeFault` hands it out (a delay is the caller's to wait).
    Reply handle(const std::string &endpoint, const std::string &body,
                 const std::string &authorization);
    // The same with the fault this request meets, as `takeFault` returned it.
    Reply handle(const std::string &endpoint, const std::string &body,
                 const std::string &authorization, const std::optional<Fault> &fault);

    void setFault(const std::string &endpoint, std::optional<Fault> fault);
    // The fault the next request to `endpoint` meets, counting it against an "@N" fault.
    std::optional<Fault> takeFault(const std::string &endpoint);

    // Sets (or creates) an account's password in the data file, as one change of that file (see
    // changeData): a service running on the same file takes it at its next password or token check.
    void setPassword(const std::string &userName, const std::string &password);

    std::int64_t storedOrderCount() const { return m_orders->count(); }
    // User names remembered with failed password checks.
    std::size_t trackedNameCount() const;

    // Password checks, as the test control reports them: made (the digest verified), of them for
    // a name without an account, and under way now.
    struct PasswordChecks
    {
        int made = 0;
        int unknownNames = 0;
        int underWay = 0;
    };
    PasswordChecks passwordChecks() const;
    // Test control: while held, each password check that begins waits (under way) until released.
    void holdPasswordChecks(bool hold);
    // The cost parameters ("$argon2id$v=19$m=...,t=...,p=...") of an account's digest, or of the
    // digest unknown names are checked against (`userName` empty); "" when there is none.
    std::string digestParameters(const std::string &userName) const;

    // "Bearer <jwt>" issued by this service, unexpired, with a valid signature, not limited to a
    // password change (the token of a first sign-in), of an account that still exists and issued
    // under its present password (a password change ends every token issued before): its user
    // name.
    std::optional<std::string> bearerUser(const std::string &authorization) const;

    // The error envelope of a refusal.
    std::string errorEnvelope(int status, const std::string &message) const;

private:
    Reply route(const std::string &endpoint, const wire::Json &envelope,
                const std::string &authorization);
    Reply login(const wire::Json &data);
    Reply resetPassword(const wire::Json &data);
    Reply masterData(const wire::Json &data, const std::string &user);
    Reply ticketData(const wire::Json &data, const std::string &user);

    Reply success(const std::string &message, wire::Json data) const;
    std::string issueToken(const std::string &userName, std::int64_t generation,
                           bool passwordChangeOnly) const;
    // The account (a copy) whose password this is; refuses a locked name, a wrong password and an
    // unknown name alike, and counts the failure. The slow digest check runs outside the lock.
    wire::Json checkPassword(const std::string &userName, const std::string &password);
    std::string makeDigest(const std::string &password) const;
    std::string openPassword(const std::string &envelope) const;
    std::string decryptUserName(const std::string &base64) const;
    wire::Json *findAccount(const std::string &userName);
    const wire::Json *findAccount(const std::string &userName) const;
    // Reads the data file again if it is another file or was written since it was last read (by
    // `--set-password` in another process, by an administrator), so every password and token check
    // sees the accounts as they are now. A file that cannot be read as data leaves the copy as it
    // was (and is tried again next time). Called with m_mutex held.
    void refreshData() const;
    // One change of the data file: under an exclusive lock of dataPath + ".lock" (shared with
    // every other process of this service on that file) the file is read afresh, `change` edits
    // it, and it is written whole (aside and renamed) unless `change` threw. Never writes an older
    // copy over a newer file.
    void changeData(const std::function<void(wire::Json &)> &change);
    std::int64_t now() const { return m_options.nowMillis(); }

    Options m_options;
    mutable wire::Json m_data;
    struct FileStamp
    {
        std::uint64_t device = 0, inode = 0, size = 0;
        std::int64_t modifiedNs = 0, changedNs = 0;
        bool operator==(const FileStamp &) const = default;
    };
    mutable FileStamp m_dataStamp; // of the file m_data was read from
    std::unique_ptr<OrderStore> m_orders;
    std::map<std::string, Fault> m_faults;
    std::map<std::string, int> m_requestsSinceFault; // per endpoint, for "@N" faults
    struct Failures
    {
        int count = 0; // password checks begun and not passed, in a row
        std::int64_t lockedUntilMillis = 0;
        std::int64_t lastMillis = 0;
    };
    std::map<std::string, Failures> m_failures; // by user name, known or not
    std::int64_t m_lastSweepMillis = -1; // when m_failures was last rid of run-out entries
    std::string m_unknownUserDigest; // checked for unknown names, so they cost as much
    // m_mutex guards the data, the faults and the failures; it is never held during a digest
    // check. m_ordersMutex keeps one upload's transaction whole.
    mutable std::mutex m_mutex;
    std::mutex m_ordersMutex;
    // The counts of password checks and the test control's hold, apart from m_mutex (which a
    // check must never hold).
    mutable std::mutex m_checksMutex;
    std::condition_variable m_checksReleased;
    PasswordChecks m_checks;
    bool m_holdChecks = false;
};

// Reads JSON text once, building nothing, and tells why it is refused: nested deeper than
// `maxDepth`, or holding more than `maxValues` values (containers, keys and scalars each count
// one); empty if neither. Whether the text is JSON at all is the parser's to say.
std::string jsonShapeRefusal(std::string_view text, int maxDepth, std::size_t maxValues);

// Masks password and token values at any depth, for the request log. Only for values no deeper
// than TicketingService::maxDepth.
wire::Json maskForLog(const wire::Json &value);
// The masked one-line form of a request body for the log, bounded in length; a body past the
// depth or the values of any endpoint is not parsed for it.
std::string requestForLog(const std::string &body);
// The same of a body parsed already.
std::string parsedRequestForLog(const wire::Json &parsed);
