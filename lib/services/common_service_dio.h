#pragma once

#include "wire/wireJson.h"

#include <QByteArray>
#include <QCoroTask>
#include <QString>
#include <memory>
#include <optional>
#include <stdexcept>

class QNetworkAccessManager;

// One request to the ticketing service, built fresh for every call.
struct APIDataObj
{
    QString endpoint; // relative to the base URL, e.g. "auth/login"
    QString method; // "post" or "get"
    wire::Json body; // the request envelope
};

// The HTTP client failed: the service answered outside 200-299, or no answer arrived (refused,
// dropped, timed out, certificate refused). The text never carries the bodies.
class ServiceClientError : public std::runtime_error
{
public:
    ServiceClientError(const std::string &what, std::optional<int> status, QByteArray responseBody,
                       QByteArray requestBody)
        : std::runtime_error(what)
        , statusCode(status)
        , responseBody(std::move(responseBody))
        , requestBody(std::move(requestBody))
    {
    }
    bool hasResponse() const { return statusCode.has_value(); }

    std::optional<int> statusCode; // nullopt: no response at all
    QByteArray responseBody;
    QByteArray requestBody;
};

// A reply arrived but is not a usable JSON value (plain text, truncated, too large, too deep).
// The text says why and how large the body was; it never carries the body, which could not be
// masked.
class ServiceReplyError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// How a request may be delivered when the connection under it closes before any answer came.
enum class Delivery {
    // The service takes the same request twice as it takes it once (a read; an upload, whose
    // orders it stores once by number and takes again as they stand): it goes over the kept
    // connection and is sent once more, on a new connection, if that one was closed under it.
    Repeatable,
    // Not to be sent twice (a password check counts towards the lock-out; a password change
    // cannot be made twice): it goes over a connection of its own, so no idle connection the
    // service is closing can take it, and it is never sent again.
    Once,
};

// The connection to the ticketing service that the calls of a session share: one
// QNetworkAccessManager on the window's thread, whose kept-alive TLS connection carries every call
// (the batches of a sync run go over one connection, not one each). A session begins with a
// sign-in (Delivery::Once drops what was kept) and ends at sign-out.
namespace service_connection {
// Closes the kept connections and forgets the trusted certificates read for them: the next call
// opens a new connection under the settings then in force.
void endSession();
} // namespace service_connection

// The HTTP client of the ticketing service: adds the bearer token, sends JSON, decodes JSON.
class CommonServices
{
public:
    // Replies larger than this are refused instead of read.
    static constexpr qint64 maxReplyBytes = 8 * 1024 * 1024;
    // Deeper JSON is refused: nothing downstream has to walk it.
    static constexpr int maxReplyDepth = wire::maxDepth;

    // The process-wide bearer token: empty at start, set by sign-in, sent once not empty.
    static QString token;

    CommonServices();
    ~CommonServices();
    CommonServices(const CommonServices &) = delete;
    CommonServices &operator=(const CommonServices &) = delete;

    // The decoded reply. Throws std::invalid_argument for a method other than "post"/"get"
    // (nothing is sent), ServiceClientError and ServiceReplyError as described above.
    QCoro::Task<wire::Json> fetchData(APIDataObj data);

    // POSTs `body` (the envelope's wire text, made once by the caller) to `endpoint` and decodes
    // the reply, as fetchData does. One time-out bounds the call, a second delivery included.
    QCoro::Task<wire::Json> post(QString endpoint, QByteArray body, Delivery delivery);

private:
    QCoro::Task<wire::Json> send(QString endpoint, bool post, QByteArray body, Delivery delivery);
    QNetworkAccessManager &manager();

    // Only for a call made off the window's thread, where the session's manager cannot serve.
    std::unique_ptr<QNetworkAccessManager> m_ownManager;
};

// The JSON value of a successful reply's body, as fetchData hands it on. Throws
// ServiceReplyError when the body is not JSON or is nested deeper than
// CommonServices::maxReplyDepth (the text gives the body's size and the reason, never the body).
wire::Json decodeReplyBody(const QByteArray &body);

// A copy with the values of "password", "newPassword", "confirmPassword", "token" and
// "refreshToken" masked at any depth; nothing else changes.
wire::Json maskSecrets(const wire::Json &value);
// Whether `value` has a member of one of those names at any depth (maskSecrets would change it).
bool holdsSecrets(const wire::Json &value);
// The masked wire text of a reply body: the body's JSON masked; for a body that cannot be
// masked (not JSON, nested too deeply) its size and the reason instead of the body.
QString maskedBodyText(const QByteArray &body);
