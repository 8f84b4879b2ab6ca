// The reference ticketing service as a server on 127.0.0.1, attacked the way a local user could:
// uploads in another operator's name, bodies past the limit, idle and slow connections, password
// guessing, and the token of a first sign-in. Real HTTPS, bounded in requests and in time.

#include "services/encrypt_decrypt.h"
#include "services/requestChecksumService.h"
#include "services/serviceCall.h"
#include "support/hostProcess.h"
#include "support/referenceService.h"
#include "support/testEnv.h"

#include <QFile>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>
#include <arpa/inet.h>
#include <atomic>
#include <condition_variable>
#include <fcntl.h>
#include <grp.h>
#include <httplib.h>
#include <map>
#include <mutex>
#include <netinet/in.h>
#include <openssl/ssl.h>
#include <poll.h>
#include <sys/inotify.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using wire::Json;

namespace {

Json requestBlock()
{
    return counterRequestBlock("127.0.0.1", 0.0, "4C4C4544");
}

std::string envelope(const Json &data, const char *type)
{
    Json e = Json::object();
    e["data"] = data;
    e["request"] = requestBlock();
    e["type"] = type;
    e["signReq"] = RequestChecksumService::matchHMacPdfHeader(e["request"], data).toStdString();
    return wire::jsonText(e);
}

Json loginData(const QString &user, const QString &password)
{
    Json d = Json::object();
    d["userName"] = SecurityUtil::_encrypt(user).toStdString();
    d["password"] = SecurityUtil::encryptPassword(password).toStdString();
    return d;
}

// An order as its seller's counter sends it (operator02 works at CNT02, everyone else at CNT01).
Json order(const std::string &orderNo, const std::string &userId, double amount = 40.0,
           const std::string &status = "PRINTED")
{
    return Json { { "orderNo", orderNo },
                  { "userId", userId },
                  { "counterId", userId == "operator02" ? "CNT02" : "CNT01" },
                  { "amount", amount },
                  { "status", status } };
}

Json batch(const std::string &id, const std::vector<Json> &orders)
{
    Json d = Json::object();
    d["batchId"] = id;
    d["ticketDetails"] = Json::array();
    for (const Json &o : orders)
        d["ticketDetails"].push_back(o);
    return d;
}

class ServiceOverHttps : public ::testing::Test
{
protected:
    void SetUp() override
    {
        Settings::install(testSettings());
        m_service.cheapDigests = cheapDigests();
        // operator01 and colleague share counter CNT01; operator02 works at CNT02.
        ASSERT_TRUE(m_service.start({ { "operator01", "Secret@123" },
                                      { "operator02", "Other@1234" },
                                      { "newcomer", "Temp@1234" },
                                      { "colleague", "Shared@123" } },
                                    [](Json &data) {
                                        for (Json &account : data["accounts"]) {
                                            if (account["userName"] == "newcomer")
                                                account["firstLogin"] = true;
                                            if (account["userName"] == "operator02")
                                                account["counterId"] = "CNT02";
                                        }
                                    }))
            << m_service.error().toStdString();
    }

    virtual bool cheapDigests() const { return true; }

    std::unique_ptr<httplib::SSLClient> client(int timeoutSeconds = 20) const
    {
        auto c = std::make_unique<httplib::SSLClient>("127.0.0.1", m_service.port());
        c->set_ca_cert_path(m_service.certFile().toStdString().c_str());
        c->enable_server_certificate_verification(true);
        c->set_connection_timeout(timeoutSeconds, 0);
        c->set_read_timeout(timeoutSeconds, 0);
        c->set_write_timeout(timeoutSeconds, 0);
        return c;
    }

    // Status and body of one POST (status 0: no answer).
    std::pair<int, std::string> post(const std::string &endpoint, const std::string &body,
                                     const std::string &bearer = {}) const
    {
        httplib::Headers headers;
        if (!bearer.empty())
            headers.emplace("Authorization", "Bearer " + bearer);
        const auto res = client()->Post(("/zoroffline/v1/api/" + endpoint).c_str(), headers, body,
                                        "application/json");
        return res ? std::make_pair(res->status, res->body) : std::make_pair(0, std::string());
    }

    std::pair<int, std::string> signIn(const QString &user, const QString &password) const
    {
        return post("auth/login", envelope(loginData(user, password), "login"));
    }

    std::string tokenOf(const QString &user, const QString &password) const
    {
        const auto [status, body] = signIn(user, password);
        EXPECT_EQ(status, 200) << body;
        return status == 200
            ? Json::parse(body)["data"]["userCredentials"]["token"].get<std::string>()
            : "";
    }

    int upload(const Json &data, const std::string &bearer) const
    {
        return post("sync/ticketdata", envelope(data, "ticketdata"), bearer).first;
    }

    std::string storedOrder(const std::string &orderNo) const
    {
        const QVariant v
            = RawDb(m_service.ordersFile())
                  .scalar(QString::fromStdString(
                      "SELECT order_json FROM uploaded_orders WHERE order_no = '" + orderNo + "'"));
        return v.toString().toStdString();
    }

    int storedCount() const
    {
        return RawDb(m_service.ordersFile()).scalar("SELECT COUNT(*) FROM uploaded_orders").toInt();
    }

    ReferenceService m_service;
};

// A plain TCP connection to the service that sends nothing, not even a TLS handshake.
int openIdleConnection(int port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_port = htons(quint16(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// A TCP connection to the service on 127.0.0.1 from the loopback address `from` (127.0.0.0/8 is
// all the local machine's), so a test can play clients of several addresses.
int connectFrom(const char *from, int port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in source {};
    source.sin_family = AF_INET;
    ::inet_pton(AF_INET, from, &source.sin_addr);
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_port = htons(quint16(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::bind(fd, reinterpret_cast<sockaddr *>(&source), sizeof source) != 0
        || ::connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// The bytes of a TLS ClientHello, as a client's first flight.
std::string clientHello()
{
    SSL_CTX *ctx = SSL_CTX_new(TLS_client_method());
    SSL *ssl = SSL_new(ctx);
    BIO *in = BIO_new(BIO_s_mem());
    BIO *out = BIO_new(BIO_s_mem());
    SSL_set_bio(ssl, in, out);
    SSL_set_tlsext_host_name(ssl, "localhost");
    SSL_connect(ssl); // wants the server's answer; the hello is written by then
    char *data = nullptr;
    const long size = BIO_get_mem_data(out, &data);
    std::string hello(data, size_t(size));
    SSL_free(ssl);
    SSL_CTX_free(ctx);
    return hello;
}

// Slow clients: each sends a TLS ClientHello, or after a real handshake a request header, one
// byte every 500 ms (never silent long enough to be taken for an idle connection) until the
// service closes it. A thread of its own does the sending and notes each close.
class Tricklers
{
public:
    explicit Tricklers(int port)
        : m_port(port)
        , m_hello(clientHello())
        , m_ctx(SSL_CTX_new(TLS_client_method()))
    {
        SSL_CTX_set_verify(m_ctx, SSL_VERIFY_NONE, nullptr);
    }

    ~Tricklers()
    {
        {
            std::lock_guard lock(m_mutex);
            m_stop = true;
        }
        m_changed.notify_all();
        if (m_thread.joinable())
            m_thread.join();
        for (Slow &s : m_slow) {
            if (s.ssl)
                SSL_free(s.ssl);
            ::close(s.fd);
        }
        SSL_CTX_free(m_ctx);
    }

    // `count` more from `from`; with `tls` the handshake is done first, then the header trickles.
    // False if one could not even connect (or shake hands).
    bool add(const char *from, int count, bool tls)
    {
        std::lock_guard lock(m_mutex);
        for (int i = 0; i < count; ++i) {
            Slow s;
            s.from = from;
            s.fd = connectFrom(from, m_port);
            if (s.fd < 0)
                return false;
            if (tls) {
                s.ssl = SSL_new(m_ctx);
                SSL_set_fd(s.ssl, s.fd);
                if (SSL_connect(s.ssl) != 1)
                    return false;
                ::fcntl(s.fd, F_SETFL, ::fcntl(s.fd, F_GETFL) | O_NONBLOCK);
                s.bytes
                    = "POST /zoroffline/v1/api/auth/login HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Slow: "
                    + std::string(200, 'x');
            } else {
                s.bytes = m_hello;
            }
            m_slow.push_back(std::move(s));
        }
        if (!m_thread.joinable())
            m_thread = std::thread([this] { run(); });
        return true;
    }

    // Still open, of those from `from`.
    int openFrom(const std::string &from) const
    {
        std::lock_guard lock(m_mutex);
        return int(std::count_if(m_slow.begin(), m_slow.end(),
                                 [&](const Slow &s) { return !s.closed && s.from == from; }));
    }

    int open() const
    {
        std::lock_guard lock(m_mutex);
        return int(
            std::count_if(m_slow.begin(), m_slow.end(), [](const Slow &s) { return !s.closed; }));
    }

    // Waits (at most `ms`) until no more than `left` are open; true if it came to that.
    bool waitUntilOpen(int left, int ms)
    {
        std::unique_lock lock(m_mutex);
        return m_changed.wait_for(lock, std::chrono::milliseconds(ms), [&] {
            return std::count_if(m_slow.begin(), m_slow.end(),
                                 [](const Slow &s) { return !s.closed; })
                <= left;
        });
    }

    // Bytes each one got through before it was closed, at most.
    size_t mostSent() const
    {
        std::lock_guard lock(m_mutex);
        size_t most = 0;
        for (const Slow &s : m_slow)
            most = std::max(most, s.at);
        return most;
    }

private:
    struct Slow
    {
        std::string from;
        int fd = -1;
        SSL *ssl = nullptr;
        std::string bytes;
        size_t at = 0;
        bool closed = false;
    };

    // The service sends nothing to a request it has not read but TLS's own records (session
    // tickets), so anything else readable is the end of the connection.
    static bool isClosed(Slow &s)
    {
        if (s.ssl) {
            char byte;
            const int n = SSL_read(s.ssl, &byte, 1);
            return n <= 0 && SSL_get_error(s.ssl, n) != SSL_ERROR_WANT_READ;
        }
        char byte;
        const ssize_t n = ::recv(s.fd, &byte, 1, MSG_PEEK | MSG_DONTWAIT);
        return n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK);
    }

    void run()
    {
        std::unique_lock lock(m_mutex);
        while (!m_stop) {
            for (Slow &s : m_slow) {
                if (s.closed)
                    continue;
                bool closed = isClosed(s);
                if (!closed && s.at < s.bytes.size()) {
                    const char *byte = s.bytes.data() + s.at;
                    closed = s.ssl ? SSL_write(s.ssl, byte, 1) != 1
                                   : ::send(s.fd, byte, 1, MSG_NOSIGNAL) != 1;
                    s.at += closed ? 0 : 1;
                }
                if (closed) {
                    s.closed = true;
                    m_changed.notify_all();
                }
            }
            // Woken early only to stop.
            m_changed.wait_for(lock, std::chrono::milliseconds(500), [&] { return m_stop; });
        }
    }

    const int m_port;
    const std::string m_hello;
    SSL_CTX *m_ctx;
    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<Slow> m_slow;
    bool m_stop = false;
    std::thread m_thread;
};

// The most memory the process has held (VmHWM of /proc/PID/status), in KiB.
long peakMemoryKiB(qint64 pid)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').front().toLong();
    return -1;
}

} // namespace

TEST_F(ServiceOverHttps, AnUploadCarriesOnlyTheTokensOwnOperatorsOrders)
{
    const std::string first = tokenOf("operator01", "Secret@123");
    const std::string second = tokenOf("operator02", "Other@1234");
    const Json own = batch("CNT01000001", { order("A1", "operator01"), order("A2", "operator01") });
    ASSERT_EQ(upload(own, first), 200);
    EXPECT_EQ(upload(own, first), 200) << "the same batch again is accepted";
    EXPECT_EQ(storedCount(), 2) << "and stores each order once";
    const std::string a1 = storedOrder("A1");

    // operator02's token: another operator's orders, mixed or alone, and operator01's order
    // numbers under operator02's own name. Each batch is refused whole with an error envelope the
    // counter reads, and nothing of it is stored.
    const std::vector<Json> refused = {
        batch("CNT02000001", { order("A1", "operator01", 0.0) }),
        batch("CNT02000002", { order("B1", "operator02"), order("B2", "operator01") }),
        batch("CNT02000003", { order("B3", "operator02"), order("B4", "") }),
        batch("CNT02000004", { order("B5", "operator02"), order("A1", "operator02", 0.0) }),
    };
    for (const Json &data : refused) {
        SCOPED_TRACE(data["batchId"].get<std::string>());
        const auto [status, body] = post("sync/ticketdata", envelope(data, "ticketdata"), second);
        EXPECT_TRUE(status == 403 || status == 409) << status;
        EXPECT_FALSE(readErrorBody(QByteArray::fromStdString(body)).message.isEmpty());
    }
    EXPECT_EQ(storedCount(), 2);
    EXPECT_EQ(storedOrder("A1"), a1) << "operator01's order is left as it was";

    EXPECT_EQ(upload(batch("CNT02000005", { order("B1", "operator02") }), second), 200);
    EXPECT_EQ(storedCount(), 3);

    // A counter shared by two operators uploads every unsent order, whoever sold it: a colleague
    // at the same counter may send operator01's orders (again, too), never operator02's, and an
    // order stays its seller's.
    const std::string colleague = tokenOf("colleague", "Shared@123");
    EXPECT_EQ(upload(batch("CNT01000002",
                           { order("C1", "colleague"), order("A3", "operator01"),
                             order("A1", "operator01") }),
                     colleague),
              200);
    EXPECT_EQ(storedCount(), 5);
    EXPECT_EQ(upload(batch("CNT01000003", { order("C2", "colleague"), order("B9", "operator02") }),
                     colleague),
              403);
    EXPECT_EQ(upload(batch("CNT01000004", { order("A3", "colleague") }), colleague), 409)
        << "operator01's order number is not taken over under the colleague's name";
    EXPECT_EQ(upload(batch("CNT01000005", { order("A3", "operator01") }), first), 200)
        << "resent by its seller";
    EXPECT_EQ(storedCount(), 5);

    // Nobody changes an uploaded order: the colleague's copy of operator01's sale, cancelled with
    // amount 0, is refused with the batch it came in; the identical copy is taken.
    const auto [status, body] = post(
        "sync/ticketdata",
        envelope(batch("CNT01000006",
                       { order("C3", "colleague"), order("A1", "operator01", 0.0, "CANCELLED") }),
                 "ticketdata"),
        colleague);
    EXPECT_EQ(status, 409);
    EXPECT_EQ(readErrorBody(QByteArray::fromStdString(body)).message,
              "Order A1 is stored already with other content");
    EXPECT_EQ(upload(batch("CNT01000007", { order("A1", "operator01", 0.0, "CANCELLED") }), first),
              409)
        << "nor may its seller";
    EXPECT_EQ(storedOrder("A1"), a1);
    EXPECT_EQ(upload(batch("CNT01000008", { order("A1", "operator01") }), colleague), 200);
    EXPECT_EQ(storedCount(), 5);

    // An order must name the uploading account's counter.
    Json elsewhere = order("A9", "operator01");
    elsewhere["counterId"] = "CNT02";
    EXPECT_EQ(upload(batch("CNT01000009", { elsewhere }), first), 403);
    EXPECT_EQ(storedCount(), 5);
}

TEST_F(ServiceOverHttps, ABodyPastTheLimitIsRefusedUnreadHoweverItIsFramed)
{
    // 64 MiB offered in chunks: the service must stop reading long before.
    constexpr size_t offered = 64u << 20;
    const std::string piece(64 * 1024, '{');
    size_t sent = 0;
    auto c = client();
    const auto chunked = c->Post(
        "/zoroffline/v1/api/auth/login",
        [&](size_t, httplib::DataSink &sink) {
            if (sent >= offered) {
                sink.done();
                return true;
            }
            sent += piece.size();
            return sink.write(piece.data(), piece.size());
        },
        "application/json");
    EXPECT_LT(sent, size_t(16u << 20)) << "the service read on past the limit";
    if (chunked) {
        EXPECT_EQ(chunked->status, 411);
    }

    // A declared length past the limit: 413, unless the service has hung up before the client
    // could read it (it does not wait for a body it refuses). And a body within the limit.
    const int tooLong = post("auth/login", std::string((1u << 20) + 1, ' ')).first;
    EXPECT_TRUE(tooLong == 413 || tooLong == 0) << tooLong;
    EXPECT_EQ(post("auth/login", std::string(1000, ' ')).first, 400);
    EXPECT_EQ(signIn("operator01", "Secret@123").first, 200);
}

TEST_F(ServiceOverHttps, IdleAndSlowClientsDoNotHoldUpASignIn)
{
    std::vector<int> idle;
    for (int i = 0; i < 12; ++i) {
        const int fd = openIdleConnection(m_service.port());
        ASSERT_GE(fd, 0);
        idle.push_back(fd);
    }
    // Slow clients: a TLS session that sends its request a byte at a time.
    std::atomic<bool> stop { false };
    std::vector<std::thread> slow;
    for (int i = 0; i < 4; ++i) {
        slow.emplace_back([&, port = m_service.port()] {
            const int fd = openIdleConnection(port);
            if (fd < 0)
                return;
            SSL_CTX *ctx = SSL_CTX_new(TLS_client_method());
            SSL *ssl = SSL_new(ctx);
            SSL_set_fd(ssl, fd);
            if (SSL_connect(ssl) == 1) {
                const std::string request
                    = "POST /zoroffline/v1/api/auth/login HTTP/1.1\r\nHost: 127.0.0.1\r\n";
                for (size_t at = 0; !stop && at < request.size(); ++at) {
                    if (SSL_write(ssl, request.data() + at, 1) <= 0)
                        break;
                    for (int waited = 0; !stop && waited < 500; waited += 20)
                        std::this_thread::sleep_for(std::chrono::milliseconds(20));
                }
            }
            SSL_free(ssl);
            SSL_CTX_free(ctx);
            ::close(fd);
        });
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(300));

    const auto [status, body] = signIn("operator01", "Secret@123");
    EXPECT_EQ(status, 200) << body;
    // Answered while every idle connection was still held open: it did not wait for their
    // deadline (nothing to read, no hang-up on any of them yet).
    int closedBefore = 0;
    for (const int fd : idle) {
        pollfd state { fd, POLLIN | POLLRDHUP, 0 };
        closedBefore += ::poll(&state, 1, 0) > 0;
    }
    EXPECT_EQ(closedBefore, 0) << "a sign-in waited behind idle and slow connections";

    // A connection that never starts its TLS handshake is closed by the service (at its deadline,
    // long before this receive gives up).
    timeval wait { 20, 0 };
    ::setsockopt(idle.front(), SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
    char byte = 0;
    EXPECT_EQ(::recv(idle.front(), &byte, 1, 0), 0) << "the idle connection was not closed";

    stop = true;
    for (std::thread &t : slow)
        t.join();
    for (const int fd : idle)
        ::close(fd);
}

TEST_F(ServiceOverHttps, TwoHundredSlowClientsHoldNoSignInAndAreCutAtTheirDeadline)
{
    // 200 clients from eight addresses (25 each, within the per-address cap): half trickle a TLS
    // ClientHello, half a request header after their handshake.
    Tricklers slow(m_service.port());
    for (int a = 0; a < 8; ++a) {
        const std::string from = "127.0.0." + std::to_string(2 + a);
        ASSERT_TRUE(slow.add(from.c_str(), 25, a % 2 == 1)) << from;
    }
    ASSERT_EQ(slow.open(), 200);

    // Each answered while all 200 were still connected: none waited for their deadline.
    for (int i = 0; i < 3; ++i) {
        const auto [status, body] = signIn("operator01", "Secret@123");
        EXPECT_EQ(status, 200) << body;
        EXPECT_EQ(slow.open(), 200) << "sign-in " << i << " waited behind slow clients";
    }

    // Trickling on, each is closed at its deadline (10 s for handshake and header), long before a
    // hello or header at this pace would be complete.
    EXPECT_TRUE(slow.waitUntilOpen(0, 30000)) << slow.open() << " still open";
    EXPECT_LT(slow.mostSent(), size_t(60)) << "a slow client was let trickle on";
    EXPECT_EQ(signIn("operator01", "Secret@123").first, 200);
}

TEST_F(ServiceOverHttps, PastTheCapsAnAddressIsRefusedAndTheSlowestMakesRoom)
{
    constexpr int perAddress = 32, inAll = 256; // the caps of ticketing-service --help
    Tricklers slow(m_service.port());
    // One address past its cap: the extra connections are closed at once, the others kept.
    ASSERT_TRUE(slow.add("127.0.0.20", perAddress + 8, false));
    EXPECT_TRUE(slow.waitUntilOpen(perAddress, 5000)) << slow.open() << " open";
    EXPECT_EQ(slow.open(), perAddress);
    EXPECT_EQ(signIn("operator01", "Secret@123").first, 200) << "another address is served";

    // The table full of connections that have sent no whole head: a newcomer takes the place of
    // the one that has waited longest (the first of 127.0.0.20's), and is served at once.
    {
        Tricklers fill(m_service.port());
        for (int a = 0; a < inAll / perAddress - 1; ++a)
            ASSERT_TRUE(fill.add(("127.0.0." + std::to_string(21 + a)).c_str(), perAddress, false));
        ASSERT_EQ(slow.open() + fill.open(), inAll);
        EXPECT_EQ(signIn("operator01", "Secret@123").first, 200) << "the newcomer is served";
        EXPECT_TRUE(slow.waitUntilOpen(perAddress - 1, 5000));
        EXPECT_EQ(slow.open(), perAddress - 1) << "the oldest made room";
        EXPECT_EQ(fill.open(), inAll - perAddress) << "the newer ones stay";
    }
    EXPECT_EQ(signIn("operator01", "Secret@123").first, 200);
}

TEST_F(ServiceOverHttps, ACrowdThatReconnectsAtOnceCannotStarveASignIn)
{
    // 9 addresses x 32 clients, more than the 256 slots, trickle a ClientHello and reconnect as
    // soon as they are cut (at most 4000 connections in all).
    Tricklers crowd(m_service.port());
    for (int a = 0; a < 9; ++a)
        ASSERT_TRUE(crowd.add(("127.0.4." + std::to_string(1 + a)).c_str(), 32, false));
    std::atomic<bool> stop { false };
    std::atomic<int> reconnected { 0 };
    std::thread again([&] {
        while (!stop && reconnected < 4000) {
            for (int a = 0; a < 9 && !stop; ++a) {
                const std::string from = "127.0.4." + std::to_string(1 + a);
                const int missing = 32 - crowd.openFrom(from);
                if (missing > 0 && crowd.add(from.c_str(), missing, false))
                    reconnected += missing;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    int served = 0;
    for (int i = 0; i < 6; ++i) {
        QElapsedTimer timer;
        timer.start();
        const int status = signIn("operator01", "Secret@123").first;
        served += status == 200 ? 1 : 0;
        std::printf("sign-in %d among the crowd: %d in %lld ms\n", i, status,
                    static_cast<long long>(timer.elapsed()));
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
    }
    stop = true;
    again.join();
    EXPECT_EQ(served, 6) << reconnected << " reconnections";
    EXPECT_GT(reconnected.load(), 0) << "the crowd was never cut: the test proved nothing";
}

TEST_F(ServiceOverHttps, AHeaderFloodIsRefusedWithinBoundedMemory)
{
    const qint64 pid = m_service.processId();
    const long before = peakMemoryKiB(pid);
    ASSERT_GT(before, 0);
    struct Flood
    {
        const char *what;
        std::string first, more; // `more` sent again and again after `first`, up to 40 MiB
    };
    const std::string requestLine = "POST /zoroffline/v1/api/auth/login HTTP/1.1\r\n";
    std::string lines;
    while (lines.size() < 64 * 1024)
        lines += "X:1\r\n";
    const std::vector<Flood> floods = {
        { "header lines", requestLine + lines, lines },
        { "one endless line", requestLine + "X: ", std::string(64 * 1024, 'x') },
    };
    // Four at once per kind, from addresses of their own.
    for (const Flood &flood : floods) {
        SCOPED_TRACE(flood.what);
        std::vector<std::thread> clients;
        std::atomic<size_t> mostSent { 0 };
        for (int i = 0; i < 4; ++i)
            clients.emplace_back([&, i] {
                const int fd
                    = connectFrom(("127.0.0." + std::to_string(40 + i)).c_str(), m_service.port());
                SSL_CTX *ctx = SSL_CTX_new(TLS_client_method());
                SSL *ssl = SSL_new(ctx);
                SSL_set_fd(ssl, fd);
                size_t sent = 0;
                if (fd >= 0 && SSL_connect(ssl) == 1) {
                    for (const std::string *piece = &flood.first; sent < (40u << 20);
                         piece = &flood.more) {
                        if (SSL_write(ssl, piece->data(), int(piece->size())) <= 0)
                            break;
                        sent += piece->size();
                    }
                }
                size_t most = mostSent;
                while (sent > most && !mostSent.compare_exchange_weak(most, sent)) { }
                SSL_free(ssl);
                SSL_CTX_free(ctx);
                if (fd >= 0)
                    ::close(fd);
            });
        for (std::thread &t : clients)
            t.join();
        EXPECT_LT(mostSent.load(), size_t(20u << 20)) << "the service read on";
    }
    const long after = peakMemoryKiB(pid);
    EXPECT_LT(after - before, 32 * 1024)
        << "peak " << before << " KiB before, " << after << " KiB after";
    EXPECT_EQ(signIn("operator01", "Secret@123").first, 200);
}

namespace {
// A TLS session from the loopback address `from` (no certificate check: the tests attack, they
// do not trust), or nullptr.
struct Tls
{
    int fd = -1;
    SSL_CTX *ctx = nullptr;
    SSL *ssl = nullptr;
    // `receiveBuffer` > 0: the socket's receive buffer, so a client that does not read stops
    // the service's writes early.
    Tls(const char *from, int port, int receiveBuffer = 0)
    {
        fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (receiveBuffer > 0)
            ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof receiveBuffer);
        sockaddr_in source {};
        source.sin_family = AF_INET;
        ::inet_pton(AF_INET, from, &source.sin_addr);
        sockaddr_in address {};
        address.sin_family = AF_INET;
        address.sin_port = htons(quint16(port));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (::bind(fd, reinterpret_cast<sockaddr *>(&source), sizeof source) != 0
            || ::connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0) {
            ::close(fd);
            fd = -1;
        }
        ctx = SSL_CTX_new(TLS_client_method());
        ssl = SSL_new(ctx);
        if (fd >= 0)
            SSL_set_fd(ssl, fd);
    }
    ~Tls()
    {
        SSL_free(ssl);
        SSL_CTX_free(ctx);
        if (fd >= 0)
            ::close(fd);
    }
    bool connect() { return fd >= 0 && SSL_connect(ssl) == 1; }
    bool send(const std::string &bytes)
    {
        for (size_t at = 0; at < bytes.size();) {
            const int n = SSL_write(ssl, bytes.data() + at,
                                    int(std::min<size_t>(bytes.size() - at, 1 << 16)));
            if (n <= 0)
                return false;
            at += size_t(n);
        }
        return true;
    }
    // Reads until the connection ends (or `ms` pass): the bytes read, and whether it ended.
    std::pair<size_t, bool> drain(int ms)
    {
        timeval wait { ms / 1000, (ms % 1000) * 1000 };
        ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
        size_t got = 0;
        char buf[16384];
        for (;;) {
            const int n = SSL_read(ssl, buf, sizeof buf);
            if (n <= 0) {
                const int e = SSL_get_error(ssl, n);
                return {
                    got, !(e == SSL_ERROR_WANT_READ || (e == SSL_ERROR_SYSCALL && errno == EAGAIN))
                };
            }
            got += size_t(n);
        }
    }

    // The status of the answer (0: none came).
    int status()
    {
        std::string head;
        char buf[4096];
        while (head.find("\r\n") == std::string::npos) {
            const int n = SSL_read(ssl, buf, sizeof buf);
            if (n <= 0)
                return 0;
            head.append(buf, size_t(n));
        }
        return head.compare(0, 9, "HTTP/1.1 ") == 0 ? std::atoi(head.c_str() + 9) : 0;
    }
};
} // namespace

TEST_F(ServiceOverHttps, BodiesDeepAndWideAreRefusedWithinBoundedMemory)
{
    const qint64 pid = m_service.processId();
    // 1 MiB each: nested a million deep, or half a million values wide, to a sign-in and to an
    // upload without a token.
    constexpr size_t size = 1u << 20;
    const std::string deep = std::string(size / 2, '[') + std::string(size / 2, ']');
    std::string wide = "[";
    while (wide.size() < size - 3)
        wide += "0,";
    wide += "0 ]";
    ASSERT_EQ(wide.size(), size);
    constexpr int addresses = 8, perAddress = 32; // 256: the connection table, full
    std::vector<int> statuses(addresses * perAddress, -1);
    std::atomic<bool> flooding { true };
    std::vector<qint64> signIns;
    std::thread signer([&] {
        for (int i = 0; i < 5 && flooding; ++i) {
            QElapsedTimer timer;
            timer.start();
            EXPECT_EQ(signIn("operator01", "Secret@123").first, 200);
            signIns.push_back(timer.elapsed());
        }
    });
    {
        std::vector<std::thread> clients;
        for (int i = 0; i < addresses * perAddress; ++i)
            clients.emplace_back([&, i] {
                Tls tls(("127.0.1." + std::to_string(1 + i / perAddress)).c_str(),
                        m_service.port());
                if (!tls.connect())
                    return;
                const std::string &body = i % 2 ? wide : deep;
                const char *path = i % 4 < 2 ? "auth/login" : "sync/ticketdata";
                const std::string head = std::string("POST /zoroffline/v1/api/") + path
                    + " HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\n"
                      "Content-Length: "
                    + std::to_string(body.size()) + "\r\n\r\n";
                tls.send(head + body);
                statuses[size_t(i)] = tls.status();
            });
        for (std::thread &t : clients)
            t.join();
    }
    flooding = false;
    signer.join();

    // Each is refused: as too deep or too large (400), an upload without a token before its body
    // is parsed (401), or, past the memory the bodies in flight may hold, before its body is read
    // (503, or the connection closed on it: 0; -1 could not connect while the table was full).
    std::map<int, int> byStatus;
    for (const int status : statuses)
        ++byStatus[status];
    std::string counts;
    for (const auto &[status, n] : byStatus)
        counts += std::to_string(status) + ": " + std::to_string(n) + "  ";
    for (const auto &[status, n] : byStatus)
        EXPECT_TRUE(status == 400 || status == 401 || status == 503 || status <= 0) << counts;
    EXPECT_GE(byStatus[400], 16) << counts;
    const long peak = peakMemoryKiB(pid);
    EXPECT_LT(peak, 512 * 1024) << "peak " << peak << " KiB; " << counts;
    ASSERT_FALSE(signIns.empty());
    for (const qint64 took : signIns)
        EXPECT_LT(took, 3000) << "a sign-in waited behind the bodies";
    EXPECT_EQ(signIn("operator01", "Secret@123").first, 200);
    std::printf("bodies: %s; peak %ld KiB; sign-ins took", counts.c_str(), peak);
    for (const qint64 took : signIns)
        std::printf(" %lld", static_cast<long long>(took));
    std::printf(" ms\n");
}

TEST_F(ServiceOverHttps, AClientThatDoesNotReadItsAnswerHoldsNoWorkerAndIsCut)
{
    // 56 clients, more than the 48 workers, ask for a 9 MiB answer and never read it (on
    // loopback, with its 64 KiB segments, the kernel takes a few hundred KB of an answer into
    // its buffers whether the client reads or not: a smaller answer would simply be sent).
    constexpr size_t answer = 9u << 20;
    ASSERT_TRUE(m_service.setFault("sync/masterdata", "huge"));
    const std::string bearer = tokenOf("operator02", "Other@1234");
    Json master = Json::object();
    master["monument"] = Json::array();
    const std::string body = envelope(master, "master");
    const std::string request = "POST /zoroffline/v1/api/sync/masterdata HTTP/1.1\r\nHost: "
                                "127.0.0.1\r\nAuthorization: Bearer "
        + bearer + "\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
    std::vector<std::unique_ptr<Tls>> stalled;
    for (int i = 0; i < 56; ++i) {
        stalled.push_back(
            std::make_unique<Tls>(i < 28 ? "127.0.2.1" : "127.0.2.2", m_service.port(), 4096));
        ASSERT_TRUE(stalled.back()->connect()) << i;
        ASSERT_TRUE(stalled.back()->send(request)) << i;
    }
    QElapsedTimer since;
    since.start();

    // Meanwhile the service answers others at once.
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(signIn("operator01", "Secret@123").first, 200) << "sign-in " << i;

    // 3 s without progress end each of them, long before their 20 s deadline: what is read
    // afterwards is the part that had gone out, then the end.
    std::this_thread::sleep_for(
        std::chrono::milliseconds(std::max<qint64>(0, 7000 - since.elapsed())));
    int cut = 0;
    size_t most = 0;
    for (auto &tls : stalled) {
        const auto [got, ended] = tls->drain(5000);
        most = std::max(most, got);
        cut += ended && got < answer ? 1 : 0;
    }
    EXPECT_EQ(cut, 56) << "at most " << most << " bytes of " << answer << " read";
    EXPECT_LT(since.elapsed(), 15000) << "the test itself outran the 20 s deadline";
}

TEST_F(ServiceOverHttps, HeadsSentAByteARecordHoldUpNoSignIn)
{
    // Six clients from addresses of their own, each with 20 pipelined requests whose heads of
    // 15.5 KiB (within the limits) go one byte to a TLS record.
    std::string head = "GET /nowhere HTTP/1.1\r\nHost: 127.0.0.1\r\n";
    for (int i = 0; i < 60; ++i)
        head += "X-Pad-" + std::to_string(10 + i) + ": " + std::string(250, 'x') + "\r\n";
    head += "\r\n";
    ASSERT_GT(head.size(), size_t(15 * 1024));
    ASSERT_LT(head.size(), size_t(16 * 1024));
    constexpr int clients = 6, requests = 20;
    std::vector<int> answered(clients, 0);
    std::atomic<int> sending { clients };
    std::vector<std::thread> threads;
    for (int i = 0; i < clients; ++i)
        threads.emplace_back([&, i] {
            Tls tls(("127.0.3." + std::to_string(1 + i)).c_str(), m_service.port());
            const bool up = tls.connect();
            for (int n = 0; up && n < requests; ++n)
                for (const char byte : head)
                    if (SSL_write(tls.ssl, &byte, 1) != 1)
                        break;
            --sending;
            // The answers (404: no such page), in order, one per request.
            std::string got;
            char buf[4096];
            for (;;) {
                const int n = SSL_read(tls.ssl, buf, sizeof buf);
                if (n <= 0)
                    break;
                got.append(buf, size_t(n));
                size_t count = 0;
                for (size_t at = got.find("HTTP/1.1 404"); at != std::string::npos;
                     at = got.find("HTTP/1.1 404", at + 1))
                    ++count;
                answered[size_t(i)] = int(count);
                if (count == size_t(requests))
                    break;
            }
        });
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    const int stillSending = sending;
    for (int i = 0; i < 3; ++i) {
        QElapsedTimer timer;
        timer.start();
        EXPECT_EQ(signIn("operator01", "Secret@123").first, 200);
        std::printf("sign-in %d behind byte-a-record heads: %lld ms\n", i,
                    static_cast<long long>(timer.elapsed()));
    }
    for (std::thread &t : threads)
        t.join();
    EXPECT_GT(stillSending, 0) << "the heads were all sent before the sign-ins started";
    for (int i = 0; i < clients; ++i)
        EXPECT_EQ(answered[size_t(i)], requests) << "client " << i;
}

namespace {
// The mode bits of a file.
unsigned modeOf(const QString &path)
{
    struct stat st
    {
    };
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_mode & 07777 : 0xffff;
}
} // namespace

TEST(ServiceFiles, NoOtherUserCanReadTheKeyOrTheDigestsWhileTheyAreWritten)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root, to watch as a second user";
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // A folder others may enter and list, so only the files' own modes keep them out.
    ::chmod(QFile::encodeName(dir.path()).constData(), 0755);
    const Settings keys = testSettings();
    QFile ini(dir.filePath("service.ini"));
    ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
    ini.write("[security]\nchecksum_key = " + keys.checksumKey + "\naes_key = " + keys.aesKey
              + "\naes_iv = " + keys.aesIv + "\n");
    ini.close();
    const QStringList files { "--config",       dir.filePath("service.ini"),
                              "--data",         dir.filePath("data.json"),
                              "--orders-db",    dir.filePath("orders.db"),
                              "--cheap-digests" };

    // The watcher, as user 65534: tries to open every file the moment it appears or changes, and
    // at the end reads what it got hold of.
    int ready[2], stop[2];
    ASSERT_EQ(::pipe(ready), 0);
    ASSERT_EQ(::pipe(stop), 0);
    const QByteArray folder = QFile::encodeName(dir.path());
    const pid_t watcher = ::fork();
    ASSERT_GE(watcher, 0);
    if (watcher == 0) {
        // Only system calls from here on: this is a copy of a threaded process.
        if (::setgroups(0, nullptr) != 0 || ::setresgid(65534, 65534, 65534) != 0
            || ::setresuid(65534, 65534, 65534) != 0)
            ::_exit(3);
        const int events = ::inotify_init1(0);
        const int at = ::open(folder.constData(), O_RDONLY | O_DIRECTORY);
        if (events < 0 || at < 0
            || ::inotify_add_watch(events, folder.constData(),
                                   IN_CREATE | IN_MODIFY | IN_MOVED_TO | IN_ATTRIB)
                < 0)
            ::_exit(3);
        [[maybe_unused]] auto w = ::write(ready[1], "r", 1);
        static int held[4096];
        int count = 0;
        alignas(inotify_event) static char buf[64 * 1024];
        for (bool stopping = false; !stopping;) {
            pollfd p[2] = { { events, POLLIN, 0 }, { stop[0], POLLIN, 0 } };
            ::poll(p, 2, -1);
            stopping = p[1].revents != 0;
            if (!(p[0].revents & POLLIN))
                continue;
            const ssize_t n = ::read(events, buf, sizeof buf);
            for (ssize_t off = 0; off < n;) {
                const auto *e = reinterpret_cast<const inotify_event *>(buf + off);
                if (e->len > 0 && count < 4096) {
                    const int fd = ::openat(at, e->name, O_RDONLY | O_NONBLOCK);
                    if (fd >= 0)
                        held[count++] = fd;
                }
                off += ssize_t(sizeof(inotify_event) + e->len);
            }
        }
        static char content[64 * 1024];
        for (int i = 0; i < count; ++i) {
            const ssize_t n = ::pread(held[i], content, sizeof content, 0);
            if (n > 0
                && (::memmem(content, size_t(n), "PRIVATE KEY", 11)
                    || ::memmem(content, size_t(n), "$argon2", 7)))
                ::_exit(1);
        }
        ::_exit(0);
    }
    char byte;
    ASSERT_EQ(::read(ready[0], &byte, 1), 1);

    // Twenty generations of key and certificate, each start after an account written.
    for (int i = 0; i < 20; ++i) {
        QFile::remove(dir.filePath("key.pem"));
        QFile::remove(dir.filePath("cert.pem"));
        HostProcess account;
        account.start(TICKETING_SERVICE,
                      files
                          + QStringList { "--set-password", QStringLiteral("operator%1").arg(i) });
        account.write("Secret@123\n");
        account.closeWriteChannel();
        ASSERT_TRUE(account.waitForFinished(30000));
        ASSERT_EQ(account.exitCode(), 0) << account.readAllStandardError().toStdString();
        HostProcess service;
        service.start(TICKETING_SERVICE,
                      files
                          + QStringList { "--cert", dir.filePath("cert.pem"), "--key",
                                          dir.filePath("key.pem"), "--port", "0",
                                          "--exit-with-stdin" });
        QByteArray line;
        while (!line.contains('\n') && service.waitForReadyRead(30000))
            line += service.readAllStandardOutput();
        ASSERT_TRUE(line.startsWith("listening on "))
            << line.toStdString() << service.readAllStandardError().toStdString();
        service.closeWriteChannel();
        ASSERT_TRUE(service.waitForFinished(30000));
    }
    ASSERT_EQ(::write(stop[1], "s", 1), 1);
    int status = 0;
    ASSERT_EQ(::waitpid(watcher, &status, 0), watcher);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0)
        << "1: the other user read the key or the password digests; 3: no watcher";
    for (int fd : { ready[0], ready[1], stop[0], stop[1] })
        ::close(fd);

    for (const char *secret :
         { "key.pem", "data.json", "orders.db", "orders.db-wal", "orders.db-shm" })
        if (QFile::exists(dir.filePath(secret))) {
            EXPECT_EQ(modeOf(dir.filePath(secret)), 0600u) << secret;
        }
    EXPECT_EQ(modeOf(dir.filePath("cert.pem")), 0644u) << "the certificate is public";

    // Files of an older version, readable by all, are made private at the next start.
    for (const char *old : { "key.pem", "data.json", "orders.db" })
        ::chmod(QFile::encodeName(dir.filePath(old)).constData(), 0644);
    HostProcess service;
    service.start(TICKETING_SERVICE,
                  files
                      + QStringList { "--cert", dir.filePath("cert.pem"), "--key",
                                      dir.filePath("key.pem"), "--port", "0",
                                      "--exit-with-stdin" });
    QByteArray line;
    while (!line.contains('\n') && service.waitForReadyRead(30000))
        line += service.readAllStandardOutput();
    EXPECT_TRUE(line.startsWith("listening on "));
    for (const char *old : { "key.pem", "data.json", "orders.db" })
        EXPECT_EQ(modeOf(dir.filePath(old)), 0600u) << old;
    service.closeWriteChannel();
    service.waitForFinished(30000);
}

TEST_F(ServiceOverHttps, FailedSignInsLockTheNameForAWhileKnownOrNot)
{
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(signIn("operator01", "Wrong@0000").first, 401) << i;
    const auto [status, body] = signIn("operator01", "Secret@123");
    EXPECT_EQ(status, 429) << "the right password during the lock-out";
    EXPECT_EQ(readErrorBody(QByteArray::fromStdString(body)).message,
              "Account locked. Please try after 5 minutes.");
    EXPECT_EQ(
        post(
            "auth/resetPassword",
            envelope(
                Json { { "username", SecurityUtil::_encrypt("operator01").toStdString() },
                       { "password", SecurityUtil::encryptPassword("Secret@123").toStdString() },
                       { "newPassword", SecurityUtil::encryptPassword("Newer@1234").toStdString() },
                       { "confirmPassword",
                         SecurityUtil::encryptPassword("Newer@1234").toStdString() } },
                "reset-password"))
            .first,
        429)
        << "nor can the password be changed meanwhile";

    // Another account is not affected; an unknown name is locked out alike, so a lock-out does not
    // tell whether an account exists.
    EXPECT_EQ(signIn("operator02", "Other@1234").first, 200);
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(signIn("nobody", "Wrong@0000").first, 401) << i;
    EXPECT_EQ(signIn("nobody", "Wrong@0000").first, 429);
}

TEST_F(ServiceOverHttps, AFirstSignInTokenIsGoodForThePasswordChangeOnly)
{
    const auto [status, body] = signIn("newcomer", "Temp@1234");
    ASSERT_EQ(status, 200) << body;
    const Json credentials = Json::parse(body)["data"]["userCredentials"];
    EXPECT_EQ(credentials["firstLoginStatFlg"], "Y");
    const std::string temporary = credentials["token"].get<std::string>();

    Json master = Json::object();
    master["monument"]
        = Json::array({ Json { { "mnmtCd", 1204 }, { "visitDate", "05/01/2024" } } });
    EXPECT_EQ(post("sync/masterdata", envelope(master, "master"), temporary).first, 401);
    EXPECT_EQ(upload(batch("CNT01000009", { order("N1", "newcomer") }), temporary), 401);
    EXPECT_EQ(storedCount(), 0);

    Json reset = Json::object();
    reset["username"] = SecurityUtil::_encrypt("newcomer").toStdString();
    reset["password"] = SecurityUtil::encryptPassword("Temp@1234").toStdString();
    reset["newPassword"] = SecurityUtil::encryptPassword("Chosen@1234").toStdString();
    reset["confirmPassword"] = SecurityUtil::encryptPassword("Chosen@1234").toStdString();
    EXPECT_EQ(post("auth/resetPassword", envelope(reset, "reset-password"), temporary).first, 200);

    const std::string full = tokenOf("newcomer", "Chosen@1234");
    EXPECT_EQ(post("sync/masterdata", envelope(master, "master"), full).first, 200);
    EXPECT_EQ(post("sync/masterdata", envelope(master, "master"), temporary).first, 401)
        << "the temporary token stays limited";
}

TEST_F(ServiceOverHttps, ATokenIssuedBeforeAPasswordChangeIsRefused)
{
    const std::string before = tokenOf("operator01", "Secret@123");
    Json master = Json::object();
    master["monument"]
        = Json::array({ Json { { "mnmtCd", 1204 }, { "visitDate", "05/01/2024" } } });
    ASSERT_EQ(post("sync/masterdata", envelope(master, "master"), before).first, 200);

    Json reset = Json::object();
    reset["username"] = SecurityUtil::_encrypt("operator01").toStdString();
    reset["password"] = SecurityUtil::encryptPassword("Secret@123").toStdString();
    reset["newPassword"] = SecurityUtil::encryptPassword("Changed@123").toStdString();
    reset["confirmPassword"] = SecurityUtil::encryptPassword("Changed@123").toStdString();
    ASSERT_EQ(post("auth/resetPassword", envelope(reset, "reset-password")).first, 200);

    EXPECT_EQ(post("sync/masterdata", envelope(master, "master"), before).first, 401);
    EXPECT_EQ(upload(batch("CNT01000001", { order("A1", "operator01") }), before), 401);
    EXPECT_EQ(storedCount(), 0);
    const std::string after = tokenOf("operator01", "Changed@123");
    EXPECT_EQ(post("sync/masterdata", envelope(master, "master"), after).first, 200);
    EXPECT_EQ(upload(batch("CNT01000001", { order("A1", "operator01") }), after), 200);
}

TEST_F(ServiceOverHttps, APasswordSetByTheAdministratorHoldsAtOnceAndForGood)
{
    Json master = Json::object();
    master["monument"]
        = Json::array({ Json { { "mnmtCd", 1204 }, { "visitDate", "05/01/2024" } } });
    const std::string stolen = tokenOf("operator01", "Secret@123");
    ASSERT_EQ(post("sync/masterdata", envelope(master, "master"), stolen).first, 200);

    // The administrator resets the stolen password while the service runs.
    ASSERT_TRUE(m_service.setPassword({ "operator01", "Reset@98765" }))
        << m_service.error().toStdString();
    auto holds = [&](const char *when) {
        SCOPED_TRACE(when);
        EXPECT_EQ(post("sync/masterdata", envelope(master, "master"), stolen).first, 401)
            << "the token issued before the reset";
        EXPECT_EQ(signIn("operator01", "Secret@123").first, 401) << "the old password";
        const std::string fresh = tokenOf("operator01", "Reset@98765");
        EXPECT_EQ(post("sync/masterdata", envelope(master, "master"), fresh).first, 200);
    };
    holds("at once");

    // Another operator's own password change writes the accounts again, and a restart reads them.
    Json reset = Json::object();
    reset["username"] = SecurityUtil::_encrypt("operator02").toStdString();
    reset["password"] = SecurityUtil::encryptPassword("Other@1234").toStdString();
    reset["newPassword"] = SecurityUtil::encryptPassword("Other@5678").toStdString();
    reset["confirmPassword"] = SecurityUtil::encryptPassword("Other@5678").toStdString();
    ASSERT_EQ(post("auth/resetPassword", envelope(reset, "reset-password")).first, 200);
    holds("after another operator's password change");
    ASSERT_TRUE(m_service.restart()) << m_service.error().toStdString();
    holds("after a restart");
    EXPECT_EQ(signIn("operator02", "Other@5678").first, 200);
    EXPECT_EQ(signIn("operator02", "Other@1234").first, 401);
}

namespace {
// The same service with digests at the cost a real one uses, for what takes a real password
// check's time.
class ServiceWithRealDigests : public ServiceOverHttps
{
protected:
    bool cheapDigests() const override { return false; }
};

} // namespace

TEST_F(ServiceWithRealDigests, AnUnknownNameIsCheckedLikeAWrongPasswordAgainstADigestOfTheSameCost)
{
    // Different names each time, so no lock-out comes in between. (How long each takes is
    // measured in bench/: bench_signin.)
    const wire::Json before = m_service.passwordChecks();
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(signIn(i % 2 ? "operator01" : "operator02", "Wrong@0000").first, 401);
        EXPECT_EQ(signIn(QStringLiteral("ghost%1").arg(i), "Wrong@0000").first, 401);
    }
    const wire::Json after = m_service.passwordChecks();
    ASSERT_TRUE(before.is_object() && after.is_object());
    EXPECT_EQ(after["made"].get<int>() - before["made"].get<int>(), 6)
        << "every sign-in, known or not, verified a digest";
    EXPECT_EQ(after["unknownNames"].get<int>() - before["unknownNames"].get<int>(), 3);
    const std::string unknown = after["unknownDigest"].get<std::string>();
    EXPECT_TRUE(unknown.rfind("$argon2id$", 0) == 0) << unknown;
    for (const char *name : { "operator01", "operator02" })
        EXPECT_EQ(after["accountDigests"][name].get<std::string>(), unknown)
            << name << ": the same algorithm and cost as the real digests";
}

TEST_F(ServiceWithRealDigests, PasswordChecksDoNotHoldUpOtherRequests)
{
    const std::string bearer = tokenOf("operator02", "Other@1234");
    Json master = Json::object();
    master["monument"] = Json::array();
    const std::string masterBody = envelope(master, "master");

    // Four sign-ins at once (fewer than the lock-out's count), each held inside its password
    // check by the service until the master-data call among them has its answer.
    ASSERT_TRUE(m_service.holdPasswordChecks(true));
    const auto release = qScopeGuard([&] { m_service.holdPasswordChecks(false); });
    std::vector<std::thread> signIns;
    for (int i = 0; i < 4; ++i)
        signIns.emplace_back([&, i] { signIn(QStringLiteral("crowd%1").arg(i), "Wrong@0000"); });
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return m_service.passwordChecks().value("underWay", 0) == 4; }, 60000))
        << "the four checks began";
    // Behind a lock held by the checks it would never be answered while they are held.
    EXPECT_EQ(post("sync/masterdata", masterBody, bearer).first, 200);
    EXPECT_EQ(m_service.passwordChecks().value("underWay", 0), 4)
        << "answered while all four checks were under way";
    ASSERT_TRUE(m_service.holdPasswordChecks(false));
    for (std::thread &t : signIns)
        t.join();
    EXPECT_EQ(m_service.passwordChecks().value("underWay", -1), 0);
}
