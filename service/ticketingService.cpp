/*
 * Answers JSON requests for sign-in, password change, master data and the upload of sold orders.
 * handle applies an injected fault, checks token and body shape, and passes the parsed envelope to
 * route, which checks its fields and signature before one endpoint method runs. Accounts and
 * monuments live in a JSON file with a copy in memory, reread when the file's stamp changes and
 * guarded by m_mutex; orders go to an OrderStore under m_ordersMutex. A refusal is thrown as
 * Refusal and becomes an error reply in handle. Changes of the data file take the file lock first,
 * then m_mutex.
 */
#include "ticketingService.h"

#include "privateFile.h"
#include "wire/visitorCategories.h"
#include "wire/wireCrypto.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <openssl/crypto.h>
#include <sodium.h>
#include <sstream>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace {

using wire::Json;

// A refusal with its HTTP status and message.
struct Refusal
{
    // Serves twice: as the HTTP status of the reply and, written as text, as the code in its
    // envelope.
    int status;
    std::string message;
};

[[noreturn]] void refuse(int status, const std::string &message)
{
    // The thrown type does not derive from std::exception, so handlers for std::exception let it
    // pass and it reaches handle with its status intact.
    throw Refusal { status, message };
}

// Maps each endpoint to the type its envelope must name. handle refuses an endpoint missing here
// with 404, so the at() in route finds its key. An endpoint added here also needs a branch in
// route, whose last line hands whatever is left to ticketData.
const std::map<std::string, std::string> &endpointTypes()
{
    static const std::map<std::string, std::string> types = {
        { "auth/login", "login" },
        { "auth/resetPassword", "reset-password" },
        { "sync/masterdata", "master" },
        { "sync/ticketdata", "ticketdata" },
    };
    return types;
}

// Refuses a missing, an extra or a moved key alike, by comparing the whole list of keys. Callers
// rely on it before they use operator[] on a const object, which must not be asked for a key that
// is not there.
void requireKeysInOrder(const Json &object, const std::vector<std::string> &keys,
                        const std::string &what)
{
    if (!object.is_object())
        refuse(400, what + " is not an object");
    std::vector<std::string> actual;
    for (const auto &[key, value] : object.items())
        actual.push_back(key);
    if (actual != keys)
        refuse(400, what + " does not have the expected keys in the expected order");
}

// The result refers into the object itself and is good only as long as that object lives;
// ticketData holds its batchId this way for the whole request.
const std::string &requireString(const Json &object, const char *key, const std::string &what)
{
    const auto it = object.find(key);
    if (it == object.end() || !it->is_string())
        refuse(400, what + "." + key + " must be a string");
    return it->get_ref<const std::string &>();
}

// Base64 in the URL alphabet without padding, as the parts of a token are written. The single byte
// 0xff is "/w==" in plain Base64 and comes out as "_w".
std::string base64Url(const std::string &bytes)
{
    std::string text = wire::base64Encode(bytes);
    for (char &c : text) {
        if (c == '+')
            c = '-';
        else if (c == '/')
            c = '_';
    }
    while (!text.empty() && text.back() == '=')
        text.pop_back();
    return text;
}

std::string fromBase64Url(std::string text)
{
    for (char &c : text) {
        if (c == '-')
            c = '+';
        else if (c == '_')
            c = '/';
    }
    // Puts back the padding that base64Url dropped: a text of 6 characters gets two "=", one of 7
    // gets one.
    while (text.size() % 4 != 0)
        text += '=';
    return wire::base64Decode(text);
}

bool equalInConstantTime(const std::string &a, const std::string &b)
{
    // CRYPTO_memcmp takes equally long wherever the first difference lies, so the time does not
    // tell how much of a guessed signature was right. Only the length ends it early, and the
    // length of an HMAC in Base64 is no secret.
    return a.size() == b.size() && CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
}

Json readJsonFile(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw std::runtime_error("cannot read " + path);
    std::stringstream content;
    content << in.rdbuf();
    // With false as the last argument parse reports bad JSON as a discarded value and does not
    // throw, so the caller gets the message with the path below.
    Json data = Json::parse(content.str(), nullptr, false);
    if (data.is_discarded() || !data.is_object())
        throw std::runtime_error(path + " is not a JSON object");
    // Only the two arrays are checked, not what they hold; the account searches therefore still
    // test each entry with is_object.
    if (!data.contains("accounts") || !data["accounts"].is_array() || !data.contains("monuments")
        || !data["monuments"].is_array())
        throw std::runtime_error(path + " needs the arrays \"accounts\" and \"monuments\"");
    return data;
}

// An exclusive lock of the data file's lock file, held while it lives: every change of the data
// file, in this process or another, is made under it.
class DataLock
{
public:
    explicit DataLock(const std::string &dataPath)
    {
        // The lock sits on a file of its own because private_file::replace puts a new file under
        // the data file's name: a lock on the old file would no longer keep out a process that
        // opens the new one.
        const std::string path = dataPath + ".lock";
        // O_NOFOLLOW refuses a symbolic link under the lock file's name. O_CLOEXEC keeps the
        // descriptor out of a program started by exec, which would otherwise go on holding the
        // lock.
        m_fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (m_fd < 0)
            throw std::runtime_error("cannot open " + path + ": " + std::strerror(errno));
        while (::flock(m_fd, LOCK_EX) != 0) {
            // A signal may interrupt the wait, which then starts again. On a real error the
            // descriptor is closed here, since the destructor does not run for an object whose
            // constructor throws.
            if (errno != EINTR) {
                const std::string why = std::strerror(errno);
                ::close(m_fd);
                throw std::runtime_error("cannot lock " + path + ": " + why);
            }
        }
    }
    ~DataLock() { ::close(m_fd); } // the lock goes with the descriptor
    // A copy would close the same descriptor twice and drop the lock while the other object still
    // counted on it.
    DataLock(const DataLock &) = delete;
    DataLock &operator=(const DataLock &) = delete;

private:
    int m_fd = -1;
};

// Monuments and fees for a first start; accounts are added with --set-password.
Json sampleData()
{
    auto fee = [](std::string_view nationality, int code, int adult, int child) {
        Json f = Json::object();
        f["nationality"] = std::string(nationality);
        f["nationalityCode"] = code;
        f["adultAmount"] = adult;
        f["childAmount"] = child;
        f["additionalCharge"] = 0.0;
        f["ldaCharge"] = 0.0;
        f["museumCharge"] = 0.0;
        f["splCharge"] = 0.0;
        f["adaTollTaxCharge"] = 0.0;
        f["chargeMnmtName"] = "";
        f["chargeMnmtRate"] = 0;
        return f;
    };
    Json monument = Json::object();
    monument["code"] = 1204;
    monument["name"] = "Old Fort";
    monument["type"] = "Monument";
    // Every category at 40, foreign visitors at 550.
    monument["fees"] = Json::array();
    // One fee for each visitor category in the table, so the sample grows with it; the last
    // argument makes children free in all of them.
    for (const wire::VisitorCategory &category : wire::kVisitorCategories)
        monument["fees"].push_back(
            fee(category.name, category.code, category.code == 102 ? 550 : 40, 0));
    Json data = Json::object();
    // Empty but present, since readJsonFile refuses a file without this array.
    data["accounts"] = Json::array();
    data["monuments"] = Json::array({ monument });
    return data;
}

// A text from a request as the log shows it: printable ASCII only, bounded in length.
std::string forLog(const std::string &text)
{
    std::string out;
    for (const char c : text.substr(0, 80))
        out += c >= 0x20 && c < 0x7f ? c : '?';
    return text.size() > 80 ? out + "..." : out;
}

// The account's password generation: one more with every password change, carried by each token
// issued under that password.
std::int64_t passwordGeneration(const Json &account)
{
    // An account without the field, or with something other than a whole number in it, counts as
    // generation 0, so its first password change makes it 1.
    const auto it = account.find("passwordGeneration");
    return it != account.end() && it->is_number_integer() ? it->get<std::int64_t>() : 0;
}

// The account of that name in `data`, or nullptr.
Json *accountIn(Json &data, const std::string &userName)
{
    // Searches the caller's own copy, where findAccount searches m_data. The pointer leads into
    // the accounts array and is lost when that array grows.
    for (Json &account : data["accounts"])
        if (account.is_object() && account.value("userName", std::string()) == userName)
            return &account;
    return nullptr;
}

// The fault of the request this thread is handling (its "status:" kind changes the answer).
thread_local const std::optional<Fault> *t_currentFault = nullptr;

} // namespace

// Reads a fault written as an optional "late-", a kind, an optional ":" with an argument and an
// optional "@N". For "late-http-error:503@2" the end goes first, giving nth 2, then the prefix
// sets late, and the first colon splits the rest into kind "http-error" and argument "503". Later
// colons stay in the argument, so a raw body may hold them. Unknown kinds and bad arguments give
// nullopt.
std::optional<Fault> Fault::parse(const std::string &whole)
{
    std::string text = whole;
    int nth = 0;
    // A trailing "@N" counts requests (a raw body cannot itself end in "@" and digits).
    if (const auto at = text.rfind('@'); at != std::string::npos) {
        const std::string n = text.substr(at + 1);
        // Six digits at most keep stoi within range. Any other ending stays part of the text, so
        // "raw:a@b" keeps "a@b" as its argument, while "@0" is refused because requests are
        // counted from 1.
        if (!n.empty() && n.size() <= 6 && n.find_first_not_of("0123456789") == std::string::npos) {
            nth = std::stoi(n);
            if (nth < 1)
                return std::nullopt;
            text.resize(at);
        }
    }
    bool late = false;
    if (text.compare(0, 5, "late-") == 0) {
        late = true;
        text.erase(0, 5);
    }
    const auto colon = text.find(':');
    Fault f { text.substr(0, colon),
              colon == std::string::npos ? std::string() : text.substr(colon + 1), late, nth };
    if (f.kind == "failure" || f.kind == "numeric-code" || f.kind == "plain-text"
        || f.kind == "drop" || f.kind == "huge" || f.kind == "raw" || f.kind == "raw-error")
        return f;
    if (f.kind == "http-error" || f.kind == "delay" || f.kind == "trickle") {
        // The argument must be a whole number of up to six digits, so that the later stoi can
        // neither throw nor overflow.
        if (f.arg.empty() || f.arg.find_first_not_of("0123456789") != std::string::npos
            || f.arg.size() > 6)
            return std::nullopt;
        // "http-error:503" passes, "http-error:200" does not: a success status would not be an
        // error.
        if (f.kind == "http-error" && (std::stoi(f.arg) < 300 || std::stoi(f.arg) > 599))
            return std::nullopt;
        return f;
    }
    if (f.kind == "status" && !f.arg.empty())
        return f;
    return std::nullopt;
}

TicketingService::TicketingService(Options options)
    : m_options(std::move(options))
{
    // sodium_init returns 1 when the library was initialised before, so only a negative result is
    // a failure. makeDigest at the end of this constructor already needs the library.
    if (sodium_init() < 0)
        throw std::runtime_error("libsodium cannot be initialised");
    if (!m_options.nowMillis) {
        m_options.nowMillis = [] {
            return std::chrono::duration_cast<std::chrono::milliseconds>(
                       std::chrono::system_clock::now().time_since_epoch())
                .count();
        };
    }
    // A secret made here lives only as long as this object, so tokens outlast a restart only if
    // the options bring the secret.
    if (m_options.jwtSecret.empty())
        m_options.jwtSecret = wire::secureRandomBytes(32);
    {
        // Held over both the test and the writing, so of two processes starting together one
        // writes the sample data and the other finds it there.
        const DataLock lock(m_options.dataPath);
        private_file::narrow(m_options.dataPath + ".lock");
        if (!std::ifstream(m_options.dataPath).good())
            private_file::replace(m_options.dataPath, sampleData().dump(1));
        private_file::narrow(m_options.dataPath); // a file of an older version was 0644
    }
    // refreshData swallows a read error and then leaves the stamp empty. That is how the test
    // below sees that nothing was read, and the second read is made to throw the reason.
    m_dataStamp = FileStamp {};
    refreshData();
    if (m_dataStamp == FileStamp {})
        m_data = readJsonFile(m_options.dataPath); // throws why it cannot be read
    m_orders = std::make_unique<OrderStore>(m_options.ordersPath);
    // A digest of no one's password, at the cost of new digests: checked for unknown names.
    m_unknownUserDigest = makeDigest(wire::base64Encode(wire::secureRandomBytes(24)));
}

// Brings m_data up to date if the file has changed since it was last read. Once other threads can
// reach the service, callers hold m_mutex, because the copy is replaced here. Pointers from
// findAccount lead into that copy, so one obtained before this call must not be used after it.
void TicketingService::refreshData() const
{
    struct stat st
    {
    };
    // With the file gone, the copy in memory goes on serving.
    if (::stat(m_options.dataPath.c_str(), &st) != 0)
        return;
    // Device and inode are part of the stamp because a file renamed into place is a new inode,
    // even if its size and times agree with the old one. Seconds and nanoseconds are joined into
    // one number: 5 s and 7 ns give 5000000007.
    const FileStamp stamp { std::uint64_t(st.st_dev), std::uint64_t(st.st_ino),
                            std::uint64_t(st.st_size),
                            std::int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec,
                            std::int64_t(st.st_ctim.tv_sec) * 1000000000 + st.st_ctim.tv_nsec };
    if (stamp == m_dataStamp)
        return;
    try {
        m_data = readJsonFile(m_options.dataPath);
        // The stamp was taken before the read, so a file changed during the read shows another
        // stamp next time and is read again. Setting it only after success means a failed read is
        // tried again too.
        m_dataStamp = stamp;
    } catch (const std::exception &) {
        // Being written in place by hand, say: the copy in memory stands until it can be read.
    }
}

// Applies one change to the data file and to the copy in memory. It starts from the file and not
// from m_data, so a change just made by another process is kept. If the callback throws, as the
// one in resetPassword does with a Refusal, nothing is written and both locks are released. The
// callback runs with both held, so slow work such as makeDigest belongs before the call.
void TicketingService::changeData(const std::function<void(Json &)> &change)
{
    // The file lock first: another process may hold it for a moment, and meanwhile this
    // service's other requests go on.
    const DataLock fileLock(m_options.dataPath);
    std::lock_guard lock(m_mutex);
    Json data = readJsonFile(m_options.dataPath);
    change(data);
    // Written aside and renamed, so a crash never leaves half a file; 0600 from its first byte, as
    // it holds the password digests.
    private_file::replace(m_options.dataPath, data.dump(1));
    // Emptied so that refreshData reads the file just written, whatever its stamp.
    m_dataStamp = FileStamp {};
    refreshData();
}

void TicketingService::setFault(const std::string &endpoint, std::optional<Fault> fault)
{
    std::lock_guard lock(m_mutex);
    // The count starts afresh with each setting: "@3" set again after two requests waits for three
    // more.
    m_requestsSinceFault.erase(endpoint);
    if (fault)
        m_faults[endpoint] = *fault;
    else
        m_faults.erase(endpoint);
}

// Also counts the request when the fault has an "@N", so it is to be called once for each request.
std::optional<Fault> TicketingService::takeFault(const std::string &endpoint)
{
    std::lock_guard lock(m_mutex);
    const auto it = m_faults.find(endpoint);
    if (it == m_faults.end())
        return std::nullopt;
    const Fault fault = it->second;
    // Without "@N" the fault stays and meets each request until setFault removes it.
    if (fault.nth == 0)
        return fault;
    // For "@3" the count reaches 1 and 2 on the first two requests, which go on without a fault;
    // the third gets it.
    if (++m_requestsSinceFault[endpoint] < fault.nth)
        return std::nullopt;
    // Met once; the requests after it are answered as usual.
    m_faults.erase(it);
    m_requestsSinceFault.erase(endpoint);
    return fault;
}

std::string TicketingService::errorEnvelope(int status, const std::string &message) const
{
    Json e = Json::object();
    e["status"] = "FAILURE";
    e["code"] = std::to_string(status);
    e["message"] = message;
    // An error signs its message, as its data is an empty object; success signs the data instead.
    e["checksum"] = wire::base64Encode(wire::hmacSha256(message, m_options.keys.checksumKey));
    e["data"] = Json::object();
    return wire::jsonText(e);
}

Reply TicketingService::success(const std::string &message, Json data) const
{
    std::string status = "SUCCESS";
    // The pointer is null outside handle and the optional is empty when there is no fault, hence
    // both tests. Such a fault changes the status word alone; code, checksum and data stay those
    // of the real answer.
    if (t_currentFault && *t_currentFault && (*t_currentFault)->kind == "status")
        status = (*t_currentFault)->arg;
    Json r = Json::object();
    r["status"] = status;
    r["code"] = "200";
    r["message"] = message;
    // Made from the text of data before data is moved into the reply.
    r["checksum"]
        = wire::base64Encode(wire::hmacSha256(wire::jsonText(data), m_options.keys.checksumKey));
    r["data"] = std::move(data);
    return Reply { 200, wire::jsonText(r) };
}

Reply TicketingService::handle(const std::string &endpoint, const std::string &body,
                               const std::string &authorization)
{
    // The overload below leaves takeFault to its caller, which keeps one request from being
    // counted twice.
    const std::optional<Fault> fault = takeFault(endpoint);
    return handle(endpoint, body, authorization, fault);
}

Reply TicketingService::handle(const std::string &endpoint, const std::string &body,
                               const std::string &authorization, const std::optional<Fault> &fault)
{
    // No lock here: each endpoint takes the service's lock only around what it reads or
    // changes, so a slow password check never holds up the other requests.
    t_currentFault = &fault;
    // Clears the pointer on each way out, exceptions included: the fault belongs to the caller and
    // may be gone when this thread takes its next request.
    struct Reset
    {
        ~Reset() { t_currentFault = nullptr; }
    } reset;

    // Does the real work and turns a Refusal or a std::exception into a reply, so a late fault can
    // run it and simply drop the answer.
    auto carryOut = [&]() -> Reply {
        // A body refused before it is parsed is logged by its size only.
        // Built by appending: GCC 12's -Wrestrict misfires at -O3 on "literal" + std::string&&.
        std::string logText = "(";
        logText.append(std::to_string(body.size())).append(" bytes, not read)");
        try {
            if (!endpointTypes().count(endpoint))
                refuse(404, "Unknown endpoint");
            // A token is checked before the body is read: a stranger's upload is never parsed.
            if (endpoint.compare(0, 5, "sync/") == 0 && !bearerUser(authorization))
                refuse(401, "Unauthorized");
            // Depth and size first, in one pass that builds nothing; then parsed once, for the
            // answer and the log alike.
            if (const std::string why = jsonShapeRefusal(body, maxDepth, maxBodyValues(endpoint));
                !why.empty())
                refuse(400, "The request body is " + why);
            const Json envelope = Json::parse(body, nullptr, false);
            if (envelope.is_discarded())
                refuse(400, "The request body is not JSON");
            // Made before route runs, so a request that route refuses is logged with its masked
            // content and not only by its size.
            logText = parsedRequestForLog(envelope);
            Reply reply = route(endpoint, envelope, authorization);
            reply.logText = std::move(logText);
            return reply;
        } catch (const Refusal &r) {
            return Reply { r.status, errorEnvelope(r.status, r.message), "application/json", false,
                           logText };
        } catch (const std::exception &e) {
            // The detail goes to stderr only; the client is told no more than "Internal error".
            std::fprintf(stderr, "ticketing-service: internal error on %s: %s\n", endpoint.c_str(),
                         e.what());
            return Reply { 500, errorEnvelope(500, "Internal error"), "application/json", false,
                           logText };
        }
    };
    // These kinds need the real answer: "status" is worked in by success through t_currentFault,
    // and the other two leave the reply built here as it is.
    if (!fault || fault->kind == "delay" || fault->kind == "status" || fault->kind == "trickle")
        return carryOut();
    // With "late-drop" on sync/ticketdata the orders are stored although the client gets no proper
    // answer, so its second try finds them as AlreadyStored.
    if (fault->late)
        carryOut(); // the work is done; its answer is lost to the fault below

    const Fault &f = *fault;
    try {
        if (f.kind == "http-error")
            return Reply { std::stoi(f.arg), errorEnvelope(std::stoi(f.arg), "Injected failure") };
        // HTTP says 200 while the envelope says FAILURE with code "500". The checksum still holds,
        // since it covers the message and not the code.
        if (f.kind == "failure") {
            Json r = Json::parse(errorEnvelope(200, "Request could not be processed"));
            r["code"] = "500";
            return Reply { 200, wire::jsonText(r) };
        }
        // Here the code is the number 401, where other envelopes carry it as the text "401".
        if (f.kind == "numeric-code") {
            Json r = Json::parse(errorEnvelope(401, "Unauthorized"));
            r["code"] = 401;
            return Reply { 401, wire::jsonText(r) };
        }
        if (f.kind == "plain-text")
            return Reply { 200, "Service temporarily unavailable", "text/plain" };
        if (f.kind == "drop")
            return Reply { 200, std::string(), "application/json", true };
        if (f.kind == "raw")
            return Reply { 200, f.arg };
        if (f.kind == "raw-error")
            return Reply { 500, f.arg };
        // The padding alone is 9 MiB, which tries a client's limit on the size of an answer.
        if (f.kind == "huge")
            return Reply { 200,
                           "{\"status\":\"SUCCESS\",\"pad\":\"" + std::string(9 * 1024 * 1024, 'x')
                               + "\"}" };
    } catch (const std::exception &e) {
        std::fprintf(stderr, "ticketing-service: internal error on %s: %s\n", endpoint.c_str(),
                     e.what());
    }
    // Reached after an exception above, or for a kind that none of the branches knows.
    return Reply { 500, errorEnvelope(500, "Internal error") };
}

// Checks the envelope from the outside in and the signature last, so a malformed request gets a
// message naming the member at fault. Only then does an endpoint method see the data, whose own
// members it still has to check itself.
Reply TicketingService::route(const std::string &endpoint, const Json &envelope,
                              const std::string &authorization)
{
    requireKeysInOrder(envelope, { "data", "request", "type", "signReq" }, "envelope");
    if (envelope["type"] != endpointTypes().at(endpoint))
        refuse(400, "envelope.type does not match the endpoint");
    const Json &request = envelope["request"];
    requireKeysInOrder(request,
                       { "androidVersion", "version", "appId", "client", "deviceName",
                         "deviceOsName", "deviceIP", "latitude", "longitude", "deviceUniqueId" },
                       "request");
    // These are the members that are not texts: latitude and longitude may be whole numbers or
    // reals, androidVersion only a whole number.
    if (!request["androidVersion"].is_number_integer() || !request["latitude"].is_number()
        || !request["longitude"].is_number())
        refuse(400, "request has a member of the wrong type");
    for (const char *key : { "version", "appId", "client", "deviceName", "deviceOsName", "deviceIP",
                             "deviceUniqueId" })
        requireString(request, key, "request");
    const Json &data = envelope["data"];
    if (!data.is_object())
        refuse(400, "envelope.data is not an object");
    if (!envelope["signReq"].is_string())
        refuse(400, "envelope.signReq must be a string");
    // The signature covers request, a "|" and data, both written anew from the parsed values and
    // not taken from the raw body, so spacing in the body does not matter.
    const std::string expected = wire::base64Encode(wire::hmacSha256(
        wire::jsonText(request) + "|" + wire::jsonText(data), m_options.keys.checksumKey));
    if (!equalInConstantTime(expected, envelope["signReq"].get<std::string>()))
        refuse(400, "signReq does not match the request");

    if (endpoint == "auth/login")
        return login(data);
    if (endpoint == "auth/resetPassword")
        return resetPassword(data);
    // handle has tested the token already, before it parsed the body. It is read again here for
    // the user's name, and an account whose password changed in between is refused now.
    const std::optional<std::string> user = bearerUser(authorization);
    if (!user)
        refuse(401, "Unauthorized");
    if (endpoint == "sync/masterdata")
        return masterData(data, *user);
    return ticketData(data, *user);
}

std::string TicketingService::decryptUserName(const std::string &base64) const
{
    try {
        const std::string name = wire::aesCbcDecrypt(wire::base64Decode(base64),
                                                     m_options.keys.aesKey, m_options.keys.aesIv);
        // The name goes on into comparisons and into the JSON of the token, so bytes that are not
        // UTF-8 stop here. This Refusal is not a CryptoError and passes the handler below.
        if (!wire::isValidUtf8(name))
            refuse(400, "The user name cannot be read");
        return name;
    } catch (const wire::CryptoError &) {
        refuse(400, "The user name cannot be read");
    }
}

std::string TicketingService::openPassword(const std::string &envelope) const
{
    wire::OpenedPassword opened;
    try {
        opened = wire::openPasswordEnvelope(envelope, m_options.keys.aesKey);
    } catch (const wire::CryptoError &) {
        refuse(400, "The password cannot be read");
    }
    // The age is negative when the client's clock runs ahead, and the same distance is allowed
    // both ways. An envelope copied and sent again later is refused once it is older than the
    // limit.
    const std::int64_t age = now() - opened.millis;
    if (age > maxPasswordAgeMillis || age < -maxPasswordAgeMillis)
        refuse(400, "The password time stamp is out of range");
    return opened.password;
}

Json *TicketingService::findAccount(const std::string &userName)
{
    return const_cast<Json *>(std::as_const(*this).findAccount(userName));
}

// The pointer leads into m_data: callers hold m_mutex while they use it and fetch it again after
// refreshData.
const Json *TicketingService::findAccount(const std::string &userName) const
{
    for (const Json &account : m_data.at("accounts")) {
        if (account.is_object() && account.value("userName", std::string()) == userName)
            return &account;
    }
    return nullptr;
}

// Builds a token of three parts joined by dots: header, payload and an HMAC over the first two.
// The generation ties it to the current password. A token for a first sign-in carries a scope, and
// bearerUser turns away a token with any scope.
std::string TicketingService::issueToken(const std::string &userName, std::int64_t generation,
                                         bool passwordChangeOnly) const
{
    Json header = Json::object();
    header["alg"] = "HS256";
    header["typ"] = "JWT";
    Json payload = Json::object();
    payload["sub"] = userName;
    // Token times are whole seconds while now() counts milliseconds: 1700000000500 becomes
    // 1700000000.
    payload["iat"] = now() / 1000;
    payload["exp"] = now() / 1000 + m_options.tokenLifetimeSecs;
    payload["gen"] = generation;
    if (passwordChangeOnly)
        payload["scope"] = "reset-password";
    const std::string signingInput
        = base64Url(wire::jsonText(header)) + "." + base64Url(wire::jsonText(payload));
    return signingInput + "." + base64Url(wire::hmacSha256(signingInput, m_options.jwtSecret));
}

// Returns the user a token was issued to, or nullopt if anything about it is wrong; callers answer
// each case with the same 401. The cheap text checks come first, and the account is looked up
// under m_mutex only for a token whose signature and times hold.
std::optional<std::string> TicketingService::bearerUser(const std::string &authorization) const
{
    const std::string prefix = "Bearer ";
    if (authorization.compare(0, prefix.size(), prefix) != 0)
        return std::nullopt;
    const std::string token = authorization.substr(prefix.size());
    // In "a.b.c" the dots are at 1 and 3, so "a.b" is the signed text and "c" the signature. A
    // third dot would fall into the signature and make it differ.
    const auto dot1 = token.find('.');
    const auto dot2 = dot1 == std::string::npos ? std::string::npos : token.find('.', dot1 + 1);
    if (dot2 == std::string::npos)
        return std::nullopt;
    try {
        const std::string signingInput = token.substr(0, dot2);
        // Compared as text: a signature spelled differently (spare bits of the last character) is
        // not the one this service issued.
        const std::string expected = base64Url(wire::hmacSha256(signingInput, m_options.jwtSecret));
        // Tested before the payload is decoded, so only content this service signed is parsed.
        if (!equalInConstantTime(token.substr(dot2 + 1), expected))
            return std::nullopt;
        const Json payload
            = Json::parse(fromBase64Url(token.substr(dot1 + 1, dot2 - dot1 - 1)), nullptr, false);
        if (!payload.is_object() || !payload.contains("exp") || !payload["exp"].is_number_integer()
            || !payload.contains("sub") || !payload["sub"].is_string())
            return std::nullopt;
        // Refused from the very second named in exp onwards.
        if (payload["exp"].get<std::int64_t>() <= now() / 1000)
            return std::nullopt;
        // The token of a first sign-in is good for the password change only, which needs none.
        if (payload.contains("scope"))
            return std::nullopt;
        // The account must still exist, with the password the token was issued under.
        const std::string user = payload["sub"].get<std::string>();
        const auto gen = payload.find("gen");
        if (gen == payload.end() || !gen->is_number_integer())
            return std::nullopt;
        std::lock_guard lock(m_mutex);
        refreshData();
        const Json *account = findAccount(user);
        // A password change raises the account's generation, which ends all tokens issued before
        // it, with no list of tokens to keep.
        if (!account || passwordGeneration(*account) != gen->get<std::int64_t>())
            return std::nullopt;
        return user;
    } catch (const std::exception &) {
        // Whatever goes wrong in decoding counts as a bad token, so the client gets 401 and not
        // 500.
        return std::nullopt;
    }
}

Reply TicketingService::login(const Json &data)
{
    requireKeysInOrder(data, { "userName", "password" }, "data");
    const std::string userName = decryptUserName(requireString(data, "userName", "data"));
    const std::string password = openPassword(requireString(data, "password", "data"));
    // A copy of the account, not a pointer into m_data, so it stays good although m_mutex is
    // released between this call and the lock below.
    const Json found = checkPassword(userName, password);
    // Needed for m_data["monuments"] further down, and taken only now because checkPassword takes
    // the same mutex itself.
    std::lock_guard lock(m_mutex);
    const Json *account = &found;
    const bool firstLogin = account->value("firstLogin", false);

    Json credentials = Json::object();
    credentials["userRole"] = account->value("userRole", std::string("OPERATOR"));
    // The client gets back the encrypted name just as it sent it, not the decrypted one.
    credentials["userName"] = data["userName"];
    credentials["counterId"] = account->value("counterId", std::string());
    // On a first sign-in the token is limited to the password change, and firstLoginStatFlg tells
    // the client so with "Y".
    credentials["token"] = issueToken(userName, passwordGeneration(*account), firstLogin);
    credentials["refreshToken"] = base64Url(wire::secureRandomBytes(32));
    credentials["tokenExp"] = now() / 1000 + m_options.tokenLifetimeSecs;
    // An account without the member counts as "Y".
    credentials["syncMasterFlg"] = account->value("syncMaster", true) ? "Y" : "N";
    credentials["firstLoginStatFlg"] = firstLogin ? "Y" : "N";

    Json monuments = Json::array();
    const Json assigned = account->value("monuments", Json::array());
    for (const Json &m : m_data["monuments"]) {
        for (const Json &code : assigned) {
            // The list follows the order of the data file, not that of the account. An assigned
            // code without a monument is left out, and -1 stands in for a monument that has no
            // code.
            if (m.value("code", -1) == code) {
                Json entry = Json::object();
                entry["code"] = m["code"];
                entry["name"] = m.value("name", std::string());
                monuments.push_back(entry);
            }
        }
    }
    Json monument = Json::object();
    monument["cityCode"] = account->value("cityCode", 0);
    monument["cityName"] = account->value("cityName", std::string());
    monument["monuments"] = monuments;

    Json out = Json::object();
    out["userCredentials"] = credentials;
    out["monument"] = monument;
    return success("Login successful", out);
}

Reply TicketingService::resetPassword(const Json &data)
{
    // The key is "username" here and "userName" in login; the exact check refuses the one in place
    // of the other.
    requireKeysInOrder(data, { "username", "password", "newPassword", "confirmPassword" }, "data");
    const std::string userName = decryptUserName(requireString(data, "username", "data"));
    const std::string oldPassword = openPassword(requireString(data, "password", "data"));
    const std::string newPassword = openPassword(requireString(data, "newPassword", "data"));
    const std::string confirm = openPassword(requireString(data, "confirmPassword", "data"));
    // Counts towards the lock-out like a sign-in, and comes before the two new passwords are
    // compared. The copy it returns holds the digest that was checked, which the change below
    // needs.
    const Json checked = checkPassword(userName, oldPassword);
    if (newPassword != confirm)
        refuse(400, "The new password and its confirmation differ");
    // Bytes are counted, not letters: four letters of two bytes each are enough.
    if (newPassword.size() < 8)
        refuse(400, "The new password is too short");
    // Made before changeData, which holds the file lock and m_mutex: the slow digest would
    // otherwise hold up the other requests.
    const std::string digest = makeDigest(newPassword);
    changeData([&](Json &data) {
        // The password checked must still be the account's: one set meanwhile (by an
        // administrator's --set-password, say) is not overwritten.
        Json *account = accountIn(data, userName);
        // Each digest has its own random salt, so even the same password set again in the meantime
        // shows as a change and is refused.
        if (!account
            || account->value("passwordDigest", std::string())
                != checked.value("passwordDigest", std::string()))
            refuse(401, "Invalid username or password");
        (*account)["passwordDigest"] = digest;
        (*account)["passwordGeneration"] = passwordGeneration(*account) + 1;
        (*account)["firstLogin"] = false;
    });
    return success("Password updated", Json::object());
}

std::string TicketingService::makeDigest(const std::string &password) const
{
    char digest[crypto_pwhash_STRBYTES];
    // cheapDigests picks the lowest limits libsodium accepts, which makes digests quick to compute
    // and so also quick to guess against.
    const auto ops
        = m_options.cheapDigests ? crypto_pwhash_OPSLIMIT_MIN : crypto_pwhash_OPSLIMIT_INTERACTIVE;
    const auto mem
        = m_options.cheapDigests ? crypto_pwhash_MEMLIMIT_MIN : crypto_pwhash_MEMLIMIT_INTERACTIVE;
    // The result is a text that carries algorithm, costs and salt along with the hash, so digests
    // made with other limits can still be verified. The call fails when the memory it needs cannot
    // be had.
    if (crypto_pwhash_str_alg(digest, password.data(), password.size(), ops, mem,
                              crypto_pwhash_ALG_ARGON2ID13)
        != 0)
        throw std::runtime_error("password digest failed");
    return digest;
}

// Works in three steps. Under m_mutex it counts the attempt and copies the digest; without that
// lock it runs the slow verification; under m_mutex again it makes sure the digest is still the
// account's, clears the count and returns a copy of the account. It refuses with 400 for a name
// too long, 429 for a locked name or a full table, and 401 for a failed check.
Json TicketingService::checkPassword(const std::string &userName, const std::string &password)
{
    // Refused before it is counted: a name no account can have takes no room in the table.
    if (userName.size() > maxUserNameBytes)
        refuse(400, "The user name is too long");
    std::string digest;
    {
        std::lock_guard lock(m_mutex);
        const std::int64_t t = now();
        // A locked name is done when its lock-out ends; any other is done failureWindowMillis
        // after its last attempt, so each further attempt moves that end on.
        auto runOut = [t](const Failures &f) {
            return f.lockedUntilMillis != 0 ? f.lockedUntilMillis <= t
                                            : f.lastMillis + failureWindowMillis <= t;
        };
        auto it = m_failures.find(userName);
        if (it != m_failures.end() && runOut(it->second)) {
            m_failures.erase(it); // the lock-out or the count is over: a fresh count
            it = m_failures.end();
        }
        if (it == m_failures.end()) {
            // Room is made only from counts and lock-outs that have run out (at most once a
            // second, the sweep walks the whole table); a name with a live count stays.
            if (m_failures.size() >= m_options.maxTrackedNames
                && (m_lastSweepMillis < 0 || t - m_lastSweepMillis >= 1000)) {
                m_lastSweepMillis = t;
                std::erase_if(m_failures, [&](const auto &entry) { return runOut(entry.second); });
            }
            // Still full, either because all counts are live or because the last sweep was less
            // than a second ago. Only new names are turned away; those in the table go on being
            // counted.
            if (m_failures.size() >= m_options.maxTrackedNames)
                refuse(429, tooManyMessage);
            it = m_failures.emplace(userName, Failures {}).first;
        }
        Failures &f = it->second;
        // Refused before lastMillis and count are touched, so trying during a lock-out does not
        // prolong it.
        if (f.lockedUntilMillis > t)
            refuse(429, lockedMessage);
        // Counted before the check, so requests in flight together cannot try more than the
        // limit; a password that passes clears the count again.
        f.lastMillis = t;
        // The attempt that reaches the limit sets the lock-out but is still checked itself. With a
        // limit of 5, say, a right password on the fifth attempt passes and the erase at the end
        // removes the lock-out too.
        if (++f.count >= maxFailedPasswordChecks)
            f.lockedUntilMillis = t + lockoutMillis;
        // The digest is looked up afresh, so a password just set by another process counts at
        // once.
        refreshData();
        if (const Json *account = findAccount(userName))
            digest = account->value("passwordDigest", std::string());
    }
    // An unknown name (or an account without a password) is checked against a digest of the same
    // cost, so the answer takes as long as for a wrong password.
    const bool known = !digest.empty();
    {
        std::unique_lock checks(m_checksMutex);
        // Raised before the wait, so passwordChecks also shows the checks that holdPasswordChecks
        // is keeping back.
        ++m_checks.underWay;
        m_checksReleased.wait(checks, [this] { return !m_holdChecks; });
    }
    // The verification stands before "&& known" on purpose: the other way round it would be
    // skipped for an unknown name, and the quick answer would give that away.
    const bool passed
        = crypto_pwhash_str_verify(known ? digest.c_str() : m_unknownUserDigest.c_str(),
                                   password.data(), password.size())
            == 0
        && known;
    {
        std::lock_guard checks(m_checksMutex);
        --m_checks.underWay;
        ++m_checks.made;
        if (!known)
            ++m_checks.unknownNames;
    }
    std::lock_guard lock(m_mutex);
    refreshData();
    // The password must still be the account's: one set during the check ends the old one.
    const Json *account = findAccount(userName);
    // A wrong password, a missing account and a password changed meanwhile share one answer, so
    // the reply does not tell which names exist.
    if (!passed || !account || account->value("passwordDigest", std::string()) != digest)
        refuse(401, "Invalid username or password");
    m_failures.erase(userName);
    return *account;
}

TicketingService::PasswordChecks TicketingService::passwordChecks() const
{
    std::lock_guard checks(m_checksMutex);
    // Returned as a copy, so the counts belong together as of one moment.
    return m_checks;
}

void TicketingService::holdPasswordChecks(bool hold)
{
    {
        std::lock_guard checks(m_checksMutex);
        // Set under the mutex under which the waiting checks test it; otherwise a check could miss
        // the change between its test and its sleep.
        m_holdChecks = hold;
    }
    // Several checks may be waiting, and all of them may go on.
    m_checksReleased.notify_all();
}

std::string TicketingService::digestParameters(const std::string &userName) const
{
    std::string digest;
    // An empty name asks for the digest that unknown names are checked against, so its costs can
    // be compared with those of a real account. It needs no lock, as only the constructor sets it.
    if (userName.empty()) {
        digest = m_unknownUserDigest;
    } else {
        std::lock_guard lock(m_mutex);
        if (const Json *account = findAccount(userName))
            digest = account->value("passwordDigest", std::string());
    }
    // "$argon2id$v=19$m=...,t=...,p=...$salt$hash": the first four fields.
    std::size_t at = 0;
    // The search starts from the "$" at 0, and three steps lead to the one before the salt:
    // "$argon2id$v=19$m=8,t=1,p=1$salt$hash" gives "$argon2id$v=19$m=8,t=1,p=1". Salt and hash are
    // left out. A missing digest gives an empty text.
    for (int field = 0; field < 3 && at != std::string::npos; ++field)
        at = digest.find('$', at + 1);
    return at == std::string::npos ? std::string() : digest.substr(0, at);
}

std::size_t TicketingService::trackedNameCount() const
{
    std::lock_guard lock(m_mutex);
    return m_failures.size();
}

void TicketingService::setPassword(const std::string &userName, const std::string &password)
{
    // The same upper limit as in checkPassword: an account with a longer name could not sign in.
    if (userName.empty() || userName.size() > maxUserNameBytes)
        throw std::runtime_error("a user name has 1 to " + std::to_string(maxUserNameBytes)
                                 + " bytes");
    const std::string digest = makeDigest(password);
    changeData([&](Json &data) {
        Json *account = accountIn(data, userName);
        // An account that exists keeps its role, counter, monuments and firstLogin flag; only its
        // digest and generation change, which ends its old tokens.
        if (!account) {
            Json fresh = Json::object();
            fresh["userName"] = userName;
            fresh["userRole"] = "OPERATOR";
            fresh["counterId"] = "CNT01";
            fresh["cityCode"] = 101;
            fresh["cityName"] = "Agra";
            Json codes = Json::array();
            // A new account is given all monuments in the file at that moment; one added later has
            // to be assigned by hand.
            for (const Json &m : data["monuments"])
                codes.push_back(m.value("code", 0));
            fresh["monuments"] = codes;
            fresh["firstLogin"] = false;
            fresh["syncMaster"] = true;
            data["accounts"].push_back(fresh);
            // push_back stored a copy, so the pointer must lead to the element in the array, or
            // the digest set below would not reach the file.
            account = &data["accounts"].back();
        }
        (*account)["passwordDigest"] = digest;
        (*account)["passwordGeneration"] = passwordGeneration(*account) + 1;
    });
}

Reply TicketingService::masterData(const Json &data, const std::string &user)
{
    requireKeysInOrder(data, { "monument" }, "data");
    if (!data["monument"].is_array())
        refuse(400, "data.monument must be an array");
    // Checked before the loop, whose search for repeats grows with the square of the list: a
    // hundred different codes already cost 4950 comparisons.
    if (data["monument"].size() > maxMasterDataEntries)
        refuse(400,
               "data.monument names more than " + std::to_string(maxMasterDataEntries)
                   + " monuments");
    // Each monument once, with the visit date it was first asked with.
    std::vector<std::pair<Json, Json>> asked; // code, visit date
    for (const Json &entry : data["monument"]) {
        if (!entry.is_object() || !entry.contains("mnmtCd") || !entry["mnmtCd"].is_number_integer()
            || !entry.contains("visitDate") || !entry["visitDate"].is_string())
            refuse(400, "data.monument holds an entry without mnmtCd and visitDate");
        const bool seen = std::any_of(asked.begin(), asked.end(),
                                      [&](const auto &a) { return a.first == entry["mnmtCd"]; });
        if (!seen)
            asked.emplace_back(entry["mnmtCd"], entry["visitDate"]);
    }
    // Under the lock only a copy of the monuments asked for that are the account's own; the reply
    // is built after it.
    std::vector<std::pair<Json, Json>> found; // monument, visit date
    {
        std::lock_guard lock(m_mutex);
        refreshData();
        const Json *account = findAccount(user);
        if (!account)
            refuse(401, "Unauthorized");
        const Json assigned = account->value("monuments", Json::array());
        for (const auto &[code, visitDate] : asked) {
            // A monument that is not the account's is passed over without an error, so the reply
            // may hold fewer entries than were asked for.
            if (std::find(assigned.begin(), assigned.end(), code) == assigned.end())
                continue;
            for (const Json &m : m_data["monuments"]) {
                // A monument without a code yields null here, which equals none of the codes asked
                // for, as those are whole numbers.
                if (m.is_object() && m.value("code", Json()) == code) {
                    found.emplace_back(m, visitDate);
                    // If the file holds a code twice, the first monument with it counts.
                    break;
                }
            }
        }
    }
    Json list = Json::array();
    for (const auto &[m, visitDate] : found) {
        Json entry = Json::object();
        entry["monumentName"] = m.value("name", std::string());
        entry["monumentCd"] = m["code"];
        entry["type"] = m.value("type", std::string());
        entry["visitDate"] = visitDate;
        Json amounts = Json::array();
        for (const Json &f : m.value("fees", Json::array())) {
            // Members missing from the data file go out as 0 or as empty text, so each amount has
            // the full set of members.
            Json a = Json::object();
            a["nationality"] = f.value("nationality", std::string());
            a["nationalityCode"] = f.value("nationalityCode", 0);
            a["adultAmount"] = f.value("adultAmount", 0);
            a["childAmount"] = f.value("childAmount", 0);
            // Charges always travel as reals ("0.0"), whatever the data file holds.
            for (const char *charge : { "additionalCharge", "ldaCharge", "museumCharge",
                                        "splCharge", "adaTollTaxCharge" })
                a[charge] = f.value(charge, 0.0);
            a["chargeMnmtName"] = f.value("chargeMnmtName", std::string());
            a["chargeMnmtRate"] = f.value("chargeMnmtRate", 0);
            amounts.push_back(a);
        }
        entry["ntnlAmt"] = amounts;
        list.push_back(entry);
    }
    Json out = Json::object();
    out["ntnlData"] = list;
    Reply reply = success("Master data", out);
    // Measured on the finished text, envelope included, because the size depends on the fees of
    // each monument and not only on the number asked for.
    if (reply.body.size() > maxMasterDataReplyBytes)
        refuse(413, "The master data asked for is too large");
    return reply;
}

Reply TicketingService::ticketData(const Json &data, const std::string &user)
{
    // This endpoint does not go through requireKeysInOrder for its data: further members, or
    // another order of them, are let through.
    const std::string &batchId = requireString(data, "batchId", "data");
    if (!data.contains("ticketDetails") || !data["ticketDetails"].is_array())
        refuse(400, "data.ticketDetails must be an array");
    // The whole list is looked at before anything else is done with it, so the code below can use
    // orderNo without testing it again.
    for (const Json &order : data["ticketDetails"]) {
        if (!order.is_object() || !order.contains("orderNo")
            || !(order["orderNo"].is_string() || order["orderNo"].is_number_integer()))
            refuse(400, "data.ticketDetails holds an entry without orderNo");
    }
    // A token uploads the orders of its own operator and of the operators who share that
    // operator's counter (a counter uploads every unsent order, whoever sold it), each order
    // naming that counter; a batch naming anyone or anything else is refused whole, before
    // anything of it is stored.
    {
        // All orders are judged under one lock, and so against one state of the accounts. It is
        // released before the database work starts.
        std::lock_guard lock(m_mutex);
        refreshData();
        const Json *own = findAccount(user);
        if (!own)
            refuse(401, "Unauthorized");
        const std::string counter = own->value("counterId", std::string());
        for (const Json &order : data["ticketDetails"]) {
            const auto it = order.find("userId");
            if (it == order.end() || !it->is_string())
                refuse(403, "Orders of another user cannot be uploaded with this sign-in");
            const std::string &seller = it->get_ref<const std::string &>();
            if (seller != user) {
                const Json *sellerAccount = findAccount(seller);
                // Without the test for an empty counter, two accounts that both lack one would
                // count as sharing it.
                if (counter.empty() || !sellerAccount
                    || sellerAccount->value("counterId", std::string()) != counter)
                    refuse(403, "Orders of another user cannot be uploaded with this sign-in");
            }
            const auto counterId = order.find("counterId");
            // Holds for the user's own orders as well, so an account without a counter can upload
            // no order at all.
            if (counter.empty() || counterId == order.end() || *counterId != counter)
                refuse(403, "Orders of another counter cannot be uploaded with this sign-in");
        }
    }
    // One batch at a time: a transaction belongs to the connection, which all requests share, and
    // a second BEGIN inside it would fail.
    std::lock_guard lock(m_ordersMutex);
    // Stands outside the try, since there is nothing to roll back if it throws.
    m_orders->begin();
    try {
        for (const Json &order : data["ticketDetails"]) {
            // A whole number is used as its JSON text, so 17 and "17" are one order number. Their
            // order texts still differ, so whichever comes second is refused.
            const std::string orderNo = order["orderNo"].is_string()
                ? order["orderNo"].get<std::string>()
                : wire::jsonText(order["orderNo"]);
            // An uploaded order is changed by nobody, its seller included: the same order again
            // is taken as it stands, any other content under its number refused.
            const std::string seller = order["userId"].get<std::string>();
            // store also sees the orders added earlier in this same batch: an exact repeat is
            // taken, a changed one refused.
            const OrderStore::Result result
                = m_orders->store(orderNo, seller, batchId, wire::jsonText(order), now());
            if (result.outcome == OrderStore::Outcome::Differs) {
                std::fprintf(stderr,
                             "ticketing-service: refused order %s of batch %s from %s: a different "
                             "copy uploaded by %s is stored\n",
                             forLog(orderNo).c_str(), forLog(batchId).c_str(), forLog(user).c_str(),
                             forLog(result.storedUserId).c_str());
                std::fflush(stderr);
                // Ends the whole batch, as the handler below rolls back the orders already added.
                // The client learns only that another user uploaded the order; that user's name
                // goes to the log alone.
                refuse(409,
                       result.storedUserId == seller
                           ? "Order " + orderNo + " is stored already with other content"
                           : "Order " + orderNo + " was uploaded by another user");
            }
        }
        m_orders->commit();
    } catch (...) {
        // Reached by a Refusal as well as by a database error or a failed commit; the exception
        // then goes on to handle unchanged.
        m_orders->rollback();
        throw;
    }
    // Orders that were stored before count as successes: a batch of 3 sent again reports 3 of 3
    // although no row was added. A failure would have ended the batch, so failureCount can only be
    // 0 here.
    const auto n = std::int64_t(data["ticketDetails"].size());
    Json details = Json::object();
    details["totalRecords"] = n;
    details["successCount"] = n;
    details["failureCount"] = 0;
    Json out = Json::object();
    out["syncDetails"] = details;
    return success("Tickets synced", out);
}

// Returns a copy in which the listed members are blanked at whatever depth they stand. It calls
// itself once per level, so the depth has to be bounded beforehand, as parsedRequestForLog does.
Json maskForLog(const Json &value)
{
    // Names are matched exactly, capitals included; a new secret member must be added here or it
    // will appear in the log.
    static const char *const secrets[]
        = { "password", "newPassword", "confirmPassword", "token", "refreshToken" };
    if (value.is_object()) {
        Json out = Json::object();
        for (const auto &[key, item] : value.items()) {
            bool secret = false;
            for (const char *s : secrets)
                secret = secret || key == s;
            out[key] = secret ? Json("*****") : maskForLog(item);
        }
        return out;
    }
    if (value.is_array()) {
        Json out = Json::array();
        for (const auto &item : value)
            out.push_back(maskForLog(item));
        return out;
    }
    return value;
}

// Values are counted as jsonShapeRefusal does, keys included. An order with 20 plain members costs
// 41: the object, 20 keys and 20 values, so 100000 leave room for about 2400 such orders.
std::size_t TicketingService::maxBodyValues(const std::string &endpoint)
{
    if (endpoint == "sync/ticketdata")
        return 100000;
    if (endpoint == "sync/masterdata")
        return 4096;
    return 256;
}

// Bounds depth and number of values in one pass, before a parser spends memory on them. It returns
// an empty text for a body within the limits, which need not be valid JSON. {"a":[1,2]} counts 5
// values, namely object, key, array, 1 and 2, and reaches depth 2.
std::string jsonShapeRefusal(std::string_view text, int maxDepth, std::size_t maxValues)
{
    std::size_t values = 0;
    int depth = 0;
    bool inString = false, escaped = false, inScalar = false;
    for (const char c : text) {
        // Brackets and commas inside a string mean nothing. After a backslash the next character
        // is passed over, so an escaped quote does not end the string.
        if (inString) {
            if (escaped)
                escaped = false;
            else if (c == '\\')
                escaped = true;
            else if (c == '"')
                inString = false;
            continue;
        }
        switch (c) {
        case '"':
            inString = true;
            inScalar = false;
            ++values;
            break;
        case '{':
        case '[':
            inScalar = false;
            ++values;
            // With a maxDepth of 3, the fourth bracket open at once is refused on the spot.
            if (++depth > maxDepth)
                return "nested too deeply";
            break;
        case '}':
        case ']':
            --depth;
            inScalar = false;
            break;
        case ',':
        case ':':
        case ' ':
        case '\t':
        case '\r':
        case '\n':
            inScalar = false;
            break;
        default:
            // Only the first character of a number or word counts, so 12.5 and true are one value
            // each; the separators above end it.
            if (!inScalar)
                ++values;
            inScalar = true;
        }
        // Tested after each counted character, so the scan stops where the limit is passed and
        // does not read the rest.
        if (values > maxValues)
            return "too large: more than " + std::to_string(maxValues) + " values";
    }
    return {};
}

std::string parsedRequestForLog(const Json &parsed)
{
    // The depth is tested first because maskForLog recurses. Of a full envelope only data is
    // shown, which leaves out the device details and the signature.
    std::string text = wire::deeperThan(parsed, TicketingService::maxDepth)
        ? std::string("(nested too deeply)")
        : wire::jsonText(
            maskForLog(parsed.is_object() && parsed.contains("data") ? parsed["data"] : parsed));
    // Cut only after masking, so the limit applies to the text without secrets: 1000 bytes become
    // 300 and the dots.
    if (text.size() > 300)
        text = text.substr(0, 300) + "...";
    return text;
}

std::string requestForLog(const std::string &body)
{
    // Bounded as the largest body an endpoint takes.
    if (const std::string why = jsonShapeRefusal(
            body, TicketingService::maxDepth, TicketingService::maxBodyValues("sync/ticketdata"));
        !why.empty())
        return "(" + why + ", " + std::to_string(body.size()) + " bytes)";
    // A body that cannot be parsed is logged by its size alone, since secrets can be masked only
    // where their keys are known.
    const Json parsed = Json::parse(body, nullptr, false);
    if (parsed.is_discarded())
        return "(not JSON, " + std::to_string(body.size()) + " bytes)";
    return parsedRequestForLog(parsed);
}
