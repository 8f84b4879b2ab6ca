#pragma once

// The HTTPS front of the reference service, on Boost.Asio (with OpenSSL) and Boost.Beast's
// parser: accept, TLS handshake and request reading such that no client can hold the service.
// One thread carries every connection that is still shaking hands, sending its request or being
// sent its answer (an io_context run by that thread alone, so a connection's state needs no lock);
// only a request read whole, within its deadline and limits, reaches one of the workers, which
// answer it and hand the answer back to that thread to write. A slow client costs a socket, never a
// worker, and is cut at its deadline however steadily it trickles.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace http {

struct Limits
{
    std::size_t maxHeaderBytes = 16 * 1024; // request line and header fields, with their line ends
    std::size_t maxHeaderCount = 64;
    std::size_t maxBodyBytes = 1024 * 1024;
};

struct Request
{
    std::string method;
    std::string target; // as sent
    std::string path; // the target without its query
    std::string version; // "HTTP/1.1" or "HTTP/1.0"
    std::vector<std::pair<std::string, std::string>> headers; // in order, names as sent
    std::string body;
    std::string peer; // the client's address
    bool keepAlive = true;
    bool expectContinue = false;
    std::size_t contentLength = 0;

    // The value of the first field of that name (case-insensitive), or nullptr.
    const std::string *header(std::string_view name) const;
};

// What the start of a request says so far.
struct Head
{
    enum class State { Incomplete, Complete, Refused };
    State state = State::Incomplete;
    std::size_t length = 0; // Complete: bytes of the request line and header, blank line included
    int status = 0; // Refused: the answer (400, 411, 413, 431, 505)
    std::string reason; // Refused: why, for the error envelope
    Request request; // Complete: all but body and peer
};

// Reads the request line and header from the bytes received so far. Refuses as soon as the bytes
// cannot become a request within the limits (too many fields or bytes, a line that is not
// HTTP/1.x, a field without a name), so a flood is refused before it is all read; a body sent
// with Transfer-Encoding is refused (411), one declared past the limit too (413).
Head parseHead(std::string_view received, const Limits &limits);

struct Response
{
    static Response of(int status, std::string body)
    {
        Response r;
        r.status = status;
        r.body = std::move(body);
        return r;
    }

    int status = 200;
    std::string body;
    std::string contentType = "application/json";
    bool close = false; // end the connection after this answer
    std::string logText; // what the log shows of the request, when the handler has said it
    // Sends the body its own way instead of `body` (the test faults' trickle and cut-off):
    // `declaredLength` goes in Content-Length; `send` writes a piece and says whether it got
    // through; `stopping` turns true when the server stops. A body left short of its declared
    // length ends the connection.
    std::size_t declaredLength = 0;
    std::function<void(const std::function<bool(const char *, std::size_t)> &send,
                       const std::atomic<bool> &stopping)>
        provider;
};

class Server
{
public:
    struct Options
    {
        std::string certPath, keyPath;
        Limits limits;
        std::size_t workers = 48;
        // At this many, a new connection takes the place of the one that has waited longest
        // without sending a whole request head (none such: it is closed at once).
        std::size_t maxConnections = 256;
        std::size_t maxConnectionsPerAddress = 32; // an IPv6 /64 counts as one address
        int requestDeadlineMs = 10000; // TLS handshake plus request header, from the connection
        int bodyDeadlineMs = 20000; // the body, from the end of its header
        int progressTimeoutMs = 3000; // each read and each write must progress within this
        int keepAliveMs = 2000; // an idle kept-alive connection is closed after this
        std::size_t maxRequestsPerConnection = 100;
        // The bodies past smallBodyBytes being read or answered, all connections together, hold
        // at most this many bytes: a request whose body would pass it is answered 503 at once,
        // its body unread. Smaller bodies (a sign-in's) are always taken; the connection cap
        // bounds them (256 x 64 KiB).
        std::size_t bodyBudgetBytes = 32 * 1024 * 1024;
        std::size_t smallBodyBytes = 64 * 1024;
    };
    // Answers a request read whole. Called on the workers, several at once.
    using Handler = std::function<Response(const Request &)>;
    // The body of a refusal made before any handler (400, 411, 413, 431, 505) or of a handler's
    // failure (500).
    using ErrorBody = std::function<std::string(int status, const std::string &reason)>;
    // Called once per answer, as it is handed over to be written (a fault's paced answer: after
    // it is sent or failed to be); a refusal's request may lack its method and path.
    using Logger = std::function<void(const Request &, const Response &)>;

    // Throws std::runtime_error when the certificate or key cannot be loaded.
    Server(Options options, Handler handler, ErrorBody errorBody, Logger logger);
    ~Server();
    Server(const Server &) = delete;
    Server &operator=(const Server &) = delete;

    // Listens on host:port (0: a free port); the port, or throws std::runtime_error.
    int listen(const std::string &host, int port);
    // Serves until stop(); then waits for the answers under way.
    void run();
    // From any thread or a signal handler.
    void stop();
    const std::atomic<bool> &stopping() const { return m_stopping; }

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
    std::atomic<bool> m_stopping { false };
};

// What the per-address cap counts a client by: an IPv4 address itself (an IPv4-mapped IPv6 one
// too), an IPv6 address by its /64 ("2001:db8:1:2::/64").
std::string admissionGroup(const std::string &address);

// The reason phrase of an HTTP status.
const char *reasonPhrase(int status);

} // namespace http
