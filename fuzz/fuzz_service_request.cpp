// The reference service's request handling: the only code of it that reads network input from
// anyone, signed in or not. TicketingService::handle with the endpoint, the body and the
// Authorization header as a client sends them, bearerUser of that header, openPasswordEnvelope
// of the body, jsonShapeRefusal (the depth check made before parsing) and requestForLog, the
// service's log line.
//
// Input: byte 0 chooses; the rest is the body.
//   bits 0-1  endpoint: auth/login, auth/resetPassword, sync/masterdata, sync/ticketdata
//   bit 2     sign the envelope (so the fuzzer gets past the checksum to the endpoints)
//   bit 3     seal the credentials: a string "userName"/"username" of "data" is encrypted, and
//             "password", "newPassword", "confirmPassword" are wrapped as the counter does
//   bits 4-5  Authorization: none, operator01's token, the token of a first sign-in (newcomer),
//             or the body's first line (the body is what follows it)
// Each input meets a fresh service over the same files, so a lock-out or a changed password of
// one input does not change the next.

#include "ticketingService.h"
#include "wire/wireCrypto.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <unistd.h>

namespace {

using wire::Json;

const std::string kChecksumKey = "FuzzChecksum16ch";
const std::string kAesKey = "FuzzAesKey-of-thirty-two-chars!!";
const std::string kAesIv = "FuzzInitVector16";
constexpr std::int64_t kNow = 1714550400123; // a fixed clock: what one run finds, all runs find

const char *const kEndpoints[]
    = { "auth/login", "auth/resetPassword", "sync/masterdata", "sync/ticketdata" };

std::string g_dir;
std::string g_pristineData; // the data file as every input first sees it
std::string g_bearer; // operator01's token
std::string g_firstLoginBearer; // newcomer's token, issued for a password change only

[[noreturn]] void fail(const std::string &what)
{
    std::fprintf(stderr, "\n*** contract broken: %s\n", what.c_str());
    std::fflush(stderr);
    std::abort();
}

TicketingService::Options options()
{
    TicketingService::Options o;
    o.keys = { kChecksumKey, kAesKey, kAesIv };
    o.jwtSecret = "fuzz-jwt-secret-of-at-least-32-characters";
    o.tokenLifetimeSecs = 3600;
    o.dataPath = g_dir + "/data.json";
    o.ordersPath = g_dir + "/orders.db";
    o.nowMillis = [] { return kNow; };
    o.cheapDigests = true;
    return o;
}

std::string readFile(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream content;
    content << in.rdbuf();
    return content.str();
}

void writeFile(const std::string &path, const std::string &content)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << content;
}

std::string sign(const Json &request, const Json &data)
{
    return wire::base64Encode(
        wire::hmacSha256(wire::jsonText(request) + "|" + wire::jsonText(data), kChecksumKey));
}

std::string sealPassword(const std::string &password)
{
    return wire::passwordEnvelope(password, kAesKey, std::string(16, '\x11'), kNow,
                                  std::string(16, '\x22'));
}

bool tooDeep(const Json &value)
{
    // The harness's own walk (jsonText) must not meet what the service refuses as too deep.
    std::vector<std::pair<const Json *, int>> stack { { &value, 1 } };
    while (!stack.empty()) {
        const auto [node, depth] = stack.back();
        stack.pop_back();
        if (depth > TicketingService::maxDepth)
            return true;
        if (node->is_structured())
            for (const auto &child : *node)
                stack.emplace_back(&child, depth + 1);
    }
    return false;
}

// The envelope with its credentials sealed and/or its signature made, as the input asks.
std::string prepare(const std::string &body, bool seal, bool resign, std::string *sealed)
{
    if (!seal && !resign)
        return body;
    Json envelope = Json::parse(body, nullptr, false);
    if (!envelope.is_object() || tooDeep(envelope))
        return body;
    if (seal && envelope.contains("data") && envelope["data"].is_object()) {
        Json &data = envelope["data"];
        for (const char *key : { "userName", "username" })
            if (data.contains(key) && data[key].is_string())
                data[key] = wire::base64Encode(
                    wire::aesCbcEncrypt(data[key].get<std::string>(), kAesKey, kAesIv));
        for (const char *key : { "password", "newPassword", "confirmPassword" })
            if (data.contains(key) && data[key].is_string()) {
                data[key] = sealPassword(data[key].get<std::string>());
                *sealed = data[key].get<std::string>();
            }
    }
    if (resign && envelope.contains("request") && envelope.contains("data"))
        envelope["signReq"] = sign(envelope["request"], envelope["data"]);
    return wire::jsonText(envelope);
}

Json loginEnvelope(const std::string &user, const std::string &password)
{
    Json request = Json::object();
    request["androidVersion"] = 0;
    for (const char *k : { "version", "appId", "client", "deviceName", "deviceOsName", "deviceIP" })
        request[k] = "";
    request["latitude"] = 0.0;
    request["longitude"] = 0.0;
    request["deviceUniqueId"] = "";
    Json data = Json::object();
    data["userName"] = user;
    data["password"] = password;
    Json e = Json::object();
    e["data"] = data;
    e["request"] = request;
    e["type"] = "login";
    e["signReq"] = "";
    return e;
}

std::string signIn(TicketingService &service, const std::string &user)
{
    std::string sealed;
    const std::string body
        = prepare(wire::jsonText(loginEnvelope(user, "Secret@123")), true, true, &sealed);
    const Reply reply = service.handle("auth/login", body, "");
    if (reply.status != 200)
        fail("the harness cannot sign in " + user + ": " + reply.body);
    return "Bearer "
        + Json::parse(reply.body)["data"]["userCredentials"]["token"].get<std::string>();
}

void checkReply(const Reply &reply)
{
    if (reply.status == 500)
        fail("an internal error: " + reply.body);
    const Json body = Json::parse(reply.body, nullptr, false);
    if (!body.is_object())
        fail("a reply that is not a JSON object");
    for (const char *key : { "status", "code", "message", "checksum" })
        if (!body.contains(key) || !body[key].is_string())
            fail(std::string("a reply without the text \"") + key + "\"");
    if ((reply.status == 200) != (body["status"] == "SUCCESS"))
        fail("HTTP status and reply status disagree");
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    const std::string base = std::filesystem::exists("/dev/shm") ? "/dev/shm" : "/tmp";
    std::string pattern = base + "/service-fuzz-XXXXXX";
    if (!mkdtemp(pattern.data()))
        fail("cannot create a folder below " + base);
    g_dir = pattern;
    {
        TicketingService service(options());
        service.setPassword("operator01", "Secret@123");
        service.setPassword("newcomer", "Secret@123");
        service.setPassword("elsewhere", "Secret@123");
    }
    // newcomer must choose a password at the next sign-in; elsewhere works at another counter.
    Json data = Json::parse(readFile(g_dir + "/data.json"));
    for (Json &account : data["accounts"]) {
        if (account["userName"] == "newcomer")
            account["firstLogin"] = true;
        if (account["userName"] == "elsewhere")
            account["counterId"] = "CNT02";
    }
    g_pristineData = data.dump(1);
    writeFile(g_dir + "/data.json", g_pristineData);
    TicketingService service(options());
    g_bearer = signIn(service, "operator01");
    g_firstLoginBearer = signIn(service, "newcomer");
    if (service.bearerUser(g_firstLoginBearer))
        fail("the token of a first sign-in passes as a full token");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *bytes, std::size_t size)
{
    if (size == 0)
        return 0;
    const unsigned choice = bytes[0];
    std::string rest(reinterpret_cast<const char *>(bytes) + 1, size - 1);
    const std::string endpoint = kEndpoints[choice & 3];
    std::string authorization;
    switch ((choice >> 4) & 3) {
    case 1:
        authorization = g_bearer;
        break;
    case 2:
        authorization = g_firstLoginBearer;
        break;
    case 3: {
        const auto newline = rest.find('\n');
        authorization = rest.substr(0, newline);
        rest = newline == std::string::npos ? std::string() : rest.substr(newline + 1);
        break;
    }
    default:
        break;
    }
    std::string sealed;
    const std::string body = prepare(rest, choice & 8, choice & 4, &sealed);

    writeFile(g_dir + "/data.json", g_pristineData);
    try {
        TicketingService service(options());

        const std::optional<std::string> user = service.bearerUser(authorization);
        if (user && authorization != g_bearer)
            fail("a bearer this service never issued passes: " + authorization.substr(0, 200));

        const Reply reply = service.handle(endpoint, body, authorization);
        checkReply(reply);
        if (reply.status == 200 && authorization == g_firstLoginBearer
            && endpoint.compare(0, 5, "sync/") == 0)
            fail("the token of a first sign-in was accepted by " + endpoint);
        if (reply.status == 200 && endpoint == "sync/ticketdata") {
            // Accepted: every order is the token's own user's or a colleague's at the same
            // counter (newcomer shares operator01's CNT01; elsewhere works at CNT02), and names
            // that counter.
            const Json e = Json::parse(body);
            for (const Json &order : e["data"]["ticketDetails"])
                if (!order.contains("userId")
                    || !(order["userId"] == *user || order["userId"] == "newcomer")
                    || !order.contains("counterId") || order["counterId"] != "CNT01")
                    fail("an upload carried another counter's order");
        }

        // The one-pass check of depth agrees with the tree: a body it lets through is never
        // deeper than the bound once parsed.
        if (jsonShapeRefusal(body, TicketingService::maxDepth, body.size() + 1).empty()) {
            const Json parsed = Json::parse(body, nullptr, false);
            if (!parsed.is_discarded() && wire::deeperThan(parsed, TicketingService::maxDepth))
                fail("a body deeper than the bound passed the depth check");
        }

        const std::string line = requestForLog(body);
        if (line.size() > 303)
            fail("a log line longer than its bound");
        if (!sealed.empty() && line.find(sealed) != std::string::npos)
            fail("a password envelope reached the log line");
    } catch (const std::exception &e) {
        fail(std::string("unexpected exception: ") + e.what());
    }

    try {
        wire::openPasswordEnvelope(rest, kAesKey);
    } catch (const wire::CryptoError &) {
    } catch (const std::exception &e) {
        fail(std::string("openPasswordEnvelope threw ") + e.what());
    }
    return 0;
}
