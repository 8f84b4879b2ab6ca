// The reference ticketing service's own checks, driven without a network: the envelope and its
// signature, the password unwrap, tokens, and idempotent order uploads.

#include "httpServer.h"
#include "services/encrypt_decrypt.h"
#include "services/jwt.h"
#include "support/referenceService.h"
#include "support/testEnv.h"
#include "ticketingService.h"
#include "wire/wireCrypto.h"

namespace {

using wire::Json;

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

    std::unique_ptr<TicketingService> makeService(std::size_t maxTrackedNames = 100000)
    {
        TicketingService::Options o;
        o.keys = m_keys;
        o.jwtSecret = m_jwtSecret;
        o.maxTrackedNames = maxTrackedNames;
        o.tokenLifetimeSecs = 3600;
        o.dataPath = m_root.filePath("service-data.json").toStdString();
        o.ordersPath = m_root.filePath("service-orders.db").toStdString();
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

    // Changes the data file as an administrator would, then starts the service again on it.
    void editData(const std::function<void(Json &)> &edit)
    {
        m_service.reset();
        QFile file(m_root.filePath("service-data.json"));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        Json data = Json::parse(file.readAll().toStdString());
        file.close();
        edit(data);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(QByteArray::fromStdString(data.dump(1)));
        file.close();
        m_service = makeService();
    }

    static Json order(const std::string &orderNo, const std::string &status = "PRINTED")
    {
        return Json { { "orderNo", orderNo },
                      { "userId", "operator01" },
                      { "counterId", "CNT01" },
                      { "status", status } };
    }

    static std::string message(const Reply &r)
    {
        return Json::parse(r.body)["message"].get<std::string>();
    }

    ServiceKeys m_keys;
    std::string m_jwtSecret = "a-secret-the-service-keeps-across-restarts";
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
    const Json e = envelope(asked, "master");
    const std::string bearer = signIn();
    EXPECT_EQ(post("sync/masterdata", e, bearer).status, 200);
    EXPECT_EQ(post("sync/masterdata", e).status, 401);
    EXPECT_EQ(post("sync/masterdata", e, "Bearer not.a.token").status, 401);
    std::string forged = bearer;
    forged.back() = forged.back() == 'A' ? 'B' : 'A';
    EXPECT_EQ(post("sync/masterdata", e, forged).status, 401);
    // A token from another instance (another secret) is refused.
    m_jwtSecret = {};
    auto other = makeService();
    EXPECT_EQ(other->handle("sync/masterdata", wire::jsonText(e), bearer).status, 401);
    m_nowMillis += 3601 * 1000;
    EXPECT_EQ(post("sync/masterdata", e, bearer).status, 401);
}

TEST_F(ServiceTest, AnUploadedOrderIsStoredOnceAndNeverChanged)
{
    const std::string bearer = signIn();
    auto batch = [](const std::string &id, std::vector<Json> orders) {
        Json d = Json::object();
        d["batchId"] = id;
        d["ticketDetails"] = Json::array();
        for (const auto &o : orders)
            d["ticketDetails"].push_back(o);
        return d;
    };
    const Json first
        = envelope(batch("CNT01000001", { order("A1"), order("A2"), order("A3") }), "ticketdata");
    EXPECT_EQ(post("sync/ticketdata", first, bearer).status, 200);
    EXPECT_EQ(post("sync/ticketdata", first, bearer).status, 200);
    EXPECT_EQ(post("sync/ticketdata",
                   envelope(batch("CNT01000002", { order("A3"), order("A4") }), "ticketdata"),
                   bearer)
                  .status,
              200);
    const QString orders = m_root.filePath("service-orders.db");
    auto count
        = [&] { return RawDb(orders).scalar("SELECT COUNT(*) FROM uploaded_orders").toInt(); };
    auto storedA3 = [&] {
        return RawDb(orders).query(
            "SELECT batch_id, order_json FROM uploaded_orders WHERE order_no = 'A3'");
    };
    EXPECT_EQ(count(), 4);
    const auto a3 = storedA3();
    ASSERT_EQ(a3.size(), 1u);
    EXPECT_EQ(a3[0][0].toString(), "CNT01000001") << "the row of the first upload stays as it was";

    // The seller's own changed copy (cancelled afterwards) is refused, and the refusal is logged;
    // nothing of its batch is stored.
    testing::internal::CaptureStderr();
    const Reply changed = post(
        "sync/ticketdata",
        envelope(batch("CNT01000003", { order("A5"), order("A3", "CANCELLED") }), "ticketdata"),
        bearer);
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_EQ(changed.status, 409);
    EXPECT_EQ(message(changed), "Order A3 is stored already with other content");
    EXPECT_NE(log.find("refused order A3 of batch CNT01000003 from operator01"), std::string::npos)
        << log;
    EXPECT_EQ(count(), 4);
    EXPECT_EQ(storedA3(), a3);

    // A malformed batch stores nothing; nor does an order that names another counter.
    Json bad = batch("CNT01000004", { order("B1") });
    bad["ticketDetails"].push_back(Json { { "userId", "operator01" }, { "status", "PRINTED" } });
    EXPECT_EQ(post("sync/ticketdata", envelope(bad, "ticketdata"), bearer).status, 400);
    for (const Json &counterId : { Json("CNT02"), Json(""), Json(1), Json() }) {
        SCOPED_TRACE(counterId.dump());
        Json elsewhere = order("B2");
        if (counterId.is_null())
            elsewhere.erase("counterId");
        else
            elsewhere["counterId"] = counterId;
        EXPECT_EQ(post("sync/ticketdata",
                       envelope(batch("CNT01000005", { order("B1"), elsewhere }), "ticketdata"),
                       bearer)
                      .status,
                  403);
    }
    EXPECT_EQ(count(), 4);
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
        return post("auth/login", envelope(loginData("operator01", password, m_nowMillis), "login"))
            .status;
    };
    for (int i = 0; i < TicketingService::maxFailedPasswordChecks; ++i)
        EXPECT_EQ(signInWith("Wrong@123"), 401);
    EXPECT_EQ(signInWith("Secret@123"), 429);
    m_nowMillis += TicketingService::lockoutMillis - 1;
    EXPECT_EQ(signInWith("Secret@123"), 429);
    m_nowMillis += 1;
    EXPECT_EQ(signInWith("Secret@123"), 200);
    // A passing check clears the count: four more failures do not lock.
    for (int i = 0; i < TicketingService::maxFailedPasswordChecks - 1; ++i)
        EXPECT_EQ(signInWith("Wrong@123"), 401);
    EXPECT_EQ(signInWith("Secret@123"), 200);
}

TEST_F(ServiceTest, ATokenEndsWithItsPasswordAndItsAccount)
{
    Json asked = Json::object();
    asked["monument"] = Json::array();
    const Json master = envelope(asked, "master");
    Json data = Json::object();
    data["batchId"] = "CNT01000001";
    data["ticketDetails"] = Json::array({ order("A1") });
    const Json upload = envelope(data, "ticketdata");

    // The secret is kept across a restart: a token outlives the process, not its password.
    std::string bearer = signIn();
    m_service = makeService();
    EXPECT_EQ(post("sync/masterdata", master, bearer).status, 200);

    m_service->setPassword("operator01", "Changed@123");
    EXPECT_EQ(post("sync/masterdata", master, bearer).status, 401)
        << "issued under the old password";
    EXPECT_EQ(post("sync/ticketdata", upload, bearer).status, 401);
    const Reply again = post(
        "auth/login", envelope(loginData("operator01", "Changed@123", m_nowMillis), "login"));
    ASSERT_EQ(again.status, 200);
    bearer = "Bearer "
        + Json::parse(again.body)["data"]["userCredentials"]["token"].get<std::string>();
    EXPECT_EQ(post("sync/masterdata", master, bearer).status, 200);

    // The account is removed from the data file: its token, own-name uploads too, is refused.
    editData([](Json &d) { d["accounts"] = Json::array(); });
    EXPECT_EQ(post("sync/masterdata", master, bearer).status, 401);
    EXPECT_EQ(post("sync/ticketdata", upload, bearer).status, 401);
    EXPECT_EQ(m_service->storedOrderCount(), 0);
}

TEST_F(ServiceTest, MasterDataHoldsEachOfTheAccountsMonumentsOnceAndIsBounded)
{
    // 1204 is operator01's; 777 exists but is not the account's.
    editData([](Json &d) {
        Json other = d["monuments"][0];
        other["code"] = 777;
        other["name"] = "Elsewhere";
        d["monuments"].push_back(other);
    });
    const std::string bearer = signIn();
    auto ask = [&](const std::vector<int> &codes) {
        Json asked = Json::object();
        asked["monument"] = Json::array();
        for (const int code : codes)
            asked["monument"].push_back(Json { { "mnmtCd", code }, { "visitDate", "05/01/2024" } });
        return post("sync/masterdata", envelope(asked, "master"), bearer);
    };
    auto codesOf = [](const Reply &r) {
        std::vector<int> codes;
        const Json reply = Json::parse(r.body);
        for (const Json &entry : reply["data"]["ntnlData"])
            codes.push_back(entry["monumentCd"].get<int>());
        return codes;
    };
    const Reply repeated = ask(std::vector<int>(TicketingService::maxMasterDataEntries, 1204));
    ASSERT_EQ(repeated.status, 200) << repeated.body;
    EXPECT_EQ(codesOf(repeated), std::vector<int> { 1204 }) << "asked 500 times, sent once";
    const Reply mixed = ask({ 777, 1204, 4242, 1204, 777 });
    ASSERT_EQ(mixed.status, 200);
    EXPECT_EQ(codesOf(mixed), std::vector<int> { 1204 }) << "only the account's own monuments";
    EXPECT_EQ(ask(std::vector<int>(TicketingService::maxMasterDataEntries + 1, 1204)).status, 400);

    // A monument whose fees alone pass the reply's bound.
    editData([](Json &d) {
        Json &fees = d["monuments"][0]["fees"];
        const Json fee = fees[0];
        while (fees.size() * 100 < TicketingService::maxMasterDataReplyBytes)
            fees.push_back(fee);
    });
    const Reply huge = ask({ 1204 });
    EXPECT_EQ(huge.status, 413);
    EXPECT_LT(huge.body.size(), 1000u);
}

TEST_F(ServiceTest, FailedSignInsAreTrackedForBoundedNamesInABoundedTable)
{
    m_service = makeService(4);
    auto signInAs = [&](const std::string &name, const std::string &password = "Wrong@123") {
        return post("auth/login", envelope(loginData(name, password, m_nowMillis), "login"));
    };
    // A name past 64 bytes is refused before it is counted, however often it comes.
    for (const std::size_t length : { std::size_t(65), std::size_t(700 * 1024) }) {
        SCOPED_TRACE(length);
        for (int i = 0; i < TicketingService::maxFailedPasswordChecks + 1; ++i)
            EXPECT_EQ(signInAs(std::string(length, 'n')).status, 400);
    }
    EXPECT_EQ(m_service->trackedNameCount(), 0u);
    EXPECT_EQ(signInAs(std::string(64, 'n')).status, 401) << "64 bytes are a name like any other";

    // The table full of names with a count: a further name is turned away unchecked, the right
    // password too, and no name already counted loses its count.
    for (const char *name : { "ghost1", "ghost2", "ghost3" })
        EXPECT_EQ(signInAs(name).status, 401);
    EXPECT_EQ(m_service->trackedNameCount(), 4u);
    const Reply full = signInAs("operator01", "Secret@123");
    EXPECT_EQ(full.status, 429);
    EXPECT_EQ(message(full), TicketingService::tooManyMessage);
    const std::int64_t minute = 60 * 1000;
    m_nowMillis += minute;
    for (int i = 1; i < TicketingService::maxFailedPasswordChecks; ++i)
        EXPECT_EQ(signInAs("ghost1").status, 401) << i;
    EXPECT_EQ(message(signInAs("ghost1")), TicketingService::lockedMessage) << "five in a row lock";

    // Counts run out after the window, lock-outs when they end; then there is room again.
    m_nowMillis += TicketingService::failureWindowMillis - minute;
    EXPECT_EQ(signInAs("operator01", "Secret@123").status, 200);
    EXPECT_EQ(signInAs("ghost1").status, 429) << "still locked";
    m_nowMillis += TicketingService::lockoutMillis;
    EXPECT_EQ(signInAs("ghost1").status, 401) << "the lock-out is over: a fresh count";
    EXPECT_EQ(m_service->trackedNameCount(), 1u);
}

TEST(ServiceFaults, ParseOnlyKnownKinds)
{
    for (const char *ok :
         { "drop", "delay:3000", "http-error:503", "status:Success", "raw:{}", "numeric-code",
           "late-drop@2", "late-delay:1500", "raw:a@b", "trickle:50", "raw-error:{" })
        EXPECT_TRUE(Fault::parse(ok).has_value()) << ok;
    for (const char *bad : { "", "delay", "delay:x", "http-error:200", "explode",
                             "status:", "drop@0", "late-", "late-explode", "drop@x" })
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
        d["ticketDetails"] = Json::array({ order(orderNo) });
        return post("sync/ticketdata", envelope(d, "ticketdata"), bearer);
    };
    m_service->setFault("sync/ticketdata", Fault::parse("http-error:500@2"));
    EXPECT_EQ(upload("A1").status, 200);
    EXPECT_EQ(upload("A2").status, 500);
    EXPECT_EQ(upload("A3").status, 200) << "met once, then gone";
    EXPECT_EQ(m_service->storedOrderCount(), 2) << "an early fault stores nothing";

    m_service->setFault("sync/ticketdata", Fault::parse("late-drop@1"));
    EXPECT_TRUE(upload("A4").drop);
    m_service->setFault("sync/ticketdata", Fault::parse("late-raw:{\"status\":"));
    EXPECT_EQ(upload("A5").body, "{\"status\":");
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

TEST(ServiceBodyShape, DepthAndValuesAreCountedWithoutParsing)
{
    struct Case
    {
        const char *what;
        std::string text;
        std::size_t maxValues;
        bool refused;
    };
    const std::string deepest = std::string(64, '[') + std::string(64, ']');
    const std::vector<Case> cases = {
        { "64 deep", deepest, 1000, false },
        { "65 deep", "[" + deepest + "]", 1000, true },
        { "65 deep, never closed", std::string(65, '{'), 1000, true },
        { "brackets in a string",
          R"(["[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[["])", 2, false },
        { "an escaped quote stays in its string", "[\"\\\"" + std::string(70, '[') + "\"]", 2,
          false },
        { "keys, numbers, words and containers, 9 values", R"({"a":[1,-2.5e3,true,null],"b":"x"})",
          9, false },
        { "one value too many", R"({"a":[1,-2.5e3,true,null],"b":"x"})", 8, true },
        { "not JSON is the parser's to refuse", "nonsense", 1, false },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(!jsonShapeRefusal(c.text, TicketingService::maxDepth, c.maxValues).empty(),
                  c.refused);
    }
    // What the counter sends fits its endpoint's bound: 500 monuments asked for, 100 orders of
    // 40 visitors uploaded.
    Json master = Json::object();
    master["monument"] = Json::array();
    for (int i = 0; i < 500; ++i)
        master["monument"].push_back(Json { { "mnmtCd", i }, { "visitDate", "05/01/2024" } });
    EXPECT_TRUE(jsonShapeRefusal(wire::jsonText(master), 64,
                                 TicketingService::maxBodyValues("sync/masterdata"))
                    .empty());
    Json orders = Json::array();
    for (int i = 0; i < 100; ++i) {
        Json tickets = Json::array();
        for (int t = 0; t < 40; ++t)
            tickets.push_back(Json { { "ticketNo", "T" }, { "ticketType", "adult" } });
        orders.push_back(Json { { "orderNo", "O" }, { "tickets", tickets }, { "amount", 40 } });
    }
    EXPECT_TRUE(jsonShapeRefusal(wire::jsonText(orders), 64,
                                 TicketingService::maxBodyValues("sync/ticketdata"))
                    .empty());
}

TEST(ServiceAdmission, AnIPv6ClientCountsByItsSlash64)
{
    const std::vector<std::pair<std::string, std::string>> cases = {
        { "127.0.0.1", "127.0.0.1" },
        { "::ffff:192.0.2.7", "192.0.2.7" },
        { "2001:db8:1:2::1", "2001:db8:1:2::/64" },
        { "2001:db8:1:2:ffff:ffff:ffff:ffff", "2001:db8:1:2::/64" },
        { "2001:db8:1:3::1", "2001:db8:1:3::/64" },
        { "::1", "::/64" },
    };
    for (const auto &[address, group] : cases)
        EXPECT_EQ(http::admissionGroup(address), group) << address;
}

TEST(ServiceRequestHead, ReadsARequestOnlyWithinItsLimits)
{
    const http::Limits limits; // 64 fields, 16 KiB of header, 1 MiB of body
    const std::string line = "POST /zoroffline/v1/api/auth/login?x=1 HTTP/1.1\r\n";
    using State = http::Head::State;
    struct Case
    {
        const char *what;
        std::string received;
        State state;
        int status = 0;
    };
    std::string manyFields = line, longHeader = line + "X: ";
    for (std::size_t i = 0; i <= limits.maxHeaderCount; ++i)
        manyFields += "X:1\r\n";
    longHeader += std::string(limits.maxHeaderBytes, 'x');
    const std::vector<Case> cases = {
        { "nothing yet", "", State::Incomplete },
        { "half a request line", "POST /zorof", State::Incomplete },
        { "no blank line yet", line + "Host: a\r\n", State::Incomplete },
        { "complete", line + "Host: a\r\nContent-Length: 2\r\n\r\n{}", State::Complete },
        // Lines end in CRLF only, as the parser reads them.
        { "bare line ends", "GET / HTTP/1.0\n\n", State::Refused, 400 },
        { "65 fields, no end in sight", manyFields, State::Refused, 431 },
        { "past 16 KiB, no end in sight", longHeader, State::Refused, 431 },
        { "chunked", line + "Transfer-Encoding: chunked\r\n\r\n", State::Refused, 411 },
        { "past 1 MiB", line + "Content-Length: 1048577\r\n\r\n", State::Refused, 413 },
        { "length not a number", line + "Content-Length: -1\r\n\r\n", State::Refused, 400 },
        { "the same length twice", line + "Content-Length: 2\r\nContent-Length: 2\r\n\r\n{}",
          State::Complete },
        { "lengths that disagree", line + "Content-Length: 1\r\nContent-Length: 2\r\n\r\n",
          State::Refused, 400 },
        { "space before a colon", line + "Host : a\r\n\r\n", State::Refused, 400 },
        { "folded field", line + "Host: a\r\n b\r\n\r\n", State::Refused, 400 },
        { "control byte in a value", line + "Host: a\x01\r\n\r\n", State::Refused, 400 },
        { "request line of two parts", "POST /x\r\n\r\n", State::Refused, 400 },
        { "target without a slash", "POST x HTTP/1.1\r\n\r\n", State::Refused, 400 },
        { "HTTP/2 spoken", "POST / HTTP/2.0\r\n\r\n", State::Refused, 505 },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const http::Head h = http::parseHead(c.received, limits);
        EXPECT_EQ(h.state, c.state);
        EXPECT_EQ(h.status, c.status);
    }

    const std::string whole = line + "Host: a\r\nconnection: Close\r\nContent-Length: 2\r\n\r\n{}";
    const http::Head h = http::parseHead(whole, limits);
    ASSERT_EQ(h.state, State::Complete);
    EXPECT_EQ(h.length, whole.size() - 2) << "the body is not the header's";
    EXPECT_EQ(h.request.method, "POST");
    EXPECT_EQ(h.request.path, "/zoroffline/v1/api/auth/login");
    EXPECT_EQ(h.request.contentLength, 2u);
    EXPECT_FALSE(h.request.keepAlive);
    ASSERT_NE(h.request.header("HOST"), nullptr);
    EXPECT_EQ(*h.request.header("HOST"), "a");
    EXPECT_FALSE(http::parseHead("GET / HTTP/1.0\r\n\r\n", limits).request.keepAlive);
    EXPECT_TRUE(http::parseHead("GET / HTTP/1.1\r\n\r\n", limits).request.keepAlive);
}
