#include "httpServer.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <fcntl.h>
#include <map>
#include <mutex>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <optional>
#include <poll.h>
#include <stdexcept>
#include <sys/socket.h>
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

    std::string peerAddress(const sockaddr_storage &address)
    {
        char text[INET6_ADDRSTRLEN] = {};
        if (address.ss_family == AF_INET)
            ::inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in &>(address).sin_addr, text,
                        sizeof text);
        else if (address.ss_family == AF_INET6)
            ::inet_ntop(AF_INET6, &reinterpret_cast<const sockaddr_in6 &>(address).sin6_addr, text,
                        sizeof text);
        return text;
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

struct Connection
{
    enum class Phase { Handshake, Head, Body, Busy, Reply };
    int fd = -1;
    SSL *ssl = nullptr;
    std::string peer;
    std::string group; // what the per-address cap counts (admissionGroup of the peer)
    std::int64_t waitingSince
        = 0; // since when it has been sending its next head (or shaking hands)
    Phase phase = Phase::Handshake;
    short events = POLLIN; // what OpenSSL waits for
    std::int64_t deadline = 0; // the phase's whole deadline
    std::int64_t progressBy = 0; // the next byte is due by then
    std::string received; // bytes read and not yet used
    Head head;
    std::size_t scanned = 0; // Head: bytes of `received` looked through for the head's end
    std::size_t lineEnds = 0; // Head: line ends among them
    std::size_t requests = 0; // answered on this connection
    std::size_t reserved = 0; // bytes of the body budget this connection's request holds
    std::string out; // Reply: the answer being written
    std::size_t outAt = 0; // Reply: bytes of it written
    bool keepAfterReply = false; // Reply: read the next request once it is written
    bool idle = false; // kept alive, no byte of the next request yet
    std::int64_t idleSince = 0;

    ~Connection()
    {
        if (ssl)
            SSL_free(ssl);
        if (fd >= 0)
            ::close(fd);
    }
};

// A request ready for a worker: answered by the handler, or refused as it stands.
struct Job
{
    Connection *connection;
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
    SSL_CTX *ctx = nullptr;
    int listenFd = -1;
    int wake[2] = { -1, -1 }; // written to stop the loop or to hand back a connection

    // Owned by the I/O thread.
    std::map<Connection *, std::unique_ptr<Connection>> connections;
    std::map<std::string, std::size_t> perAddress;
    std::size_t bodiesInFlight = 0; // bytes reserved by the connections' bodies

    std::mutex mutex;
    std::condition_variable jobsReady;
    std::deque<Job> jobs;
    // Connections handed back by the workers: with an answer for the I/O thread to write, or
    // written already (a fault's own pace) and to be kept or closed.
    struct Returned
    {
        Connection *connection;
        bool keep;
        std::optional<std::string> reply;
    };
    std::vector<Returned> returned;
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
        if (ctx)
            SSL_CTX_free(ctx);
        if (listenFd >= 0)
            ::close(listenFd);
        for (const int fd : wake)
            if (fd >= 0)
                ::close(fd);
    }

    void poke()
    {
        const char byte = 1;
        while (::write(wake[1], &byte, 1) < 0 && errno == EINTR) { }
    }

    // --- the I/O thread -------------------------------------------------------------------

    void release(Connection *c)
    {
        bodiesInFlight -= c->reserved;
        c->reserved = 0;
    }

    void close(Connection *c)
    {
        release(c);
        const auto it = perAddress.find(c->group);
        if (it != perAddress.end() && --it->second == 0)
            perAddress.erase(it);
        connections.erase(c);
    }

    void acceptAll()
    {
        for (;;) {
            sockaddr_storage address {};
            socklen_t size = sizeof address;
            const int fd = ::accept4(listenFd, reinterpret_cast<sockaddr *>(&address), &size,
                                     SOCK_NONBLOCK | SOCK_CLOEXEC);
            if (fd < 0) {
                if (errno == EINTR || errno == ECONNABORTED)
                    continue;
                return; // EAGAIN, or out of descriptors: the rest wait in the backlog
            }
            const std::string peer = peerAddress(address);
            const std::string group = admissionGroup(peer);
            const auto cut = [](int socket) {
                const linger reset { 1, 0 };
                ::setsockopt(socket, SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
            };
            // One address (an IPv6 client's /64) past its cap: refused at once, never queued.
            if (const auto it = perAddress.find(group);
                it != perAddress.end() && it->second >= options.maxConnectionsPerAddress) {
                cut(fd);
                ::close(fd);
                continue;
            }
            // The table full: the connection that has waited longest without sending a whole
            // head makes room, so a client that keeps up always gets in while a crowd that
            // trickles only ever cuts its own. With none such (all being answered), refused.
            if (connections.size() >= options.maxConnections) {
                Connection *oldest = nullptr;
                for (const auto &[raw, open] : connections)
                    if ((raw->phase == Connection::Phase::Handshake
                         || raw->phase == Connection::Phase::Head)
                        && (!oldest || raw->waitingSince < oldest->waitingSince))
                        oldest = raw;
                if (!oldest) {
                    cut(fd);
                    ::close(fd);
                    continue;
                }
                cut(oldest->fd);
                close(oldest);
            }
            const int one = 1;
            ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
            auto c = std::make_unique<Connection>();
            c->fd = fd;
            c->peer = peer;
            c->group = group;
            c->ssl = SSL_new(ctx);
            if (!c->ssl || SSL_set_fd(c->ssl, fd) != 1)
                continue; // closed by c's destructor
            SSL_set_accept_state(c->ssl);
            const std::int64_t t = nowMs();
            c->deadline = t + options.requestDeadlineMs;
            c->progressBy = t + options.progressTimeoutMs;
            c->waitingSince = t;
            ++perAddress[group];
            Connection *raw = c.get();
            connections.emplace(raw, std::move(c));
        }
    }

    // Moves the connection on as far as the bytes at hand allow. False: close it.
    bool advance(Connection *c)
    {
        ERR_clear_error();
        if (c->phase == Connection::Phase::Reply)
            return writeReply(c);
        if (c->phase == Connection::Phase::Handshake) {
            const int rc = SSL_do_handshake(c->ssl);
            if (rc != 1)
                return wantMore(c, rc);
            c->phase = Connection::Phase::Head;
            c->progressBy = nowMs() + options.progressTimeoutMs;
        }
        for (;;) {
            // What is already here may be a whole request (pipelined, or read with its header).
            if (!c->received.empty() && !takeRequest(c))
                return false;
            if (c->phase == Connection::Phase::Busy)
                return true;
            // Read no more than the phase can use, so a flood stays in the kernel's buffers.
            std::size_t room = c->phase == Connection::Phase::Head
                ? options.limits.maxHeaderBytes + 1
                    - std::min(c->received.size(), options.limits.maxHeaderBytes)
                : c->head.length + c->head.request.contentLength - c->received.size();
            room = std::clamp<std::size_t>(room, 1, 64 * 1024);
            char buf[64 * 1024];
            std::size_t got = 0;
            ERR_clear_error();
            const int rc = SSL_read_ex(c->ssl, buf, room, &got);
            if (rc != 1)
                return wantMore(c, rc);
            const std::int64_t t = nowMs();
            if (c->idle) {
                // The first byte of a kept-alive connection's next request starts its deadline.
                c->idle = false;
                c->deadline = t + options.requestDeadlineMs;
            }
            c->progressBy = t + options.progressTimeoutMs;
            c->received.append(buf, got);
        }
    }

    bool wantMore(Connection *c, int rc)
    {
        switch (SSL_get_error(c->ssl, rc)) {
        case SSL_ERROR_WANT_READ:
            c->events = POLLIN;
            return true;
        case SSL_ERROR_WANT_WRITE:
            c->events = POLLOUT;
            return true;
        default:
            return false; // closed, reset or not TLS
        }
    }

    // Looks through the bytes received since the last look only: whether the head can be told
    // complete or refused now (its end has come, its request line has just ended, or it has
    // passed a limit). A head sent a byte at a time is so parsed a few times, never once a byte.
    bool headWorthParsing(Connection *c)
    {
        std::string &r = c->received;
        if (c->scanned == 0) {
            // Line ends before a request are ignored: dropped, so they end no head.
            const std::size_t start = r.find_first_not_of("\r\n");
            r.erase(0, start == std::string::npos ? r.size() : start);
            if (r.empty())
                return false;
        }
        const std::size_t before = c->lineEnds;
        c->lineEnds
            += std::size_t(std::count(r.begin() + std::ptrdiff_t(c->scanned), r.end(), '\n'));
        const std::size_t from = c->scanned >= 3 ? c->scanned - 3 : 0;
        c->scanned = r.size();
        const bool ended = r.find("\n\r\n", from) != std::string::npos
            || r.find("\n\n", from) != std::string::npos;
        const bool requestLineEnded = before == 0 && c->lineEnds > 0;
        return ended || requestLineEnded || r.size() > options.limits.maxHeaderBytes
            || c->lineEnds > options.limits.maxHeaderCount + 1;
    }

    // Uses c->received: a refusal or a whole request goes to a worker (the connection is then
    // Busy). False: close the connection.
    bool takeRequest(Connection *c)
    {
        if (c->phase == Connection::Phase::Head) {
            if (!headWorthParsing(c))
                return true;
            c->head = parseHead(c->received, options.limits);
            if (c->head.state == Head::State::Incomplete)
                return true;
            if (c->head.state == Head::State::Refused) {
                Job job { c, std::move(c->head.request), Response {} };
                job.refusal->status = c->head.status;
                job.refusal->body = c->head.reason;
                job.refusal->close = true;
                job.request.peer = c->peer;
                c->received.clear();
                queue(std::move(job));
                return true;
            }
            const std::size_t length = c->head.request.contentLength;
            if (bodiesInFlight + length > options.bodyBudgetBytes) {
                // Busy with other bodies: refused before a byte of this one is read.
                Job job { c, std::move(c->head.request), Response {} };
                job.refusal->status = 503;
                job.refusal->body = "The service is busy; please try again";
                job.refusal->close = true;
                job.request.peer = c->peer;
                c->received.clear();
                queue(std::move(job));
                return true;
            }
            bodiesInFlight += length;
            c->reserved = length;
            c->phase = Connection::Phase::Body;
            c->deadline = nowMs() + options.bodyDeadlineMs;
            if (c->head.request.expectContinue && c->received.size() == c->head.length
                && c->head.request.contentLength > 0) {
                static const char line[] = "HTTP/1.1 100 Continue\r\n\r\n";
                std::size_t written = 0;
                ERR_clear_error();
                if (SSL_write_ex(c->ssl, line, sizeof line - 1, &written) != 1
                    || written != sizeof line - 1)
                    return false; // a 25-byte answer that does not fit: the peer reads nothing
            }
        }
        const std::size_t whole = c->head.length + c->head.request.contentLength;
        if (c->received.size() < whole)
            return true;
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

    void takeBack()
    {
        std::vector<Returned> back;
        {
            std::lock_guard lock(mutex);
            back.swap(returned);
        }
        for (Returned &r : back) {
            Connection *c = r.connection;
            release(c);
            if (stopping) {
                close(c);
                continue;
            }
            if (r.reply) {
                // Written here, never by a worker: a client that does not read holds a socket
                // only, and only as long as each piece of the answer moves within the progress
                // time-out.
                const std::int64_t t = nowMs();
                c->phase = Connection::Phase::Reply;
                c->out = std::move(*r.reply);
                c->outAt = 0;
                c->keepAfterReply = r.keep;
                c->deadline = t + options.bodyDeadlineMs;
                c->progressBy = t + options.progressTimeoutMs;
                if (!advance(c))
                    close(c);
                continue;
            }
            if (!r.keep || !readNext(c))
                close(c);
        }
    }

    // After an answer: wait for the connection's next request. False: close it.
    bool readNext(Connection *c)
    {
        const std::int64_t t = nowMs();
        c->phase = Connection::Phase::Head;
        c->head = Head {};
        c->scanned = 0;
        c->lineEnds = 0;
        c->idle = c->received.empty();
        if (c->idle)
            c->received.shrink_to_fit(); // a kept-alive connection keeps no body's room
        c->idleSince = t;
        c->waitingSince = t;
        c->deadline = t + (c->idle ? options.keepAliveMs : options.requestDeadlineMs);
        c->progressBy = t + (c->idle ? options.keepAliveMs : options.progressTimeoutMs);
        // Bytes may wait in OpenSSL's buffer already, where poll cannot see them.
        return advance(c);
    }

    // Writes what the socket takes of the answer. False: close the connection.
    bool writeReply(Connection *c)
    {
        while (c->outAt < c->out.size()) {
            std::size_t written = 0;
            ERR_clear_error();
            const int rc = SSL_write_ex(c->ssl, c->out.data() + c->outAt, c->out.size() - c->outAt,
                                        &written);
            if (rc != 1)
                return wantMore(c, rc);
            c->outAt += written;
            c->progressBy = nowMs() + options.progressTimeoutMs;
        }
        std::string().swap(c->out);
        if (!c->keepAfterReply) {
            ERR_clear_error();
            SSL_shutdown(c->ssl); // best effort: the close_notify, not waiting for the peer's
            return false;
        }
        return readNext(c);
    }

    void loop()
    {
        std::vector<pollfd> fds;
        std::vector<Connection *> polled;
        while (!stopping) {
            fds.clear();
            polled.clear();
            fds.push_back({ wake[0], POLLIN, 0 });
            fds.push_back({ listenFd, POLLIN, 0 });
            std::int64_t next = nowMs() + 1000;
            for (const auto &[raw, c] : connections) {
                if (c->phase == Connection::Phase::Busy)
                    continue;
                fds.push_back({ c->fd, c->events, 0 });
                polled.push_back(raw);
                next = std::min({ next, c->deadline, c->progressBy });
            }
            const int timeout = int(std::clamp<std::int64_t>(next - nowMs(), 0, 1000));
            if (::poll(fds.data(), fds.size(), timeout) < 0 && errno != EINTR)
                break;
            if (fds[0].revents & POLLIN) {
                char drain[256];
                while (::read(wake[0], drain, sizeof drain) > 0) { }
            }
            takeBack();
            const std::int64_t t = nowMs();
            for (std::size_t i = 0; i < polled.size(); ++i) {
                Connection *c = polled[i];
                if (!connections.count(c))
                    continue;
                if (fds[i + 2].revents != 0 && !advance(c)) {
                    close(c);
                    continue;
                }
                // Past its deadline or silent too long: cut, however steadily it trickles.
                if (c->phase != Connection::Phase::Busy && (t >= c->deadline || t >= c->progressBy))
                    close(c);
            }
            // After the connections, so the room that closed ones left is counted.
            if (fds[1].revents & POLLIN)
                acceptAll();
        }
    }

    // --- the workers ------------------------------------------------------------------------

    // Writes all of it; false as soon as no byte has gone for the progress time-out.
    bool writeAll(Connection *c, const char *data, std::size_t size)
    {
        std::int64_t progressBy = nowMs() + options.progressTimeoutMs;
        while (size > 0) {
            std::size_t written = 0;
            ERR_clear_error();
            const int rc = SSL_write_ex(c->ssl, data, size, &written);
            if (rc == 1) {
                data += written;
                size -= written;
                progressBy = nowMs() + options.progressTimeoutMs;
                continue;
            }
            const int e = SSL_get_error(c->ssl, rc);
            if (e != SSL_ERROR_WANT_WRITE && e != SSL_ERROR_WANT_READ)
                return false;
            const std::int64_t left = progressBy - nowMs();
            if (left <= 0 || stopping)
                return false;
            pollfd p { c->fd, short(e == SSL_ERROR_WANT_WRITE ? POLLOUT : POLLIN), 0 };
            const int ready = ::poll(&p, 1, int(std::min<std::int64_t>(left, 200)));
            if (ready < 0 && errno != EINTR)
                return false;
        }
        return true;
    }

    void answer(Job &job)
    {
        Connection *c = job.connection;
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
            std::lock_guard lock(mutex);
            returned.push_back({ c, keep, std::move(text) });
            poke();
            return;
        }
        // A fault's own pace: written here, each piece within the progress time-out.
        bool ok = writeAll(c, text.data(), text.size());
        std::size_t sent = 0;
        if (ok)
            response.provider(
                [&](const char *data, std::size_t size) {
                    if (!writeAll(c, data, size))
                        return false;
                    sent += size;
                    return true;
                },
                stopping);
        ok = ok && sent == length;
        if (logger)
            logger(job.request, response);
        if (ok && !keep) {
            ERR_clear_error();
            SSL_shutdown(c->ssl);
        }
        std::lock_guard lock(mutex);
        returned.push_back({ c, ok && keep, std::nullopt });
        poke();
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
    d.ctx = SSL_CTX_new(TLS_server_method());
    if (!d.ctx)
        throw std::runtime_error("cannot set up TLS: " + sslErrors());
    SSL_CTX_set_min_proto_version(d.ctx, TLS1_2_VERSION);
    SSL_CTX_set_options(
        d.ctx, SSL_OP_NO_COMPRESSION | SSL_OP_NO_RENEGOTIATION | SSL_OP_CIPHER_SERVER_PREFERENCE);
    // A write takes what the socket takes, so each record that goes counts as progress.
    SSL_CTX_set_mode(d.ctx, SSL_MODE_ACCEPT_MOVING_WRITE_BUFFER | SSL_MODE_ENABLE_PARTIAL_WRITE);
    if (SSL_CTX_use_certificate_chain_file(d.ctx, d.options.certPath.c_str()) != 1
        || SSL_CTX_use_PrivateKey_file(d.ctx, d.options.keyPath.c_str(), SSL_FILETYPE_PEM) != 1
        || SSL_CTX_check_private_key(d.ctx) != 1)
        throw std::runtime_error("cannot load the certificate or key: " + sslErrors());
    if (::pipe2(d.wake, O_NONBLOCK | O_CLOEXEC) != 0)
        throw std::runtime_error(std::string("cannot make a pipe: ") + std::strerror(errno));
}

Server::~Server() = default;

int Server::listen(const std::string &host, int port)
{
    addrinfo hints {};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_PASSIVE | AI_NUMERICSERV;
    addrinfo *found = nullptr;
    if (::getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &found) != 0 || !found)
        throw std::runtime_error("cannot resolve " + host);
    std::string why = "no address";
    for (addrinfo *a = found; a; a = a->ai_next) {
        const int fd
            = ::socket(a->ai_family, a->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, a->ai_protocol);
        if (fd < 0)
            continue;
        const int one = 1;
        ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        if (::bind(fd, a->ai_addr, a->ai_addrlen) == 0 && ::listen(fd, SOMAXCONN) == 0) {
            m_impl->listenFd = fd;
            break;
        }
        why = std::strerror(errno);
        ::close(fd);
    }
    ::freeaddrinfo(found);
    if (m_impl->listenFd < 0)
        throw std::runtime_error("cannot listen on " + host + ":" + std::to_string(port) + ": "
                                 + why);
    sockaddr_storage bound {};
    socklen_t size = sizeof bound;
    ::getsockname(m_impl->listenFd, reinterpret_cast<sockaddr *>(&bound), &size);
    return bound.ss_family == AF_INET6 ? ntohs(reinterpret_cast<sockaddr_in6 &>(bound).sin6_port)
                                       : ntohs(reinterpret_cast<sockaddr_in &>(bound).sin_port);
}

void Server::run()
{
    Impl &d = *m_impl;
    for (std::size_t i = 0; i < d.options.workers; ++i)
        d.workers.emplace_back([&d] { d.work(); });
    d.loop();
    {
        std::lock_guard lock(d.mutex);
        d.jobsReady.notify_all();
    }
    for (std::thread &t : d.workers)
        t.join();
    d.workers.clear();
    // Jobs never started belong to connections that are closed with the rest.
    d.jobs.clear();
    d.returned.clear();
    d.connections.clear();
    d.perAddress.clear();
}

void Server::stop()
{
    m_stopping = true;
    const char byte = 1;
    // Only write(2): safe in a signal handler. The loop wakes the workers as it ends.
    [[maybe_unused]] const auto ignored = ::write(m_impl->wake[1], &byte, 1);
}

} // namespace http
