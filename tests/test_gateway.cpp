// The gateway against the reference ticketing service over real HTTPS on 127.0.0.1: bearer
// header, refusals, success statuses, time-outs and dropped connections, bad replies, the request
// block and what the activity log keeps of each exchange.

#include "models/master_data_model.h"
#include "models/sync_model.h"
#include "models/user_authentication_model.h"
#include "services/commonService.h"
#include "services/common_service_dio.h"
#include "services/encrypt_decrypt.h"
#include "services/requestChecksumService.h"
#include "services/serviceCall.h"
#include "support/countingRelay.h"
#include "support/hostProcess.h"
#include "support/referenceService.h"
#include "support/runTask.h"
#include "support/testEnv.h"
#include "testing/fakeDevice.h"

#include <QFile>
#include <QTimer>
#include <httplib.h>
#include <limits>

using test_support::runTask;
using wire::Json;

namespace {

// Any reply with an object "data" is a usable success model.
struct AnyReply
{
    Json body;
    static AnyReply fromJson(const Json &j)
    {
        if (!j.contains("data") || !j["data"].is_object())
            throw ResponseFormatError("Reply has no data object");
        return { j };
    }
};

using Result = ServiceResult<AnyReply>;

class GatewayTest : public StoreTest
{
protected:
    static void SetUpTestSuite()
    {
        s_service = new ReferenceService;
        ASSERT_TRUE(s_service->start({ { "operator01", "Secret@123" } }))
            << s_service->error().toStdString();
        s_baseUrl = s_service->baseUrl();
        s_port = s_service->port();
    }

    static void TearDownTestSuite()
    {
        delete s_service;
        s_service = nullptr;
    }

    static QString certFile() { return s_service->certFile(); }

    void SetUp() override
    {
        StoreTest::SetUp();
        Settings s = testSettings();
        s.serviceBaseUrl = QUrl(s_baseUrl);
        s.caFile = certFile();
        s.networkTimeoutSeconds = 10;
        Settings::install(s);
        m_location.fix = LocationFix { 26.9124, 75.7873 };
        m_device.machineId = "{4C4C4544-0042-3510-8052-B4C04F4E3132}";
        DeviceInfoSource::install(&m_device);
        LocationSource::install(&m_location);
        CommonServices::token.clear();
        for (const char *e :
             { "auth/login", "auth/resetPassword", "sync/masterdata", "sync/ticketdata" })
            setFault(e, std::nullopt);
    }

    void TearDown() override
    {
        DeviceInfoSource::install(nullptr);
        LocationSource::install(nullptr);
        CommonServices::token.clear();
        StoreTest::TearDown();
    }

    static void setFault(const std::string &endpoint, std::optional<std::string> fault)
    {
        ASSERT_TRUE(s_service->setFault(endpoint, fault))
            << "fault not accepted: " << fault.value_or("null");
    }

    static Json lastRequest() { return s_service->lastRequest(); }

    static Json loginData(const QString &password = "Secret@123")
    {
        Json d = Json::object();
        d["userName"] = SecurityUtil::_encrypt("operator01").toStdString();
        d["password"] = SecurityUtil::encryptPassword(password).toStdString();
        return d;
    }

    static Json masterDataPayload()
    {
        Json d = Json::object();
        d["monument"] = Json::array({ Json { { "mnmtCd", 1204 }, { "visitDate", "05/01/2024" } } });
        return d;
    }

    Result call(const ServiceCallSpec &spec, const Json &data)
    {
        return runTask(callService<AnyReply>(spec, data));
    }

    QString signIn()
    {
        const Result r = call(ServiceCallSpec::login, loginData());
        EXPECT_TRUE(std::holds_alternative<AnyReply>(r));
        if (!std::holds_alternative<AnyReply>(r))
            return {};
        return QString::fromStdString(
            std::get<AnyReply>(r).body["data"]["userCredentials"]["token"].get<std::string>());
    }

    std::vector<RawDb::Row> rows(const QString &module)
    {
        if (!QFile::exists(dbFile()))
            return {};
        return RawDb(dbFile()).query(
            "SELECT al_error, al_msg, al_op, al_type, al_who FROM activity_log WHERE "
            "al_module = '"
            + module + "' ORDER BY al_id");
    }

    // Real time for the service's password time-stamp check.
    void useRealTime() { m_clock.setMicros(QDateTime::currentMSecsSinceEpoch() * 1000); }

    FakeDeviceInfo m_device;
    FakeLocation m_location;

    static inline ReferenceService *s_service = nullptr;
    static inline QString s_baseUrl;
    static inline int s_port = 0;
};

} // namespace

TEST_F(GatewayTest, BearerHeaderIsSentOnlyOnceATokenIsSet)
{
    useRealTime();
    const Result before = call(ServiceCallSpec::masterData, masterDataPayload());
    ASSERT_TRUE(std::holds_alternative<ErrorResponseHandler>(before));
    EXPECT_EQ(std::get<ErrorResponseHandler>(before).message, "Unauthorized");
    EXPECT_EQ(lastRequest()["authorization"], false);

    const QString token = signIn();
    ASSERT_FALSE(token.isEmpty());
    EXPECT_EQ(lastRequest()["authorization"], false) << "the sign-in itself goes without a token";
    CommonServices::token = token;

    EXPECT_TRUE(
        std::holds_alternative<AnyReply>(call(ServiceCallSpec::masterData, masterDataPayload())));
    const Json probe = lastRequest();
    EXPECT_EQ(probe["endpoint"], "sync/masterdata");
    EXPECT_EQ(probe["authorization"], true);
    EXPECT_EQ(probe["validBearer"], true);
}

TEST_F(GatewayTest, RefusalWithErrorEnvelopeGivesItsMessageAndANonStringCodeRaises)
{
    useRealTime();
    setFault("auth/login", "http-error:401");
    const Result refused = call(ServiceCallSpec::login, loginData());
    ASSERT_TRUE(std::holds_alternative<ErrorResponseHandler>(refused));
    EXPECT_EQ(std::get<ErrorResponseHandler>(refused).message, "Injected failure");
    auto logged = rows("Login");
    ASSERT_EQ(logged.size(), 1u);
    EXPECT_TRUE(logged[0][0].toString().contains("Injected failure")) << "error = the reply's body";
    EXPECT_TRUE(logged[0][1].toString().startsWith("payload: {\"data\":"));
    EXPECT_EQ(logged[0][3].toString(), "Error");

    setFault("auth/login", "numeric-code");
    EXPECT_THROW(call(ServiceCallSpec::login, loginData()), ResponseFormatError);
    EXPECT_EQ(rows("Login").size(), 2u);

    // Master data logs its client errors as "Failure" with a capital "Payload: ".
    setFault("sync/masterdata", "http-error:503");
    EXPECT_TRUE(std::holds_alternative<ErrorResponseHandler>(
        call(ServiceCallSpec::masterData, masterDataPayload())));
    logged = rows("Master Data");
    ASSERT_EQ(logged.size(), 1u);
    EXPECT_EQ(logged[0][2].toString(), "Fetching Master Data");
    EXPECT_EQ(logged[0][3].toString(), "Failure");
    EXPECT_TRUE(logged[0][1].toString().startsWith("Payload: "));
}

TEST_F(GatewayTest, SuccessIsTheStatusTextInAnyCase)
{
    useRealTime();
    for (const char *status : { "SUCCESS", "Success", "success" }) {
        setFault("auth/login", std::string("status:") + status);
        EXPECT_TRUE(std::holds_alternative<AnyReply>(call(ServiceCallSpec::login, loginData())))
            << status;
    }
    // Not a success: sign-in gets the error model, master data nothing; both log "Failure".
    setFault("auth/login", "failure");
    const Result login = call(ServiceCallSpec::login, loginData());
    ASSERT_TRUE(std::holds_alternative<ErrorResponseHandler>(login));
    EXPECT_EQ(std::get<ErrorResponseHandler>(login).message, "Request could not be processed");
    setFault("sync/masterdata", "failure");
    EXPECT_TRUE(std::holds_alternative<std::monostate>(
        call(ServiceCallSpec::masterData, masterDataPayload())));
    for (const QString module : { "Login", "Master Data" }) {
        const auto logged = rows(module);
        ASSERT_FALSE(logged.empty());
        EXPECT_EQ(logged.back()[3].toString(), "Failure") << module.toStdString();
        EXPECT_TRUE(logged.back()[1].toString().startsWith("{req: {\"data\":"))
            << module.toStdString();
        EXPECT_TRUE(logged.back()[1].toString().contains(", res: {\"status\":\"FAILURE\""));
    }
}

TEST_F(GatewayTest, TimeOutAndDroppedConnectionFailWithoutBlockingTheLoop)
{
    Settings s = Settings::current();
    s.networkTimeoutSeconds = 1;
    Settings::install(s);

    struct Case
    {
        const char *fault;
        QString error;
        bool waits; // the call lasts until the time-out
    };
    // A reply trickling in byte by byte keeps the transfer alive; the time-out still ends the
    // call (its whole answer would take seconds).
    for (const Case &c : { Case { "delay:4000", "Connection timed out", true },
                           Case { "trickle:50", "Connection timed out", true },
                           Case { "drop", "Connection failed", false } }) {
        SCOPED_TRACE(c.fault);
        setFault("sync/ticketdata", c.fault);
        int ticks = 0;
        QTimer ticker;
        QObject::connect(&ticker, &QTimer::timeout, [&] { ++ticks; });
        ticker.start(10);
        Json batch = Json::object();
        batch["batchId"] = "CNT01000001";
        EXPECT_THROW(call(ServiceCallSpec::ticketUpload, batch), ServiceClientError);
        if (c.waits) {
            EXPECT_GT(ticks, 0) << "the event loop ran while the call waited";
        }
        const auto logged = rows("Sync");
        ASSERT_FALSE(logged.empty());
        EXPECT_TRUE(logged.back()[0].toString().startsWith(c.error))
            << logged.back()[0].toString().toStdString();
        EXPECT_EQ(logged.back()[3].toString(), "Error");
        EXPECT_TRUE(logged.back()[1].toString().startsWith("payload: {\"data\":{\"batchId\""));
    }
}

TEST_F(GatewayTest, UnusableRepliesEndInNoResultAndAnErrorRow)
{
    useRealTime();
    // A reply that reads as an envelope is logged as the exchange first ("Success" or "Failure"
    // by its status); the model that cannot be read from it then adds the "Error" row.
    const std::vector<std::pair<std::string, QString>> faults = {
        { "plain-text", {} },
        { "raw:", {} },
        { "raw:[1,2]", {} },
        { "raw:42", {} },
        { "raw:{\"status\":\"SUCC", {} },
        { "raw:{\"status\":\"SUCCESS\",\"data\":5}", "Success" },
        { "raw:{\"status\":\"FAILURE\",\"code\":500,\"message\":\"x\",\"checksum\":\"\"}",
          "Failure" },
        { "raw:{\"status\":\"FAILURE\"}", "Failure" },
        { "raw:" + std::string(200, '[') + std::string(200, ']'), {} },
        { "huge", {} },
    };
    size_t expectedRows = 0;
    for (const auto &[fault, exchangeType] : faults) {
        SCOPED_TRACE(fault.substr(0, 60));
        setFault("auth/login", fault);
        EXPECT_TRUE(
            std::holds_alternative<std::monostate>(call(ServiceCallSpec::login, loginData())));
        const auto logged = rows("Login");
        expectedRows += exchangeType.isNull() ? 1 : 2;
        ASSERT_EQ(logged.size(), expectedRows);
        if (!exchangeType.isNull()) {
            const auto &exchange = logged[logged.size() - 2];
            EXPECT_EQ(exchange[3].toString(), exchangeType);
            EXPECT_TRUE(exchange[1].toString().startsWith("{req: "))
                << exchange[1].toString().toStdString();
        }
        EXPECT_EQ(logged.back()[3].toString(), "Error");
        EXPECT_TRUE(logged.back()[1].toString().startsWith("payload: "));
    }
    EXPECT_EQ(rows("Login").front()[0].toString(), "The reply of 31 bytes cannot be read: not JSON")
        << "a plain-text body is logged by its size, never as it stands";

    // The upload logs such failures without the envelope.
    setFault("sync/ticketdata", "plain-text");
    EXPECT_TRUE(std::holds_alternative<std::monostate>(
        call(ServiceCallSpec::ticketUpload, Json::object())));
    ASSERT_EQ(rows("Sync").size(), 1u);
    EXPECT_EQ(rows("Sync")[0][1].toString(), "");
}

TEST_F(GatewayTest, ARepliedTokenNeverReachesTheLogWhenTheBodyCannotBeMasked)
{
    useRealTime();
    const std::string token = "eyJhbGciOiJIUzI1NiJ9.eyJzdWIiOiJvcGVyYXRvcjAxIn0.planted-token-Xq7";
    const std::string credentials
        = R"({"status":"SUCCESS","code":"200","message":"","checksum":"",)"
          R"("data":{"userCredentials":{"token":")"
        + token + R"(","refreshToken":")" + token + R"("}}})";
    const std::string deep
        = std::string(70, '[') + R"({"token":")" + token + "\"}" + std::string(70, ']');
    const std::vector<std::string> faults = {
        "raw:" + credentials + "x", // a stray byte after a whole reply
        "raw:" + credentials + credentials, // two JSON texts
        "raw:" + deep, // nested deeper than the counter reads
        "raw-error:" + credentials.substr(0, credentials.size() - 1), // a 500 that does not parse
        "raw-error:" + deep,
    };
    for (const std::string &fault : faults) {
        SCOPED_TRACE(fault.substr(0, 40));
        setFault("auth/login", fault);
        try {
            call(ServiceCallSpec::login, loginData());
        } catch (const std::exception &) {
            // a refusal that is no error envelope reaches the caller; only the log matters here
        }
        const auto logged = rows("Login");
        ASSERT_FALSE(logged.empty());
        EXPECT_TRUE(logged.back()[0].toString().contains("bytes cannot be read"))
            << logged.back()[0].toString().toStdString();
    }
    for (const RawDb::Row &row : RawDb(dbFile()).query("SELECT * FROM activity_log")) {
        for (const QVariant &column : row)
            EXPECT_FALSE(column.toString().contains(QString::fromStdString(token).left(40)))
                << column.toString().toStdString();
    }
}

TEST_F(GatewayTest, LoggedSignInHoldsNoPasswordAndNoToken)
{
    useRealTime();
    const Json data = loginData();
    const Result r = call(ServiceCallSpec::login, data);
    ASSERT_TRUE(std::holds_alternative<AnyReply>(r));
    const Json &credentials = std::get<AnyReply>(r).body["data"]["userCredentials"];
    const auto logged = rows("Login");
    ASSERT_EQ(logged.size(), 1u);
    const QString message = logged[0][1].toString();
    EXPECT_EQ(logged[0][3].toString(), "Success");
    EXPECT_TRUE(message.contains("\"password\":\"*****\""));
    EXPECT_TRUE(message.contains("\"token\":\"*****\""));
    EXPECT_TRUE(message.contains("\"refreshToken\":\"*****\""));
    for (const std::string &secret :
         { data["password"].get<std::string>(), credentials["token"].get<std::string>(),
           credentials["refreshToken"].get<std::string>(), std::string("Secret@123") })
        EXPECT_FALSE(message.contains(QString::fromStdString(secret)));
    EXPECT_TRUE(message.contains(QString::fromStdString(data["userName"].get<std::string>())))
        << "nothing else is masked";
}

TEST_F(GatewayTest, OtherMethodsAreRefusedWithoutTraffic)
{
    useRealTime();
    signIn();
    const Json before = lastRequest();
    CommonServices client;
    try {
        runTask(client.fetchData({ "auth/login", "put", Json::object() }));
        ADD_FAILURE() << "no error";
    } catch (const std::invalid_argument &e) {
        EXPECT_STREQ(e.what(), "Invalid HTTP method: put");
    }
    EXPECT_EQ(lastRequest(), before);
}

TEST_F(GatewayTest, CertificatesAreVerified)
{
    Settings s = Settings::current();
    s.caFile.clear(); // the self-signed certificate is then unknown
    Settings::install(s);
    EXPECT_THROW(call(ServiceCallSpec::masterData, masterDataPayload()), ServiceClientError);
    const auto logged = rows("Master Data");
    ASSERT_EQ(logged.size(), 1u);
    EXPECT_TRUE(logged[0][0].toString().startsWith("Connection failed"))
        << logged[0][0].toString().toStdString();
}

TEST_F(GatewayTest, RequestBlockDescribesThePcAndFailsSoft)
{
    m_device.ip = "192.168.1.23";
    Json block = runTask(BaseServices().getBaseRequestJson());
    EXPECT_EQ(
        wire::jsonText(block),
        "{\"androidVersion\":0,\"version\":\"\",\"appId\":\"\",\"client\":\"\",\"deviceName\":\"\","
        "\"deviceOsName\":\"\",\"deviceIP\":\"192.168.1.23\",\"latitude\":26.9124,\"longitude\":75."
        "7873,"
        "\"deviceUniqueId\":\"4C4C4544-0042-3510-8052-B4C04F4E3132\"}");
    EXPECT_TRUE(rows("Get location info").empty());

    // Location refused and no Wi-Fi: "" and 0.0, one row whose message is the permission state.
    m_device.ip.reset();
    m_location.fix.reset();
    block = runTask(BaseServices().getBaseRequestJson());
    EXPECT_EQ(block["deviceIP"], "");
    EXPECT_EQ(wire::jsonText(block["latitude"]), "0.0");
    EXPECT_EQ(wire::jsonText(block["longitude"]), "0.0");
    auto logged = rows("Get location info");
    ASSERT_EQ(logged.size(), 1u);
    EXPECT_EQ(logged[0][1].toString(), "denied");
    EXPECT_EQ(logged[0][2].toString(), "Fetch location info");
    EXPECT_EQ(logged[0][3].toString(), "Error");

    m_device.fail = true;
    block = runTask(BaseServices().getBaseRequestJson());
    EXPECT_EQ(block["deviceUniqueId"], "");
    logged = rows("Get device info");
    ASSERT_EQ(logged.size(), 1u);
    EXPECT_EQ(logged[0][2].toString(), "Fetch device info");
}

TEST_F(GatewayTest, EnvelopesFromTwoPlacesDifferInRequestAndSignature)
{
    const Json data = masterDataPayload();
    const Json here = runTask(buildRequestEnvelope(data, "master"));
    m_location.fix = LocationFix { 28.6, 77.2 };
    const Json there = runTask(buildRequestEnvelope(data, "master"));
    std::vector<std::string> keys;
    for (const auto &[k, v] : here.items())
        keys.push_back(k);
    EXPECT_EQ(keys, (std::vector<std::string> { "data", "request", "type", "signReq" }));
    EXPECT_EQ(here["data"], there["data"]);
    EXPECT_NE(here["request"], there["request"]);
    EXPECT_NE(here["signReq"], there["signReq"]);
    EXPECT_EQ(here["signReq"].get<std::string>().size(), 44u);
}

TEST_F(GatewayTest, TheTextSentIsTheEnvelopeWrittenOnceAndItsLoggedCopyIsMasked)
{
    const Json request = counterRequestBlock("10.0.0.7", 26.9124, "4C4C4544");
    for (const Json &data : { masterDataPayload(), loginData() }) {
        Json envelope = Json::object();
        envelope["data"] = data;
        envelope["request"] = request;
        envelope["type"] = "login";
        envelope["signReq"]
            = RequestChecksumService::matchHMacPdfHeader(request, data).toStdString();
        const EnvelopeText text = envelopeText(data, request, "login");
        EXPECT_EQ(text.body.toStdString(), wire::jsonText(envelope));
        EXPECT_EQ(text.logged.toStdString(), wire::jsonText(maskSecrets(envelope)));
    }
    const EnvelopeText signIn = envelopeText(loginData("Hidden@42"), request, "login");
    EXPECT_FALSE(signIn.logged.contains(
        QString::fromUtf8(signIn.body.mid(signIn.body.indexOf("\"password\":\"") + 12, 20))))
        << "the logged copy holds no part of the password envelope";
}

// Through a relay that counts the connections the counter opens and closes them as the service
// would: the calls share one kept connection, a closed one is opened again, a call that may be
// delivered twice is sent once more when its connection was closed under it, and sign-in, which
// may not, goes over a connection of its own and is never sent twice.
TEST_F(GatewayTest, CallsShareOneConnectionAndAClosedOneIsOpenedAgain)
{
    useRealTime();
    test_support::CountingRelay relay;
    ASSERT_TRUE(relay.start(quint16(s_port)));
    Settings s = Settings::current();
    s.serviceBaseUrl = QUrl(relay.baseUrl(s_baseUrl));
    Settings::install(s);
    auto masterData = [&] {
        return std::holds_alternative<AnyReply>(
            call(ServiceCallSpec::masterData, masterDataPayload()));
    };

    CommonServices::token = signIn();
    ASSERT_FALSE(CommonServices::token.isEmpty());
    EXPECT_EQ(relay.accepted(), 1);
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(masterData());
    EXPECT_EQ(relay.accepted(), 1) << "the sign-in's connection carried the three calls";

    // The service closed its idle connection: the next call opens another.
    relay.closeAll();
    EXPECT_TRUE(masterData());
    EXPECT_EQ(relay.accepted(), 2);

    // Closed as the request arrived: sent once more, on a new connection.
    relay.closeKeptOnNextRequest();
    EXPECT_TRUE(masterData());
    EXPECT_EQ(relay.accepted(), 3);
    EXPECT_TRUE(masterData());
    EXPECT_EQ(relay.accepted(), 3);

    // An upload the service stored and whose answer was lost is sent once more and answered
    // from what the service holds.
    Json batch = Json::object();
    batch["batchId"] = "CNT01000002";
    batch["ticketDetails"] = Json::array();
    setFault("sync/ticketdata", "late-drop@1");
    EXPECT_TRUE(std::holds_alternative<AnyReply>(call(ServiceCallSpec::ticketUpload, batch)));
    const int afterUpload = relay.accepted();
    EXPECT_EQ(afterUpload, 4) << "the dropped connection, then a new one";

    // A sign-in starts on a new connection and is not sent again when it drops.
    EXPECT_TRUE(masterData());
    EXPECT_EQ(relay.accepted(), afterUpload);
    setFault("auth/login", "drop@1");
    EXPECT_THROW(call(ServiceCallSpec::login, loginData()), ServiceClientError);
    EXPECT_EQ(relay.accepted(), afterUpload + 1) << "one delivery only";
    EXPECT_FALSE(signIn().isEmpty()) << "the fault met only the first sign-in";
    EXPECT_EQ(relay.accepted(), afterUpload + 2);
}

TEST(ResponseModels, ErrorModelNeedsFourTextsAndSuccessIsTheStatusText)
{
    const Json good
        = Json::parse(R"({"status":"FAILURE","code":"401","message":"Bad","checksum":"x"})");
    EXPECT_EQ(ErrorResponseHandler::fromJson(good).message, "Bad");
    for (const char *key : { "checksum", "status", "message", "code" }) {
        Json missing = good;
        missing.erase(key);
        EXPECT_THROW(ErrorResponseHandler::fromJson(missing), ResponseFormatError) << key;
        Json number = good;
        number[key] = 1;
        EXPECT_THROW(ErrorResponseHandler::fromJson(number), ResponseFormatError) << key;
    }
    EXPECT_THROW(ErrorResponseHandler::fromJson(Json::array()), ResponseFormatError);

    struct Case
    {
        const char *reply;
        bool success;
    };
    for (const Case &c :
         { Case { R"({"status":"SUCCESS"})", true }, Case { R"({"status":"sUcCeSs"})", true },
           Case { R"({"status":"FAILURE"})", false }, Case { R"({"status":null})", false },
           Case { R"({"code":"200"})", false }, Case { R"({"status":" success"})", false },
           Case { R"([{"status":"SUCCESS"}])", false } })
        EXPECT_EQ(isSuccessResponse(Json::parse(c.reply)), c.success) << c.reply;
}

TEST(ResponseModels, IntegersBeyondTheSignedRangeAreRefusedNotWrapped)
{
    // JSON keeps integers above 2^63 - 1 unsigned; read as qint64 they used to come back negative
    // (18446744073709551615 as monument code -1).
    auto login = [](const std::string &code, const std::string &tokenExp) {
        return LoginResponse::fromJson(Json::parse(
            R"({"status":"SUCCESS","data":{"userCredentials":{"tokenExp":)" + tokenExp
            + R"(},"monument":{"cityCode":101,"monuments":[{"code":)" + code + "}]}}}"));
    };
    struct Case
    {
        const char *integer;
        bool fits;
        qint64 value;
    };
    for (const Case &c :
         { Case { "9223372036854775807", true, std::numeric_limits<qint64>::max() },
           Case { "-9223372036854775808", true, std::numeric_limits<qint64>::min() },
           Case { "9223372036854775808", false, 0 }, Case { "18446744073709551615", false, 0 } }) {
        if (c.fits) {
            EXPECT_EQ(login(c.integer, "1").data.monument.monuments.value(0).code, c.value);
            EXPECT_EQ(login("1", c.integer).data.userCredentials.tokenExp, c.value);
        } else {
            EXPECT_THROW(login(c.integer, "1"), ResponseFormatError) << c.integer;
            EXPECT_EQ(login("1", c.integer).data.userCredentials.tokenExp, 0) << c.integer;
            EXPECT_THROW(MasterDataResponse::fromJson(
                             Json::parse(std::string(R"({"data":{"ntnlData":[{"monumentCd":)")
                                         + c.integer + R"(,"ntnlAmt":[]}]}})")),
                         ResponseFormatError)
                << c.integer;
            EXPECT_THROW(
                SyncDataResponse::fromJson(Json::parse(
                    std::string(R"({"data":{"syncDetails":{"totalRecords":)") + c.integer + "}}}")),
                ResponseFormatError)
                << c.integer;
        }
    }
}

TEST(ResponseModels, SecretsAreMaskedAtAnyDepthAndNothingElse)
{
    const Json value
        = Json::parse(R"({"password":"p1","a":[{"newPassword":"p2","x":{"confirmPassword":"p3",
        "token":{"deep":"t"},"refreshToken":"r","tokenExp":5,"userName":"u"}}],"Password":"kept"})");
    EXPECT_EQ(
        wire::jsonText(maskSecrets(value)),
        R"({"password":"*****","a":[{"newPassword":"*****","x":{"confirmPassword":"*****","token":"*****",)"
        R"("refreshToken":"*****","tokenExp":5,"userName":"u"}}],"Password":"kept"})");
    EXPECT_EQ(maskedBodyText(R"({"token":"abc"})"), R"({"token":"*****"})");
    EXPECT_EQ(maskedBodyText("plain words"), "The reply of 11 bytes cannot be read: not JSON");
}

TEST(ServiceProgram, HelpDocumentsTheOptions)
{
    HostProcess help;
    help.start(TICKETING_SERVICE, { "--help" });
    ASSERT_TRUE(help.waitForFinished(10000));
    EXPECT_EQ(help.exitCode(), 0);
    const QString text = QString::fromUtf8(help.readAllStandardOutput());
    for (const char *option :
         { "--config", "--data", "--orders-db", "--cert", "--key", "--host", "--port",
           "--token-lifetime", "--fault", "--test-control", "--set-password" })
        EXPECT_TRUE(text.contains(option)) << option;

    HostProcess bad;
    bad.start(TICKETING_SERVICE, { "--fault", "auth/login=explode" });
    ASSERT_TRUE(bad.waitForFinished(10000));
    EXPECT_NE(bad.exitCode(), 0);
}
