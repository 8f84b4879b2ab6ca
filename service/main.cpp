// ticketing-service: the reference ticketing service over HTTPS.

#include "certificate.h"
#include "httpServer.h"
#include "privateFile.h"
#include "ticketingService.h"

#include <atomic>
#include <csignal>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <functional>
#include <iostream>
#include <map>
#include <mutex>
#include <sys/stat.h>
#include <thread>

namespace {

// Turns the command line and a settings file into either one password change or a running HTTPS
// service. main reads the options and builds the service object; with a user name for a password
// it stores that and exits, otherwise it sets the faults, sees to the certificate pair and serves.
// Front stands between the HTTP server and the service: the server's workers call it at the same
// time, and it finds the endpoint in the path, applies the fault and shapes the reply. It must be
// given the server's stop flag before the server runs, so that delays can be cut short. Start-up
// errors travel as exceptions to main, which prints them and returns 2.
const char *const usage = R"(Usage: ticketing-service --config FILE [options]

The reference ticketing service: the peer of the ticket counter in the demo and the tests.
Answers POST /zoroffline/v1/api/{auth/login, auth/resetPassword, sync/masterdata,
sync/ticketdata} over HTTPS with the counter's request envelope and checksum.

Options:
  --config FILE          INI file with [security] checksum_key, aes_key and aes_iv (the same
                         values as the counter's) and optionally [service] jwt_secret (at least
                         32 characters; otherwise a random secret per start, so tokens do not
                         outlive the process). Required.
  --data FILE            accounts, monuments and fees as JSON (default ticketing-data.json;
                         created with sample monuments and no accounts when missing)
  --orders-db FILE       SQLite file of uploaded orders (default ticketing-orders.db)
  --cert FILE --key FILE PEM certificate and key (default ticketing-cert.pem / ticketing-key.pem;
                         a self-signed pair for 127.0.0.1 and localhost is generated when the
                         files do not exist; give the certificate to the counter as ca_file)
  --host ADDR            address to listen on (default 127.0.0.1)
  --port N               port (default 8443; 0 picks a free one)
  --token-lifetime SECS  lifetime of issued tokens (default 28800)
  --fault ENDPOINT=KIND  answer ENDPOINT (e.g. auth/login) with a fault; repeatable. KIND is
                         http-error:STATUS, failure, numeric-code, plain-text, delay:MS,
                         trickle:MS (the body one byte every MS milliseconds), drop,
                         status:TEXT, raw:BODY, raw-error:BODY (HTTP 500) or huge. Prefixed "late-" (late-drop,
                         late-delay:MS, late-http-error:500, ...) the request is carried out
                         first (an upload is stored) and only its answer meets the fault.
                         Suffixed "@N" (drop@3) only the Nth request to ENDPOINT from then on
                         meets the fault, once. No fault is set unless asked for.
  --test-control         accept POST /control/fault {"endpoint": ..., "fault": KIND or null}
                         to change faults while running, GET /control/password-checks (the
                         checks made, of unknown names, under way; digests' cost parameters),
                         POST /control/hold-password-checks {"hold": BOOL}, and GET
                         /control/last-request
                         (endpoint, whether an Authorization header came and whether it held
                         a valid token) (tests only)
  --cheap-digests        store new password digests at minimum cost (tests only)
  --exit-with-stdin      stop when standard input closes (so a test's service never outlives
                         the test)
  --set-password USER    read a password from standard input, store its digest for USER in
                         the data file (creating the account) and exit; a service running on
                         the same data file takes it at once
  --help                 this text

Protection:
  Sign-in lock-out  5 failed password checks in a row for one user name (sign-in or password
                    reset; unknown names count alike) lock that name for 5 minutes: every
                    sign-in is then refused with HTTP 429 "Account locked. Please try after 5
                    minutes.", the right password too. A passing check clears the count. An
                    unknown name is checked against a digest of the same cost as a real one.
  Tokens            a first sign-in with a temporary password gets a token that no endpoint
                    accepts (only auth/resetPassword, which needs none, is open to it).
  Uploads           sync/ticketdata takes orders whose "userId" is the token's own user or a
                    user of the same "counterId" (else HTTP 403, nothing stored); an order
                    belongs to its seller, and an order number stored for one user is never
                    replaced by an order of another (HTTP 409, nothing of the batch stored).
  Master data       each monument asked for is answered once, and only the account's own; at
                    most 500 in a request (HTTP 400), a reply of at most 4 MiB (HTTP 413).
  User names        longer than 64 bytes are refused (HTTP 400) before anything counts them;
                    failures in a row count for 5 minutes after the last one. At most 100000
                    names are remembered with a count; while that many have one, a name not
                    among them is refused unchecked (HTTP 429), and no name loses its count.
  Tokens            end with a password change (each token carries the password generation it
                    was issued under) and with the account (removed from the data file).
  Accounts          the data file is their one store: every change (--set-password, a
                    password change) is made under a lock of DATA.lock on the file read afresh;
                    the running service reads it again whenever it changed, before each
                    password and token check, so --set-password takes effect at once.
  Uploads           sync/ticketdata takes orders whose "userId" is the token's own user or a
                    user of the same "counterId", and whose "counterId" is that counter (else
                    HTTP 403, nothing stored). An uploaded order never changes: the same order
                    sent again is taken as it stands, another content under a stored order
                    number is refused (HTTP 409, logged, nothing of the batch stored).
  Bodies            at most 1 MiB, with Content-Length; a body sent with Transfer-Encoding
                    (chunked) is refused with HTTP 411 before it is read, one declared larger
                    with HTTP 413. Before it is parsed, a body nested deeper than 64 or with
                    more values than its endpoint takes (256 auth/*, 4096 master data, 100000
                    uploads) is refused (HTTP 400); an upload's token is checked first.
                    Bodies past 64 KiB in flight share 32 MiB: past it, HTTP 503 at once, the
                    body unread.
  Connections       at most 32 from one address (an IPv6 /64 counts as one), past that closed
                    at once, never queued; at most 256 in all, and when all are taken a new
                    connection takes the place of the one that has waited longest without
                    sending a whole request header. The TLS handshake (within 3 s) and the
                    request header must arrive within 10 s of the connection (the body within
                    20 s more), with no silence longer than 3 s; the header holds at most 64
                    fields and 16 KiB (HTTP 431). Waiting connections and answers being written are served by one
                    thread, so they hold no worker; an answer that does not move for 3 s ends
                    its connection. 48 workers answer requests read whole. An idle kept-alive
                    connection is closed after 2 s. Password checks run outside the lock the
                    other requests share.
  Files             the TLS key, the data file (password digests) and the order store are
                    created readable by their owner only (mode 0600) from their first byte;
                    existing ones lose their group and other permissions at start.

Prints "listening on https://HOST:PORT/zoroffline/v1/api/" once ready, then one line per
request on standard error (passwords and tokens masked).
)";

// Bounds of the HTTPS server (see "Protection" in the usage text; the defaults of
// http::Server::Options).
constexpr std::size_t maxBodyBytes = 1024 * 1024;

// Ends in a slash, so what follows it in a path is the endpoint's name:
// "/zoroffline/v1/api/auth/login" leaves "auth/login".
const std::string apiPrefix = "/zoroffline/v1/api/";

// Flattens the file into one map keyed "section/name": "aes_iv = x" under [security] becomes
// "security/aes_iv" with value "x". A name given twice keeps its last value, and one above the
// first section gets a key starting with "/".
std::map<std::string, std::string> readIni(const std::string &path)
{
    std::ifstream in(path);
    if (!in)
        throw std::runtime_error("cannot read " + path);
    std::map<std::string, std::string> values;
    std::string line, section;
    // The carriage return is in the set so that a file with CRLF line ends reads the same; a text
    // of nothing but blanks becomes empty.
    auto trim = [](std::string s) {
        const auto b = s.find_first_not_of(" \t\r");
        const auto e = s.find_last_not_of(" \t\r");
        return b == std::string::npos ? std::string() : s.substr(b, e - b + 1);
    };
    while (std::getline(in, line)) {
        line = trim(line);
        // Only whole lines are comments; a ';' or '#' further along stays part of the value. The
        // empty test comes first because front() and back() below need at least one character.
        if (line.empty() || line[0] == ';' || line[0] == '#')
            continue;
        if (line.front() == '[' && line.back() == ']') {
            section = trim(line.substr(1, line.size() - 2));
            continue;
        }
        // Splits at the first '=', so a value may hold more of them: "k=a==" gives "a==". Lines
        // without one, or with nothing before it, are passed over silently.
        const auto eq = line.find('=');
        if (eq == std::string::npos || eq == 0)
            continue;
        values[section + "/" + trim(line.substr(0, eq))] = trim(line.substr(eq + 1));
    }
    return values;
}

// Length is counted in bytes and must match exactly. A missing setting and one of the wrong length
// give the same message, which names the setting and the file but not the value.
std::string requireLength(const std::map<std::string, std::string> &ini, const std::string &key,
                          size_t length, const std::string &path)
{
    const auto it = ini.find(key);
    if (it == ini.end() || it->second.size() != length)
        throw std::runtime_error("setting " + key + " in " + path + " must be "
                                 + std::to_string(length) + " characters");
    return it->second;
}

bool fileExists(const std::string &path)
{
    // Tests by opening for reading, so the answer covers readability as well as existence.
    return std::ifstream(path).good();
}

// A signal handler takes no context of its own, so the server is reached through this pointer. It
// is null except between a successful listen and the end of run.
std::atomic<http::Server *> g_server { nullptr };

void onSignal(int)
{
    // The pointer is read once into a local, so the null test and the call see the same value even
    // if serve clears it in between.
    if (http::Server *server = g_server)
        server->stop();
}

std::string nowText()
{
    const std::time_t t = std::time(nullptr);
    char buf[32];
    std::tm local {};
    ::localtime_r(&t, &local); // the workers log side by side
    // The text takes 19 characters plus its terminator, well within the 32 of the buffer.
    std::strftime(buf, sizeof buf, "%Y-%m-%d %H:%M:%S", &local);
    return buf;
}

// What the command line asks for (see the usage text).
struct CommandLine
{
    bool help = false;
    // An empty config path means the option was not given, which readCommandLine refuses; the
    // other paths have defaults relative to the working directory.
    std::string configPath, dataPath = "ticketing-data.json", ordersPath = "ticketing-orders.db";
    std::string certPath = "ticketing-cert.pem", keyPath = "ticketing-key.pem", host = "127.0.0.1";
    // When not empty, main stores a password for this user and exits instead of serving.
    std::string setPasswordUser;
    int port = 8443;
    long long lifetime = 28800;
    bool testControl = false, cheapDigests = false, exitWithStdin = false;
    // Endpoint and parsed fault, in command-line order.
    std::vector<std::pair<std::string, Fault>> faults;
};

// One option and its value into `c`; false when `arg` is not an option the service knows.
bool readOption(const std::string &arg, const std::function<std::string()> &value, CommandLine &c)
{
    // value() is called only in the branches that take one, because the call consumes the next
    // argument; a plain switch must leave it alone.
    if (arg == "--config") {
        c.configPath = value();
    } else if (arg == "--data") {
        c.dataPath = value();
    } else if (arg == "--orders-db") {
        c.ordersPath = value();
    } else if (arg == "--cert") {
        c.certPath = value();
    } else if (arg == "--key") {
        c.keyPath = value();
    } else if (arg == "--host") {
        c.host = value();
    } else if (arg == "--port") {
        // Text that is no number throws from stoi itself and ends in main's catch; 70000 is read
        // and then refused by the range test.
        c.port = std::stoi(value());
        if (c.port < 0 || c.port > 65535)
            throw std::runtime_error("--port must be 0 to 65535");
    } else if (arg == "--token-lifetime") {
        c.lifetime = std::stoll(value());
        if (c.lifetime < 1)
            throw std::runtime_error("--token-lifetime must be positive");
    } else if (arg == "--fault") {
        const std::string spec = value();
        // Only the first '=' separates, so a fault's own text may contain more:
        // "auth/login=delay:500" gives the endpoint "auth/login" and hands "delay:500" to the
        // parser.
        const auto eq = spec.find('=');
        const auto fault
            = eq == std::string::npos ? std::nullopt : Fault::parse(spec.substr(eq + 1));
        if (!fault)
            throw std::runtime_error("--fault needs ENDPOINT=KIND, see --help");
        c.faults.emplace_back(spec.substr(0, eq), *fault);
    } else if (arg == "--test-control") {
        c.testControl = true;
    } else if (arg == "--exit-with-stdin") {
        c.exitWithStdin = true;
    } else if (arg == "--cheap-digests") {
        c.cheapDigests = true;
    } else if (arg == "--set-password") {
        c.setPasswordUser = value();
    } else {
        // Nothing in `c` has changed at this point; the caller turns this into the unknown-option
        // error.
        return false;
    }
    return true;
}

// The arguments in order; the first wrong one throws its message.
CommandLine readCommandLine(int argc, char **argv)
{
    CommandLine c;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // Captures `i` by reference and moves it on, so the loop's own step then skips the value:
        // for "--port 9000" at 1 and 2, `i` goes to 2 here and to 3 in the loop. The next argument
        // is taken whatever it looks like, even another option.
        const auto value = [&]() -> std::string {
            if (i + 1 >= argc)
                throw std::runtime_error(arg + " needs a value");
            return argv[++i];
        };
        // Returns at once, so help needs no --config and later arguments go unread; a wrong
        // argument before it still throws.
        if (arg == "--help" || arg == "-h") {
            c.help = true;
            return c;
        }
        if (!readOption(arg, value, c))
            throw std::runtime_error("unknown option " + arg + " (see --help)");
    }
    // Can be checked only after the loop, as options may come in any order. It holds for
    // --set-password too, since the service is built from this file in both cases.
    if (c.configPath.empty())
        throw std::runtime_error("--config is required (see --help)");
    return c;
}

// The service's keys and secret from the settings file, and its files from the command line.
TicketingService::Options serviceOptions(const CommandLine &c)
{
    const auto ini = readIni(c.configPath);
    TicketingService::Options options;
    options.keys.checksumKey = requireLength(ini, "security/checksum_key", 16, c.configPath);
    options.keys.aesKey = requireLength(ini, "security/aes_key", 32, c.configPath);
    options.keys.aesIv = requireLength(ini, "security/aes_iv", 16, c.configPath);
    // An empty secret counts as none given, and the option keeps its own initial value; a short
    // one is an error rather than being ignored.
    if (const auto it = ini.find("service/jwt_secret"); it != ini.end() && !it->second.empty()) {
        if (it->second.size() < 32)
            throw std::runtime_error("setting service/jwt_secret in " + c.configPath
                                     + " must be at least 32 characters");
        options.jwtSecret = it->second;
    }
    options.tokenLifetimeSecs = c.lifetime;
    options.dataPath = c.dataPath;
    options.ordersPath = c.ordersPath;
    options.cheapDigests = c.cheapDigests;
    return options;
}

// --set-password: the password read from standard input stored for `user`.
int setPassword(TicketingService &service, const std::string &user)
{
    // getline drops the line end and reads one line only. An empty line and a closed input both
    // leave the text empty and are refused below, before anything is stored.
    std::string password;
    std::getline(std::cin, password);
    if (password.empty())
        throw std::runtime_error("no password on standard input");
    service.setPassword(user, password);
    std::cout << "password set for " << user << "\n";
    return 0;
}

// A self-signed pair when either file is missing; else the key made its owner's alone.
void ensureCertificate(const std::string &certPath, const std::string &keyPath)
{
    // A certificate works only with its matching key, so one missing file is enough to have both
    // made.
    if (!fileExists(certPath) || !fileExists(keyPath)) {
        writeSelfSignedCertificate(certPath, keyPath);
        std::cerr << "ticketing-service: generated a self-signed certificate in " << certPath
                  << "\n";
    } else {
        // The umask set in main affects only files created from then on, so a key that was already
        // there has to be narrowed explicitly.
        private_file::narrow(keyPath);
    }
}

// The answers over HTTPS: the API's endpoints with their faults, and with --test-control the
// control endpoints.
class Front
{
public:
    Front(TicketingService &service, bool testControl)
        : m_service(service)
        , m_testControl(testControl)
    {
    }

    // The server needs callbacks into this object when it is built, so the flag can only be handed
    // over afterwards. Only its address is kept: the server must outlive every use of it.
    void setStopping(const std::atomic<bool> &stopping) { m_stopping = &stopping; }

    // Runs on several workers at once. API paths are tried first, then the control endpoints if
    // enabled, and the rest get 404. A path that is exactly the prefix names no endpoint and is
    // not passed to api.
    http::Response answer(const http::Request &req)
    {
        if (req.method == "POST" && req.path.size() > apiPrefix.size()
            && req.path.compare(0, apiPrefix.size(), apiPrefix) == 0)
            return api(req, req.path.substr(apiPrefix.size()));
        if (m_testControl)
            if (auto answer = control(req))
                return *answer;
        return http::Response::of(404, m_service.errorEnvelope(404, "Request refused"));
    }

    // Static, so it can serve as the server's logger without an instance. A refusal made before
    // any handler may lack method and path, shown as "-"; without a text from the handler, the
    // body goes through requestForLog.
    static void log(const http::Request &req, const http::Response &res)
    {
        // One call writes the whole line, so lines from different threads do not mix.
        std::fprintf(stderr, "%s %s %s %d %s\n", nowText().c_str(),
                     req.method.empty() ? "-" : req.method.c_str(),
                     req.path.empty() ? "-" : req.path.c_str(), res.status,
                     (res.logText.empty() ? requestForLog(req.body) : res.logText).c_str());
        std::fflush(stderr);
    }

private:
    // Before setStopping the pointer is null, which counts as still running.
    bool stopped() const { return m_stopping && *m_stopping; }

    http::Response api(const http::Request &req, const std::string &endpoint)
    {
        // The pointer is kept beside the text because a missing header and an empty one give the
        // same string, and remember must tell them apart.
        const std::string *authorizationHeader = req.header("Authorization");
        const std::string authorization = authorizationHeader ? *authorizationHeader : "";
        // Recorded before any fault or handling, so a test can see the request even while its
        // answer is delayed.
        if (m_testControl)
            remember(endpoint, authorizationHeader != nullptr, authorization);
        // Taken once per request, and the same value steers both delays, the handling and the
        // trickle, so the steps cannot disagree.
        const std::optional<Fault> fault = m_service.takeFault(endpoint);
        delay(fault, false);
        const Reply reply = m_service.handle(endpoint, req.body, authorization, fault);
        delay(fault, true); // the work is done; the answer comes too late
        http::Response res;
        res.status = reply.status;
        res.contentType = reply.contentType;
        res.logText = reply.logText;
        // Both of these faults set a provider and leave `body` empty; the server then sends what
        // the provider writes.
        if (reply.drop)
            dropped(res);
        else if (fault && fault->kind == "trickle")
            trickled(res, reply.body, std::stoi(fault->arg));
        else
            res.body = reply.body;
        return res;
    }

    // What GET /control/last-request answers.
    void remember(const std::string &endpoint, bool authorized, const std::string &authorization)
    {
        // Workers may record while another answers the control request, so the record is rebuilt
        // under the lock.
        std::lock_guard lock(m_lastMutex);
        m_lastRequest = wire::Json::object();
        m_lastRequest["endpoint"] = endpoint;
        // Says only that the header came; whether it held a valid token is the next field.
        m_lastRequest["authorization"] = authorized;
        m_lastRequest["validBearer"] = m_service.bearerUser(authorization).has_value();
    }

    // A "delay" fault before the work, or with "late-" after it.
    void delay(const std::optional<Fault> &fault, bool late) const
    {
        // api calls this on either side of the work with opposite `late` values, so a delay fault
        // sleeps in one of the two calls only.
        if (!fault || fault->kind != "delay" || fault->late != late)
            return;
        // Sleeps in slices of at most 50 ms so that a stop is noticed soon: 120 is waited as 50,
        // 50 and 20.
        for (int waited = std::stoi(fault->arg); waited > 0 && !stopped(); waited -= 50)
            std::this_thread::sleep_for(std::chrono::milliseconds(std::min(waited, 50)));
    }

    // Promise a body, send a piece of it, and hang up.
    static void dropped(http::Response &res)
    {
        // 1000 bytes are promised and 14 sent; the shortfall is what makes the server end the
        // connection.
        res.declaredLength = 1000;
        res.provider
            = [](const auto &send, const std::atomic<bool> &) { send("{\"status\":\"SUC", 14); };
    }

    // The body one byte every `gap` milliseconds.
    static void trickled(http::Response &res, const std::string &body, int gap)
    {
        res.declaredLength = body.size();
        // The body is captured by copy because the provider runs after api has returned and its
        // reply is gone.
        res.provider = [body, gap](const auto &send, const std::atomic<bool> &stop) {
            for (const char c : body) {
                // Waits in steps of 10 ms, watching for the stop, so a gap is rounded up: 25 takes
                // three steps, 30 ms.
                for (int waited = 0; waited < gap && !stop; waited += 10)
                    std::this_thread::sleep_for(std::chrono::milliseconds(10));
                // A failed send means the client is out of reach. Returning early leaves the body
                // short, which ends the connection.
                if (stop || !send(&c, 1))
                    return;
            }
        };
    }

    std::optional<http::Response> control(const http::Request &req)
    {
        if (req.method == "POST" && req.path == "/control/fault")
            return setFault(req.body);
        if (req.method == "GET" && req.path == "/control/password-checks")
            return passwordChecks();
        if (req.method == "POST" && req.path == "/control/hold-password-checks")
            return holdPasswordChecks(req.body);
        if (req.method == "GET" && req.path == "/control/last-request") {
            // Held until the text is made, so the answer never shows a record half rebuilt.
            std::lock_guard lock(m_lastMutex);
            return http::Response::of(200, wire::jsonText(m_lastRequest));
        }
        // Not a control request: answer goes on to its 404.
        return std::nullopt;
    }

    // GET /control/password-checks: the checks made and under way, and the digests' parameters.
    http::Response passwordChecks()
    {
        const TicketingService::PasswordChecks checks = m_service.passwordChecks();
        wire::Json body = wire::Json::object();
        body["made"] = checks.made;
        body["unknownNames"] = checks.unknownNames;
        body["underWay"] = checks.underWay;
        body["unknownDigest"] = m_service.digestParameters("");
        wire::Json accounts = wire::Json::object();
        for (const std::string &name : { std::string("operator01"), std::string("operator02") })
            accounts[name] = m_service.digestParameters(name);
        body["accountDigests"] = accounts;
        return http::Response::of(200, wire::jsonText(body));
    }

    // POST /control/hold-password-checks {"hold": true or false}.
    http::Response holdPasswordChecks(const std::string &text)
    {
        // With exceptions off, malformed JSON yields a discarded value that is not an object, so
        // it meets the 400 below instead of throwing.
        const wire::Json body = wire::Json::parse(text, nullptr, false);
        if (!body.is_object() || !body.contains("hold") || !body["hold"].is_boolean())
            return http::Response::of(400, "{}");
        m_service.holdPasswordChecks(body["hold"].get<bool>());
        return http::Response::of(200, "{}");
    }

    // POST /control/fault {"endpoint": ..., "fault": KIND or null}.
    http::Response setFault(const std::string &text)
    {
        const wire::Json body = wire::Json::parse(text, nullptr, false);
        // The order matters: on a const object, reading a key that is absent is undefined, so
        // contains() must come before each lookup.
        if (!body.is_object() || !body.contains("endpoint") || !body["endpoint"].is_string()
            || !body.contains("fault"))
            return http::Response::of(400, "{}");
        // Stays empty when the JSON says null, which is passed on to clear the fault. Any other
        // value that does not parse gets 400 before setFault, leaving the current fault as it was.
        std::optional<Fault> fault;
        if (!body["fault"].is_null()) {
            fault = body["fault"].is_string() ? Fault::parse(body["fault"].get<std::string>())
                                              : std::nullopt;
            if (!fault)
                return http::Response::of(400, "{}");
        }
        m_service.setFault(body["endpoint"].get<std::string>(), fault);
        return http::Response::of(200, "{}");
    }

    TicketingService &m_service;
    const bool m_testControl;
    const std::atomic<bool> *m_stopping = nullptr;
    std::mutex m_lastMutex;
    // Starts as an empty object, so asking before any API request gives "{}".
    wire::Json m_lastRequest = wire::Json::object();
};

// Listens and answers until a signal (or, with --exit-with-stdin, the end of standard input).
int serve(TicketingService &service, const CommandLine &c)
{
    // Declared before the server, whose callbacks refer to it, and therefore destroyed after it.
    Front front(service, c.testControl);
    http::Server server(
        http::Server::Options { .certPath = c.certPath,
                                .keyPath = c.keyPath,
                                .limits = { .maxBodyBytes = maxBodyBytes } },
        [&](const http::Request &req) { return front.answer(req); },
        [&](int status, const std::string &reason) {
            return service.errorEnvelope(status, reason);
        },
        &Front::log);
    // Must come before run, when the first worker may call into front.
    front.setStopping(server.stopping());
    // Returns the port really bound, which differs from the one asked for when that is 0; the line
    // printed below needs it.
    const int bound = server.listen(c.host, c.port);
    // Set before the handlers are installed, so the first signal they catch already finds the
    // server.
    g_server = &server;
    std::signal(SIGINT, onSignal);
    std::signal(SIGTERM, onSignal);
    if (c.exitWithStdin) {
        std::thread([&server] {
            char buf[256];
            while (std::fread(buf, 1, sizeof buf, stdin) > 0) { }
            server.stop();
        }).detach();
    }
    // Printed only once the port is bound, so whoever waits for this line can connect. std::endl
    // flushes it, as output to a pipe would otherwise sit in the buffer.
    std::cout << "listening on https://" << c.host << ":" << bound << apiPrefix << std::endl;
    server.run();
    // Cleared while the server still exists, so a signal arriving later finds null and does
    // nothing.
    g_server = nullptr;
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    // Every file the service makes is its owner's alone, whatever makes it.
    ::umask(077);
    std::signal(SIGPIPE, SIG_IGN); // a peer that hangs up fails the write, not the service
    try {
        const CommandLine c = readCommandLine(argc, argv);
        if (c.help) {
            std::cout << usage;
            return 0;
        }
        // Built for --set-password as well, so the settings file must be valid there too.
        TicketingService service(serviceOptions(c));
        // Comes before the certificate and the listening, so setting a password takes no port and
        // can be done beside a running service.
        if (!c.setPasswordUser.empty())
            return setPassword(service, c.setPasswordUser);
        // Set before the service listens, so the very first request can meet its fault.
        for (const auto &[endpoint, fault] : c.faults)
            service.setFault(endpoint, fault);
        // Must precede serve: the server's constructor loads both files and throws when it cannot.
        ensureCertificate(c.certPath, c.keyPath);
        return serve(service, c);
    } catch (const std::exception &e) {
        std::cerr << "ticketing-service: " << e.what() << "\n";
        return 2;
    }
}
