#include "httpServer.h"

#include <algorithm>
#include <arpa/inet.h>
#include <boost/asio/buffer.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/posix/stream_descriptor.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/ssl/context.hpp>
#include <boost/asio/ssl/stream.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/write.hpp>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <fcntl.h>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <netinet/in.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <optional>
#include <stdexcept>
#include <thread>
#include <unistd.h>

namespace http {

namespace {

    using Clock = std::chrono::steady_clock;

    std::int64_t nowMs()
    {
        return std::chrono::duration_cast<std::chrono::milliseconds>(
                   Clock::now().time_since_epoch())
            .count();
    }

    std::string sslErrors()
    {
        std::string text;
        while (const unsigned long e = ERR_get_error()) {
            char buf[256];
            ERR_error_string_n(e, buf, sizeof buf);
            text += text.empty() ? buf : std::string("; ") + buf;
        }
        return text;
    }

} // namespace

std::string admissionGroup(const std::string &address)
{
    in6_addr v6 {};
    if (::inet_pton(AF_INET6, address.c_str(), &v6) != 1)
        return address; // IPv4, counted by itself
    static const unsigned char mapped[12] = { 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xff, 0xff };
    char text[INET6_ADDRSTRLEN] = {};
    if (std::memcmp(v6.s6_addr, mapped, sizeof mapped) == 0) {
        ::inet_ntop(AF_INET, v6.s6_addr + 12, text, sizeof text);
        return text;
    }
    // A client of IPv6 is given a /64 of its own: it could take any address of it.
    std::memset(v6.s6_addr + 8, 0, 8);
    ::inet_ntop(AF_INET6, &v6, text, sizeof text);
    return std::string(text) + "/64";
}

const char *reasonPhrase(int status)
{
    switch (status) {
    case 100:
        return "Continue";
    case 200:
        return "OK";
    case 400:
        return "Bad Request";
    case 401:
        return "Unauthorized";
    case 403:
        return "Forbidden";
    case 404:
        return "Not Found";
    case 408:
        return "Request Timeout";
    case 409:
        return "Conflict";
    case 411:
        return "Length Required";
    case 413:
        return "Payload Too Large";
    case 429:
        return "Too Many Requests";
    case 431:
        return "Request Header Fields Too Large";
    case 500:
        return "Internal Server Error";
    case 502:
        return "Bad Gateway";
    case 503:
        return "Service Unavailable";
    case 504:
        return "Gateway Timeout";
    case 505:
        return "HTTP Version Not Supported";
    default:
        return status < 300 ? "OK"
            : status < 400  ? "Redirect"
            : status < 500  ? "Client Error"
                            : "Server Error";
    }
}

namespace asio = boost::asio;
using tcp = asio::ip::tcp;
using ErrorCode = boost::system::error_code;

struct Connection
{
    enum class Phase { Handshake, Head, Body, Busy, Reply, Closing };
    Connection(tcp::socket socket, asio::ssl::context &tls)
        : stream(std::move(socket), tls)
    {
    }
    asio::ssl::stream<tcp::socket> stream;
    std::string peer;
    std::string group; // what the per-address cap counts (admissionGroup of the peer)
    std::int64_t waitingSince = 0; // since when it has been sending its next head (or its hello)
    Phase phase = Phase::Handshake;
    std::int64_t deadline = 0; // the phase's whole deadline
    std::int64_t progressBy = 0; // the next byte is due by then
    std::string received; // bytes read and not yet used
    std::vector<char> readBuffer;
    Head head;
    std::size_t scanned = 0; // Head: bytes of `received` looked through for the head's end
    std::size_t lineEnds = 0; // Head: line ends among them
    std::size_t requests = 0; // answered on this connection
    std::size_t reserved = 0; // bytes of the body budget this connection's request holds
    bool sendContinue = false; // Body: a "100 Continue" is owed before the body is read
    std::string out; // Reply: the answer being written
    std::size_t outAt = 0; // Reply: bytes of it written
    bool keepAfterReply = false; // Reply: read the next request once it is written
    bool idle = false; // kept alive, no byte of the next request yet
    bool closed = false;
};

using ConnectionPtr = std::shared_ptr<Connection>;

// A request ready for a worker: answered by the handler, or refused as it stands.
struct Job
{
    ConnectionPtr connection;
    Request request;
    std::optional<Response> refusal;
};

struct Server::Impl
{
    Options options;
    Handler handler;
    ErrorBody errorBody;
    Logger logger;
    const std::atomic<bool> &stopping;
    // One thread runs `io`: every connection's state is its own, so it needs no lock; the
    // workers reach it only through asio::post.
    asio::io_context io { 1 };
    asio::ssl::context tls { asio::ssl::context::tls_server };
    tcp::acceptor acceptor { io };
    asio::steady_timer tick { io };
    asio::steady_timer acceptRetry { io };
    int wake[2] = { -1, -1 }; // written by stop(), which may run in a signal handler
    asio::posix::stream_descriptor wakeReader { io };
    char wakeByte = 0;

    // Owned by the I/O thread.
    std::map<Connection *, ConnectionPtr> connections;
    std::map<std::string, std::size_t> perAddress;
    std::size_t bodiesInFlight = 0; // bytes reserved by the connections' bodies

    std::mutex mutex;
    std::condition_variable jobsReady;
    std::deque<Job> jobs;
    std::vector<std::thread> workers;

    Impl(Options o, Handler h, ErrorBody e, Logger l, const std::atomic<bool> &s)
        : options(std::move(o))
        , handler(std::move(h))
        , errorBody(std::move(e))
        , logger(std::move(l))
        , stopping(s)
    {
    }

    ~Impl()
    {
        if (wake[1] >= 0)
            ::close(wake[1]);
    }

    // --- the I/O thread -------------------------------------------------------------------

    void release(Connection &c)
    {
        bodiesInFlight -= c.reserved;
        c.reserved = 0;
    }

    // Ends the connection at once; `reset`: with a TCP reset rather than a close.
    void close(const ConnectionPtr &c, bool reset = false)
    {
        if (c->closed)
            return;
        c->closed = true;
        release(*c);
        const auto it = perAddress.find(c->group);
        if (it != perAddress.end() && --it->second == 0)
            perAddress.erase(it);
        ErrorCode ignored;
        if (reset)
            c->stream.lowest_layer().set_option(asio::socket_base::linger(true, 0), ignored);
        c->stream.lowest_layer().close(ignored); // what is pending ends with operation_aborted
        connections.erase(c.get());
    }

    void accept()
    {
        acceptor.async_accept([this](ErrorCode ec, tcp::socket socket) {
            if (stopping || ec == asio::error::operation_aborted)
                return;
            if (ec) {
                // Out of descriptors, say: the rest wait in the backlog a moment.
                acceptRetry.expires_after(std::chrono::milliseconds(50));
                acceptRetry.async_wait([this](ErrorCode e) {
                    if (!e)
                        accept();
                });
                return;
            }
            admit(std::move(socket));
            accept();
        });
    }

    void admit(tcp::socket socket)
    {
        ErrorCode ec;
        const tcp::endpoint remote = socket.remote_endpoint(ec);
        if (ec)
            return;
        const std::string peer = remote.address().to_string();
        const std::string group = admissionGroup(peer);
        const auto refuse = [&] {
            ErrorCode ignored;
            socket.set_option(asio::socket_base::linger(true, 0), ignored);
            socket.close(ignored);
        };
        // One address (an IPv6 client's /64) past its cap: refused at once, never queued.
        if (const auto it = perAddress.find(group);
            it != perAddress.end() && it->second >= options.maxConnectionsPerAddress) {
            refuse();
            return;
        }
        // The table full: the connection that has waited longest without sending a whole head
        // makes room, so a client that keeps up always gets in while a crowd that trickles only
        // ever cuts its own. With none such (all being answered), refused.
        if (connections.size() >= options.maxConnections) {
            Connection *oldest = nullptr;
            for (const auto &[raw, open] : connections)
                if ((raw->phase == Connection::Phase::Handshake
                     || raw->phase == Connection::Phase::Head)
                    && (!oldest || raw->waitingSince < oldest->waitingSince))
                    oldest = raw;
            if (!oldest) {
                refuse();
                return;
            }
            close(connections.at(oldest), true);
        }
        socket.set_option(tcp::no_delay(true), ec);
        auto c = std::make_shared<Connection>(std::move(socket), tls);
        c->peer = peer;
        c->group = group;
        const std::int64_t t = nowMs();
        c->deadline = t + options.requestDeadlineMs;
        // The handshake is one step: all of it within the progress time-out.
        c->progressBy = t + options.progressTimeoutMs;
        c->waitingSince = t;
        ++perAddress[group];
        connections.emplace(c.get(), c);
        c->stream.async_handshake(asio::ssl::stream_base::server, [this, c](ErrorCode e) {
            if (c->closed)
                return;
            if (e) {
                close(c); // not TLS, or not ours
                return;
            }
            c->phase = Connection::Phase::Head;
            c->progressBy = nowMs() + options.progressTimeoutMs;
            pump(c);
        });
    }

    // Moves the connection on as far as the bytes at hand allow, then reads what its phase can use.
    void pump(const ConnectionPtr &c)
    {
        // What is already here may be a whole request (pipelined, or read with its header).
        if (!c->received.empty() && !takeRequest(c)) {
            close(c);
            return;
        }
        if (c->closed || c->phase == Connection::Phase::Busy)
            return;
        if (c->sendContinue) {
            c->sendContinue = false;
            static const char line[] = "HTTP/1.1 100 Continue\r\n\r\n";
            asio::async_write(c->stream, asio::buffer(line, sizeof line - 1),
                              [this, c](ErrorCode e, std::size_t) {
                                  if (c->closed)
                                      return;
                                  if (e) {
                                      close(c);
                                      return;
                                  }
                                  pump(c);
                              });
            return;
        }
        // Read no more than the phase can use, so a flood stays in the kernel's buffers.
        std::size_t room = c->phase == Connection::Phase::Head
            ? options.limits.maxHeaderBytes + 1
                - std::min(c->received.size(), options.limits.maxHeaderBytes)
            : c->head.length + c->head.request.contentLength - c->received.size();
        room = std::clamp<std::size_t>(room, 1, 64 * 1024);
        c->readBuffer.resize(room);
        c->stream.async_read_some(asio::buffer(c->readBuffer),
                                  [this, c](ErrorCode e, std::size_t n) {
                                      if (c->closed)
                                          return;
                                      if (e) {
                                          close(c); // closed, reset or not TLS
                                          return;
                                      }
                                      const std::int64_t t = nowMs();
                                      if (c->idle) {
                                          // The first byte of a kept-alive connection's next
                                          // request starts its deadline.
                                          c->idle = false;
                                          c->deadline = t + options.requestDeadlineMs;
                                      }
                                      c->progressBy = t + options.progressTimeoutMs;
                                      c->received.append(c->readBuffer.data(), n);
                                      pump(c);
                                  });
    }

    // Looks through the bytes received since the last look only: whether the head can be told
    // complete or refused now (its end has come, its request line has just ended, or it has
    // passed a limit). A head sent a byte at a time is so parsed a few times, never once a byte.
    bool headWorthParsing(Connection &c)
    {
        std::string &r = c.received;
        if (c.scanned == 0) {
            // Line ends before a request are ignored: dropped, so they end no head.
            const std::size_t start = r.find_first_not_of("\r\n");
            r.erase(0, start == std::string::npos ? r.size() : start);
            if (r.empty())
                return false;
        }
        const std::size_t before = c.lineEnds;
        c.lineEnds += std::size_t(std::count(r.begin() + std::ptrdiff_t(c.scanned), r.end(), '\n'));
        const std::size_t from = c.scanned >= 3 ? c.scanned - 3 : 0;
        c.scanned = r.size();
        const bool ended = r.find("\n\r\n", from) != std::string::npos
            || r.find("\n\n", from) != std::string::npos;
        const bool requestLineEnded = before == 0 && c.lineEnds > 0;
        return ended || requestLineEnded || r.size() > options.limits.maxHeaderBytes
            || c.lineEnds > options.limits.maxHeaderCount + 1;
    }

    void refuse(const ConnectionPtr &c, int status, std::string reason)
    {
        Job job { c, std::move(c->head.request), Response {} };
        job.refusal->status = status;
        job.refusal->body = std::move(reason);
        job.refusal->close = true;
        job.request.peer = c->peer;
        c->received.clear();
        queue(std::move(job));
    }

    // Uses c->received: a refusal or a whole request goes to a worker (the connection is then
    // Busy). False: close the connection.
    bool takeRequest(const ConnectionPtr &c)
    {
        if (c->phase == Connection::Phase::Head) {
            if (!headWorthParsing(*c))
                return true;
            c->head = parseHead(c->received, options.limits);
            if (c->head.state == Head::State::Incomplete)
                return true;
            if (c->head.state == Head::State::Refused) {
                refuse(c, c->head.status, c->head.reason);
                return true;
            }
            const std::size_t length = c->head.request.contentLength;
            // A small body (a sign-in's) is always taken: the connection cap bounds those.
            const bool large = length > options.smallBodyBytes;
            if (large && bodiesInFlight + length > options.bodyBudgetBytes) {
                // Busy with other bodies: refused before a byte of this one is read.
                refuse(c, 503, "The service is busy; please try again");
                return true;
            }
            if (large) {
                bodiesInFlight += length;
                c->reserved = length;
            }
            c->phase = Connection::Phase::Body;
            c->deadline = nowMs() + options.bodyDeadlineMs;
            c->sendContinue = c->head.request.expectContinue && c->received.size() == c->head.length
                && length > 0;
        }
        const std::size_t whole = c->head.length + c->head.request.contentLength;
        if (c->received.size() < whole)
            return true;
        c->sendContinue = false;
        Job job { c, std::move(c->head.request), std::nullopt };
        job.request.body = c->received.substr(c->head.length, c->head.request.contentLength);
        job.request.peer = c->peer;
        c->received.erase(0, whole);
        queue(std::move(job));
        return true;
    }

    void queue(Job job)
    {
        job.connection->phase = Connection::Phase::Busy;
        std::lock_guard lock(mutex);
        jobs.push_back(std::move(job));
        jobsReady.notify_one();
    }

    // A worker is done with the connection: `reply` to be written here, or written already (a
    // fault's own pace) and to be kept, ended gracefully (`ok`) or cut.
    void takeBack(const ConnectionPtr &c, bool keep, bool ok, std::optional<std::string> reply)
    {
        release(*c);
        if (c->closed)
            return;
        if (stopping || !ok) {
            close(c);
            return;
        }
        if (reply) {
            // Written here, never by a worker: a client that does not read holds a socket only,
            // and only as long as each piece of the answer moves within the progress time-out.
            const std::int64_t t = nowMs();
            c->phase = Connection::Phase::Reply;
            c->out = std::move(*reply);
            c->outAt = 0;
            c->keepAfterReply = keep;
            c->deadline = t + options.bodyDeadlineMs;
            c->progressBy = t + options.progressTimeoutMs;
            writeReply(c);
            return;
        }
        if (keep)
            readNext(c);
        else
            finish(c);
    }

    void writeReply(const ConnectionPtr &c)
    {
        // One TLS record at a time: each that goes is progress.
        c->stream.async_write_some(asio::buffer(c->out.data() + c->outAt, c->out.size() - c->outAt),
                                   [this, c](ErrorCode e, std::size_t n) {
                                       if (c->closed)
                                           return;
                                       if (e) {
                                           close(c);
                                           return;
                                       }
                                       c->outAt += n;
                                       c->progressBy = nowMs() + options.progressTimeoutMs;
                                       if (c->outAt < c->out.size()) {
                                           writeReply(c);
                                           return;
                                       }
                                       std::string().swap(c->out);
                                       if (c->keepAfterReply)
                                           readNext(c);
                                       else
                                           finish(c);
                                   });
    }

    // The TLS close_notify, then the close; a peer that does not answer it has a second.
    void finish(const ConnectionPtr &c)
    {
        c->phase = Connection::Phase::Closing;
        c->deadline = c->progressBy = nowMs() + 1000;
        c->stream.async_shutdown([this, c](ErrorCode) { close(c); });
    }

    // After an answer: wait for the connection's next request.
    void readNext(const ConnectionPtr &c)
    {
        const std::int64_t t = nowMs();
        c->phase = Connection::Phase::Head;
        c->head = Head {};
        c->scanned = 0;
        c->lineEnds = 0;
        c->idle = c->received.empty();
        if (c->idle) {
            c->received.shrink_to_fit(); // a kept-alive connection keeps no body's room
            std::vector<char>().swap(c->readBuffer);
        }
        c->waitingSince = t;
        c->deadline = t + (c->idle ? options.keepAliveMs : options.requestDeadlineMs);
        c->progressBy = t + (c->idle ? options.keepAliveMs : options.progressTimeoutMs);
        pump(c);
    }

    // Cuts every connection past its deadline or silent too long, however steadily it trickles.
    void onTick()
    {
        const std::int64_t t = nowMs();
        std::vector<ConnectionPtr> late;
        for (const auto &[raw, c] : connections)
            if (c->phase != Connection::Phase::Busy && (t >= c->deadline || t >= c->progressBy))
                late.push_back(c);
        for (const ConnectionPtr &c : late)
            close(c);
        tick.expires_after(std::chrono::milliseconds(50));
        tick.async_wait([this](ErrorCode e) {
            if (!e && !stopping)
                onTick();
        });
    }

    void waitForStop()
    {
        wakeReader.async_read_some(asio::buffer(&wakeByte, 1), [this](ErrorCode e, std::size_t) {
            if (stopping || e) {
                io.stop();
                return;
            }
            waitForStop();
        });
    }

    // --- the workers ------------------------------------------------------------------------

    // A piece of a fault's paced answer, written by the I/O thread while this worker waits;
    // false when it has not gone within the progress time-out (the connection is then cut).
    bool sendPiece(const ConnectionPtr &c, const char *data, std::size_t size)
    {
        auto done = std::make_shared<std::promise<bool>>();
        std::future<bool> result = done->get_future();
        asio::post(io, [c, data, size, done] {
            asio::async_write(c->stream, asio::buffer(data, size),
                              [done](ErrorCode e, std::size_t) { done->set_value(!e); });
        });
        const std::int64_t by = nowMs() + options.progressTimeoutMs;
        while (result.wait_for(std::chrono::milliseconds(50)) != std::future_status::ready) {
            if (stopping)
                return false;
            if (nowMs() >= by) {
                asio::post(io, [c] {
                    ErrorCode ignored;
                    c->stream.lowest_layer().cancel(ignored);
                });
                result.wait();
                return false;
            }
        }
        return result.get();
    }

    void answer(Job &job)
    {
        const ConnectionPtr c = job.connection;
        Response response;
        if (job.refusal) {
            response = *job.refusal;
            try {
                response.body = errorBody(response.status, job.refusal->body);
            } catch (const std::exception &) {
            }
        } else {
            try {
                response = handler(job.request);
            } catch (const std::exception &) {
                response = Response {};
                response.status = 500;
                response.body = errorBody(500, "Internal error");
                response.close = true;
            }
        }
        ++c->requests;
        const bool keep = job.request.keepAlive && !response.close && !job.refusal
            && c->requests < options.maxRequestsPerConnection && !stopping;
        const bool head = job.request.method == "HEAD";
        const std::size_t length
            = response.provider ? response.declaredLength : response.body.size();
        std::string text = "HTTP/1.1 " + std::to_string(response.status) + " "
            + reasonPhrase(response.status) + "\r\n";
        if (length > 0 || response.provider)
            text += "Content-Type: " + response.contentType + "\r\n";
        text += "Content-Length: " + std::to_string(length) + "\r\n";
        text += keep ? "Connection: keep-alive\r\nKeep-Alive: timeout="
                + std::to_string(options.keepAliveMs / 1000) + "\r\n"
                     : std::string("Connection: close\r\n");
        text += "\r\n";
        if (!response.provider || head) {
            if (!head)
                text += response.body;
            // Logged as it is handed over; the I/O thread writes it.
            if (logger)
                logger(job.request, response);
            asio::post(io, [this, c, keep, text = std::move(text)]() mutable {
                takeBack(c, keep, true, std::move(text));
            });
            return;
        }
        // A fault's own pace: each piece within the progress time-out.
        bool ok = sendPiece(c, text.data(), text.size());
        std::size_t sent = 0;
        if (ok)
            response.provider(
                [&](const char *data, std::size_t size) {
                    if (!sendPiece(c, data, size))
                        return false;
                    sent += size;
                    return true;
                },
                stopping);
        ok = ok && sent == length;
        if (logger)
            logger(job.request, response);
        asio::post(io, [this, c, keep, ok] { takeBack(c, keep, ok, std::nullopt); });
    }

    void work()
    {
        for (;;) {
            Job job;
            {
                std::unique_lock lock(mutex);
                jobsReady.wait(lock, [&] { return stopping || !jobs.empty(); });
                if (jobs.empty())
                    return;
                job = std::move(jobs.front());
                jobs.pop_front();
            }
            answer(job);
        }
    }
};

Server::Server(Options options, Handler handler, ErrorBody errorBody, Logger logger)
    : m_impl(std::make_unique<Impl>(std::move(options), std::move(handler), std::move(errorBody),
                                    std::move(logger), m_stopping))
{
    Impl &d = *m_impl;
    SSL_CTX *ctx = d.tls.native_handle();
    SSL_CTX_set_min_proto_version(ctx, TLS1_2_VERSION);
    SSL_CTX_set_options(
        ctx, SSL_OP_NO_COMPRESSION | SSL_OP_NO_RENEGOTIATION | SSL_OP_CIPHER_SERVER_PREFERENCE);
    ERR_clear_error();
    if (SSL_CTX_use_certificate_chain_file(ctx, d.options.certPath.c_str()) != 1
        || SSL_CTX_use_PrivateKey_file(ctx, d.options.keyPath.c_str(), SSL_FILETYPE_PEM) != 1
        || SSL_CTX_check_private_key(ctx) != 1)
        throw std::runtime_error("cannot load the certificate or key: " + sslErrors());
    if (::pipe2(d.wake, O_NONBLOCK | O_CLOEXEC) != 0)
        throw std::runtime_error(std::string("cannot make a pipe: ") + std::strerror(errno));
    d.wakeReader.assign(d.wake[0]); // closed with it
}

Server::~Server() = default;

int Server::listen(const std::string &host, int port)
{
    Impl &d = *m_impl;
    ErrorCode ec;
    tcp::resolver resolver(d.io);
    const auto found = resolver.resolve(
        host, std::to_string(port), tcp::resolver::passive | tcp::resolver::numeric_service, ec);
    if (ec || found.empty())
        throw std::runtime_error("cannot resolve " + host);
    std::string why = "no address";
    for (const auto &entry : found) {
        ErrorCode e;
        d.acceptor.open(entry.endpoint().protocol(), e);
        if (e)
            continue;
        d.acceptor.set_option(asio::socket_base::reuse_address(true), e);
        d.acceptor.bind(entry.endpoint(), e);
        if (!e)
            d.acceptor.listen(asio::socket_base::max_listen_connections, e);
        if (!e)
            return d.acceptor.local_endpoint().port();
        why = e.message();
        ErrorCode ignored;
        d.acceptor.close(ignored);
    }
    throw std::runtime_error("cannot listen on " + host + ":" + std::to_string(port) + ": " + why);
}

void Server::run()
{
    Impl &d = *m_impl;
    for (std::size_t i = 0; i < d.options.workers; ++i)
        d.workers.emplace_back([&d] { d.work(); });
    if (!m_stopping) {
        d.accept();
        d.onTick();
        d.waitForStop();
        d.io.run();
    }
    {
        std::lock_guard lock(d.mutex);
        d.jobsReady.notify_all();
    }
    for (std::thread &t : d.workers)
        t.join();
    d.workers.clear();
    // Jobs never started belong to connections that are closed with the rest.
    d.jobs.clear();
    for (auto &[raw, c] : d.connections) {
        ErrorCode ignored;
        c->stream.lowest_layer().close(ignored);
    }
    d.connections.clear();
    d.perAddress.clear();
}

void Server::stop()
{
    m_stopping = true;
    const char byte = 1;
    // Only write(2): safe in a signal handler. The I/O thread stops as it reads it.
    [[maybe_unused]] const auto ignored = ::write(m_impl->wake[1], &byte, 1);
}

} // namespace http
