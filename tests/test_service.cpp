// The reference ticketing service's own checks, driven without a network: the envelope and its
// signature, the password unwrap, tokens, and idempotent order uploads.

#include "services/encrypt_decrypt.h"
#include "services/jwt.h"
#include "support/referenceService.h"
#include "support/testEnv.h"
#include "ticketingService.h"
#include "wire/wireCrypto.h"

namespace {

using wire::Json;

// Plays the counter's side against a TicketingService held in memory. envelope(), sign() and
// wrap() build requests with the same m_keys the service is given, post() hands them to handle(),
// and m_nowMillis is the clock both sides read, so a test moves time by changing that member.
class ServiceTest : public StoreTest
{
protected:
    void SetUp() override
    {
        StoreTest::SetUp();
        const Settings s = testSettings();
        // Filled before makeService() runs, because that copies the keys into the service's
        // options.
        m_keys = { s.checksumKey.toStdString(), s.aesKey.toStdString(), s.aesIv.toStdString() };
        m_service = makeService();
        m_service->setPassword("operator01", "Secret@123");
    }

    // Each instance opens the same two files under m_root, so a second one finds the passwords and
    // orders the first has stored.
    std::unique_ptr<TicketingService> makeService()
    {
        TicketingService::Options o;
        o.keys = m_keys;
        o.tokenLifetimeSecs = 3600;
        o.dataPath = m_root.filePath("service-data.json").toStdString();
        o.ordersPath = m_root.filePath("service-orders.db").toStdString();
        // Reads the member on each call, so a later change to m_nowMillis reaches a service that
        // is already built.
        o.nowMillis = [this] { return m_nowMillis; };
        o.cheapDigests = true;
        return std::make_unique<TicketingService>(o);
    }

    static Json requestBlock() { return counterRequestBlock("10.0.0.7", 26.9124, "4C4C4544-0042"); }

    // Keys go in as data, request, type, signReq, and that order matters: the service answers 400
    // when they are reordered. The signature comes last because it is computed from the request
    // and data already in place.
    Json envelope(const Json &data, const std::string &type) const
    {
        Json e = Json::object();
        e["data"] = data;
        e["request"] = requestBlock();
        e["type"] = type;
        e["signReq"] = sign(e);
        return e;
    }

    // The signed text is the request's JSON, a bar, then the data's JSON. The type is not part of
    // it, so changing only the type leaves the signature valid.
    std::string sign(const Json &e) const
    {
        return wire::base64Encode(wire::hmacSha256(
            wire::jsonText(e["request"]) + "|" + wire::jsonText(e["data"]), m_keys.checksumKey));
    }

    // The password wrapped as the counter does, at a chosen time.
    std::string wrap(const std::string &password, std::int64_t millis) const
    {
        // Random bytes are drawn afresh on each call, while the time is the caller's, which lets a
        // test send a password that is already stale.
        return wire::passwordEnvelope(password, m_keys.aesKey, wire::secureRandomBytes(16), millis,
                                      wire::secureRandomBytes(16));
    }

    Json loginData(const std::string &user, const std::string &password, std::int64_t millis) const
    {
        Json d = Json::object();
        d["userName"] = SecurityUtil::_encrypt(QString::fromStdString(user)).toStdString();
        d["password"] = wrap(password, millis);
        return d;
    }

    // The authorization argument is the whole header value, "Bearer " included, as signIn()
    // returns it. Left out, the request carries no token.
    Reply post(const std::string &endpoint, const Json &e, const std::string &authorization = {})
    {
        return m_service->handle(endpoint, wire::jsonText(e), authorization);
    }

    std::string signIn()
    {
        const Reply r = post("auth/login",
                             envelope(loginData("operator01", "Secret@123", m_nowMillis), "login"));
        // An ASSERT cannot be used in a function that returns a value, so a failed sign-in is
        // recorded here with its body and the function carries on.
        EXPECT_EQ(r.status, 200) << r.body;
        return "Bearer "
            + Json::parse(r.body)["data"]["userCredentials"]["token"].get<std::string>();
    }

    static std::string message(const Reply &r)
    {
        return Json::parse(r.body)["message"].get<std::string>();
    }

    ServiceKeys m_keys;
    std::int64_t m_nowMillis = 1714550400123;
    // Declared after m_nowMillis, so it is destroyed first and its clock callback never outlives
    // the member it reads.
    std::unique_ptr<TicketingService> m_service;
};

} // namespace

TEST_F(ServiceTest, RefusesEnvelopesThatAreMalformedOrBadlySigned)
{
    // The unspoilt envelope must pass first; otherwise the refusals below could have some cause
    // other than the spoiling.
    const Json good = envelope(loginData("operator01", "Secret@123", m_nowMillis), "login");
    ASSERT_EQ(post("auth/login", good).status, 200);

    struct Case
    {
        const char *what;
        std::function<void(Json &)> spoil;
    };
    // Cases that leave signReq alone after changing data or request test the signature itself.
    // Cases that call sign() again carry a matching signature, so their 400 has to come from a
    // check on type, keys, value kinds or depth.
    const std::vector<Case> cases = {
        { "data changed after signing",
          [](Json &e) { e["data"]["userName"] = "d4icZCLA6wSPNPs0vI03mw=="; } },
        { "request changed after signing", [](Json &e) { e["request"]["deviceIP"] = "10.0.0.8"; } },
        { "empty signature", [](Json &e) { e["signReq"] = ""; } },
        { "signature not a string", [](Json &e) { e["signReq"] = 5; } },
        { "wrong type",
          [this](Json &e) {
              e["type"] = "master";
              e["signReq"] = sign(e);
          } },
        { "envelope keys reordered",
          [](Json &e) {
              // Request and data keep their own contents, so the old signature still matches and
              // only the order of the outer keys is wrong.
              Json r = Json::object();
              for (const char *k : { "request", "data", "type", "signReq" })
                  r[k] = e[k];
              e = r;
          } },
        { "request key missing",
          [this](Json &e) {
              e["request"].erase("deviceIP");
              e["signReq"] = sign(e);
          } },
        { "request keys reordered",
          [this](Json &e) {
              Json r = Json::object();
              // Inserting this key first fixes its place; the loop then overwrites its value
              // without moving it, so the order changes and the contents do not.
              r["version"] = "";
              for (const auto &[k, v] : e["request"].items())
                  r[k] = v;
              e["request"] = r;
              e["signReq"] = sign(e);
          } },
        { "latitude as text",
          [this](Json &e) {
              e["request"]["latitude"] = "26.9";
              e["signReq"] = sign(e);
          } },
        { "extra envelope key", [](Json &e) { e["extra"] = 1; } },
        { "nested too deeply",
          [this](Json &e) {
              // Starts as one empty array and is wrapped 200 times, which gives 201 nested arrays
              // inside data.
              Json deep = Json::array();
              for (int i = 0; i < 200; ++i)
                  deep = Json::array({ deep });
              e["data"]["deep"] = deep;
              e["signReq"] = sign(e);
          } },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Json e = good;
        c.spoil(e);
        const Reply r = post("auth/login", e);
        EXPECT_EQ(r.status, 400);
        const Json body = Json::parse(r.body);
        for (const char *k : { "status", "code", "message", "checksum" })
            EXPECT_TRUE(body[k].is_string()) << k;
    }
    // These bodies go straight to handle(), since post() can only send well-formed JSON. They
    // cover empty, non-JSON, an array in place of an object, a cut-off object, and 5000 open
    // brackets, which must be refused without exhausting the parser.
    for (const std::string &body : std::vector<std::string> {
             "", "not json", "[1,2]", "{\"data\":", std::string(5000, '[') }) {
        const Reply r = m_service->handle("auth/login", body, {});
        EXPECT_EQ(r.status, 400) << body.substr(0, 20);
    }
    // A valid envelope for an unknown endpoint is told apart from a bad envelope: 404, not 400.
    EXPECT_EQ(m_service->handle("auth/other", wire::jsonText(good), {}).status, 404);
}

TEST_F(ServiceTest, UnwrapsPasswordsAndRefusesStaleOnes)
{
    struct Case
    {
        const char *what;
        std::string password;
        std::int64_t offsetMillis;
        int status;
    };
    const std::int64_t minute = 60 * 1000;
    // The limit on age lies between nine and eleven minutes, and a time too far ahead is refused
    // as well. A stale wrap answers 400 even with the right password; 401 is kept for a fresh wrap
    // of a wrong one.
    const std::vector<Case> cases = {
        { "right password, now", "Secret@123", 0, 200 },
        { "nine minutes old", "Secret@123", -9 * minute, 200 },
        { "eleven minutes old", "Secret@123", -11 * minute, 400 },
        { "eleven minutes ahead", "Secret@123", 11 * minute, 400 },
        { "wrong password", "Secret@124", 0, 401 },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(post("auth/login",
                       envelope(loginData("operator01", c.password, m_nowMillis + c.offsetMillis),
                                "login"))
                      .status,
                  c.status);
    }
    Json garbage = loginData("operator01", "Secret@123", m_nowMillis);
    // Valid base64 that does not unwrap to a password counts as a malformed request, hence 400 and
    // not 401.
    garbage["password"] = wire::base64Encode(std::string(48, 'x'));
    EXPECT_EQ(post("auth/login", envelope(garbage, "login")).status, 400);
    // An unknown name gets the same 401 as a wrong password.
    EXPECT_EQ(post("auth/login", envelope(loginData("nobody", "Secret@123", m_nowMillis), "login"))
                  .status,
              401);
}

TEST_F(ServiceTest, SignInAnswersWhatTheCounterReliesOn)
{
    const Reply r
        = post("auth/login", envelope(loginData("operator01", "Secret@123", m_nowMillis), "login"));
    ASSERT_EQ(r.status, 200);
    const Json reply = Json::parse(r.body);
    EXPECT_EQ(reply["status"], "SUCCESS");
    const Json &c = reply["data"]["userCredentials"];
    EXPECT_EQ(SecurityUtil::_decrypt(QString::fromStdString(c["userName"].get<std::string>())),
              "operator01");
    const QString token = QString::fromStdString(c["token"].get<std::string>());
    // Milliseconds are cut to whole seconds before the lifetime is added: 1714550400123 becomes
    // 1714550400, plus 3600 gives 1714554000. The expiry inside the token and the tokenExp field
    // must agree on it.
    EXPECT_EQ(jwtExpiry(token), m_nowMillis / 1000 + 3600);
    EXPECT_EQ(c["tokenExp"].get<std::int64_t>(), m_nowMillis / 1000 + 3600);
    EXPECT_EQ(reply["data"]["monument"]["monuments"][0]["code"], 1204);
    EXPECT_TRUE(reply["data"]["monument"]["cityCode"].is_number_integer());

    // Master data with that token: charges travel as reals.
    Json asked = Json::object();
    asked["monument"] = Json::array({ Json { { "mnmtCd", 1204 }, { "visitDate", "05/01/2024" } } });
    const Reply m
        = post("sync/masterdata", envelope(asked, "master"), "Bearer " + token.toStdString());
    ASSERT_EQ(m.status, 200) << m.body;
    // Searched in the raw text because 0 and 0.0 compare equal once parsed, so a parsed check
    // would miss a charge sent as an integer.
    EXPECT_NE(m.body.find("\"additionalCharge\":0.0"), std::string::npos) << m.body;
    EXPECT_EQ(Json::parse(m.body)["data"]["ntnlData"][0]["ntnlAmt"].size(), 4u);
}

TEST_F(ServiceTest, SyncEndpointsNeedAValidUnexpiredToken)
{
    Json asked = Json::object();
    asked["monument"] = Json::array();
    // One envelope serves all the calls below, so a change from 200 to 401 can only come from the
    // token or the clock.
    const Json e = envelope(asked, "master");
    const std::string bearer = signIn();
    EXPECT_EQ(post("sync/masterdata", e, bearer).status, 200);
    EXPECT_EQ(post("sync/masterdata", e).status, 401);
    EXPECT_EQ(post("sync/masterdata", e, "Bearer not.a.token").status, 401);
    std::string forged = bearer;
    // Picks a letter different from the present last one, so the token is altered whatever it
    // ended with.
    forged.back() = forged.back() == 'A' ? 'B' : 'A';
    EXPECT_EQ(post("sync/masterdata", e, forged).status, 401);
    // A token from another instance (another secret) is refused.
    auto other = makeService();
    // This instance shares the keys, files and clock of the first, so none of those is enough to
    // make a token acceptable to it.
    EXPECT_EQ(other->handle("sync/masterdata", wire::jsonText(e), bearer).status, 401);
    // One second past the 3600-second lifetime.
    m_nowMillis += 3601 * 1000;
    EXPECT_EQ(post("sync/masterdata", e, bearer).status, 401);
}

TEST_F(ServiceTest, UploadsAreStoredOncePerOrderNumber)
{
    const std::string bearer = signIn();
    auto batch = [](const std::string &id, std::vector<std::string> orders) {
        Json d = Json::object();
        d["batchId"] = id;
        d["ticketDetails"] = Json::array();
        for (const auto &o : orders)
            d["ticketDetails"].push_back(
                Json { { "orderNo", o }, { "userId", "operator01" }, { "status", "PRINTED" } });
        return d;
    };
    const Json first = envelope(batch("CNT01000001", { "A1", "A2", "A3" }), "ticketdata");
    EXPECT_EQ(post("sync/ticketdata", first, bearer).status, 200);
    // The identical batch sent again must succeed, so a counter that missed the first answer can
    // simply resend.
    EXPECT_EQ(post("sync/ticketdata", first, bearer).status, 200);
    EXPECT_EQ(post("sync/ticketdata", envelope(batch("CNT01000002", { "A3", "A4" }), "ticketdata"),
                   bearer)
                  .status,
              200);
    const QString orders = m_root.filePath("service-orders.db");
    // Seven order entries were sent in three uploads, but only A1, A2, A3 and A4 are distinct.
    EXPECT_EQ(RawDb(orders).scalar("SELECT COUNT(*) FROM uploaded_orders").toInt(), 4);
    // A repeated order number keeps its single row and takes the batch id of the latest upload.
    EXPECT_EQ(RawDb(orders)
                  .scalar("SELECT batch_id FROM uploaded_orders WHERE order_no = 'A3'")
                  .toString(),
              "CNT01000002");
    // A malformed batch stores nothing.
    Json bad = batch("CNT01000003", { "B1" });
    // The second entry has no orderNo. B1 ahead of it is well formed, yet the count must stay at
    // 4, so a batch is stored whole or not at all.
    bad["ticketDetails"].push_back(Json { { "userId", "operator01" }, { "status", "PRINTED" } });
    EXPECT_EQ(post("sync/ticketdata", envelope(bad, "ticketdata"), bearer).status, 400);
    EXPECT_EQ(RawDb(orders).scalar("SELECT COUNT(*) FROM uploaded_orders").toInt(), 4);
}

TEST_F(ServiceTest, PasswordResetReplacesThePasswordAndSurvivesARestart)
{
    // Each wrap has its own random bytes, so the new password and its confirmation differ on the
    // wire even when equal; they can only be compared once unwrapped. The name key here is
    // username, where a login uses userName.
    auto reset = [&](const std::string &old, const std::string &fresh, const std::string &confirm) {
        Json d = Json::object();
        d["username"] = SecurityUtil::_encrypt("operator01").toStdString();
        d["password"] = wrap(old, m_nowMillis);
        d["newPassword"] = wrap(fresh, m_nowMillis);
        d["confirmPassword"] = wrap(confirm, m_nowMillis);
        return post("auth/resetPassword", envelope(d, "reset-password"));
    };
    EXPECT_EQ(reset("Secret@123", "Newer@1234", "Other@1234").status, 400);
    EXPECT_EQ(reset("Wrong@123", "Newer@1234", "Newer@1234").status, 401);
    EXPECT_EQ(reset("Secret@123", "Newer@1234", "Newer@1234").status, 200);
    // The new instance is built before the old one is destroyed, so the reset must already be in
    // the file by now and cannot wait for a destructor. setPassword() is not called again.
    m_service = makeService();
    EXPECT_EQ(
        post("auth/login", envelope(loginData("operator01", "Secret@123", m_nowMillis), "login"))
            .status,
        401);
    EXPECT_EQ(
        post("auth/login", envelope(loginData("operator01", "Newer@1234", m_nowMillis), "login"))
            .status,
        200);
    QFile data(m_root.filePath("service-data.json"));
    // Must stop the test on failure, since an unreadable file would also seem not to contain the
    // password.
    ASSERT_TRUE(data.open(QIODevice::ReadOnly));
    EXPECT_FALSE(data.readAll().contains("Newer@1234"));
}

TEST_F(ServiceTest, ALockOutEndsAfterFiveMinutes)
{
    auto signInWith = [&](const std::string &password) {
        return post("auth/login",
                    envelope(loginData("operator01", password, m_nowMillis), "login"))
            .status;
    };
    // The failure that reaches the limit still answers 401; the lock shows from the next attempt
    // on, even with the right password.
    for (int i = 0; i < TicketingService::maxFailedPasswordChecks; ++i)
        EXPECT_EQ(signInWith("Wrong@123"), 401);
    EXPECT_EQ(signInWith("Secret@123"), 429);
    // The clock stood still during the failures, so the lock began at this same time and has one
    // millisecond left after this step.
    m_nowMillis += TicketingService::lockoutMillis - 1;
    EXPECT_EQ(signInWith("Secret@123"), 429);
    // The lock ends exactly at lockoutMillis, and the attempt refused a millisecond earlier has
    // not extended it.
    m_nowMillis += 1;
    EXPECT_EQ(signInWith("Secret@123"), 200);
    // A passing check clears the count: four more failures do not lock.
    for (int i = 0; i < TicketingService::maxFailedPasswordChecks - 1; ++i)
        EXPECT_EQ(signInWith("Wrong@123"), 401);
    EXPECT_EQ(signInWith("Secret@123"), 200);
}

TEST(ServiceFaults, ParseOnlyKnownKinds)
{
    // The form is an optional late- prefix, a kind, an optional argument after a colon and an
    // optional @ count. In raw:a@b no number follows the @, so it stays part of the argument.
    for (const char *ok : { "drop", "delay:3000", "http-error:503", "status:Success", "raw:{}",
                            "numeric-code", "late-drop@2", "late-delay:1500", "raw:a@b",
                            "trickle:50", "raw-error:{" })
        EXPECT_TRUE(Fault::parse(ok).has_value()) << ok;
    // Refused here are a missing or non-numeric argument, a status that is no error, an unknown
    // kind, a bare prefix, and a count that is zero or not a number.
    for (const char *bad : { "", "delay", "delay:x", "http-error:200", "explode", "status:",
                             "drop@0", "late-", "late-explode", "drop@x" })
        EXPECT_FALSE(Fault::parse(bad).has_value()) << bad;
    const Fault f = *Fault::parse("late-http-error:500@3");
    EXPECT_EQ(f.kind, "http-error");
    EXPECT_EQ(f.arg, "500");
    EXPECT_TRUE(f.late);
    EXPECT_EQ(f.nth, 3);
    EXPECT_EQ(Fault::parse("raw:a@b")->arg, "a@b");
}

TEST_F(ServiceTest, ACountedFaultMeetsOnlyItsRequestAndALateOneStoresTheUploadFirst)
{
    const std::string bearer = signIn();
    auto upload = [&](const std::string &orderNo) {
        Json d = Json::object();
        d["batchId"] = "CNT01" + orderNo;
        d["ticketDetails"] = Json::array(
            { Json { { "orderNo", orderNo }, { "userId", "operator01" }, { "status", "PRINTED" } } });
        return post("sync/ticketdata", envelope(d, "ticketdata"), bearer);
    };
    // The count runs over requests to this endpoint: A1 is the first and passes, A2 is the second
    // and fails, A3 passes again. That leaves A1 and A3 stored.
    m_service->setFault("sync/ticketdata", Fault::parse("http-error:500@2"));
    EXPECT_EQ(upload("A1").status, 200);
    EXPECT_EQ(upload("A2").status, 500);
    EXPECT_EQ(upload("A3").status, 200) << "met once, then gone";
    EXPECT_EQ(m_service->storedOrderCount(), 2) << "an early fault stores nothing";

    // Three uploads have gone before, yet @1 meets the next one, so counting starts again when a
    // fault is set.
    m_service->setFault("sync/ticketdata", Fault::parse("late-drop@1"));
    EXPECT_TRUE(upload("A4").drop);
    // Only the first colon separates kind from argument, so the colon within the cut-off JSON is
    // sent as part of the body.
    m_service->setFault("sync/ticketdata", Fault::parse("late-raw:{\"status\":"));
    EXPECT_EQ(upload("A5").body, "{\"status\":");
    // A4 and A5 join A1 and A3, although neither upload got a normal answer.
    EXPECT_EQ(m_service->storedOrderCount(), 4) << "late faults store the upload";
}

TEST(ServiceLog, MasksPasswordsAndTokens)
{
    // Each value to be hidden ends in the same word, so one search covers all three, including the
    // two inside an array. Finding userName afterwards shows that the line was masked and not just
    // emptied.
    const std::string line = requestForLog(
        R"({"data":{"userName":"u","password":"p-secret","nested":[{"refreshToken":"r-secret","token":"t-secret"}]}})");
    EXPECT_EQ(line.find("secret"), std::string::npos) << line;
    EXPECT_NE(line.find("userName"), std::string::npos);
}
