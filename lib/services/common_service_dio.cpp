/*
 * Sends one JSON request over HTTP and turns the outcome into either a decoded JSON value or a
 * typed exception. fetchData checks the method, builds the request with the shared bearer token,
 * waits for the reply under a deadline and a size limit, sorts the failures, and leaves the body
 * to decodeReplyBody. The masking functions make JSON fit for writing down by blanking secret
 * values, and refuse to quote a body they cannot parse.
 */
#include "services/common_service_dio.h"

#include "services/settings.h"

#include <QCoroSignal>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QTimer>
#include <vector>

QString CommonServices::token;

namespace {

// Keys are compared exactly, case included, so a new secret field has to be listed here under its
// precise wire name before it is masked.
const char *const secretKeys[]
    = { "password", "newPassword", "confirmPassword", "token", "refreshToken" };
constexpr const char *mask = "*****";

bool isSecretKey(const std::string &key)
{
    for (const char *secret : secretKeys) {
        if (key == secret)
            return true;
    }
    return false;
}

QSslConfiguration sslConfiguration(const Settings &settings)
{
    // Starts from a copy of the default configuration, so an extra CA file adds to the
    // certificates already accepted and does not replace them.
    QSslConfiguration ssl = QSslConfiguration::defaultConfiguration();
    ssl.setPeerVerifyMode(QSslSocket::VerifyPeer);
    if (!settings.caFile.isEmpty()) {
        const QList<QSslCertificate> extra = QSslCertificate::fromPath(settings.caFile, QSsl::Pem);
        // fromPath returns an empty list for a missing or unreadable file as well, so a wrong path
        // stops the request here and does not surface later as a refused certificate.
        if (extra.isEmpty())
            throw std::runtime_error("The extra CA file holds no certificate");
        ssl.addCaCertificates(extra);
    }
    return ssl;
}

} // namespace

// Walks the value recursively and builds a copy. A secret key loses its whole value, even an
// object or array, so {"user":"a","token":{"x":1}} becomes {"user":"a","token":"*****"}. The
// recursion has no depth limit of its own; maskedBodyText checks the depth before calling.
wire::Json maskSecrets(const wire::Json &value)
{
    if (value.is_object()) {
        wire::Json out = wire::Json::object();
        for (const auto &[key, item] : value.items())
            out[key] = isSecretKey(key) ? wire::Json(mask) : maskSecrets(item);
        return out;
    }
    if (value.is_array()) {
        wire::Json out = wire::Json::array();
        for (const auto &item : value)
            out.push_back(maskSecrets(item));
        return out;
    }
    return value;
}

std::string unreadableBodyText(const QByteArray &body, const char *why)
{
    return "The reply of " + std::to_string(body.size()) + " bytes cannot be read: " + why;
}

QString maskedBodyText(const QByteArray &body)
{
    // Only what could be masked is ever written: a body that does not parse may carry a token
    // anywhere, so of it only its size and the reason are kept.
    const wire::Json parsed
        = wire::Json::parse(body.constData(), body.constData() + body.size(), nullptr, false);
    if (parsed.is_discarded())
        return QString::fromStdString(unreadableBodyText(body, "not JSON"));
    if (wire::deeperThan(parsed, CommonServices::maxReplyDepth))
        return QString::fromStdString(unreadableBodyText(body, "nested too deeply"));
    return QString::fromStdString(wire::jsonText(maskSecrets(parsed)));
}

CommonServices::CommonServices()
    : m_manager(std::make_unique<QNetworkAccessManager>())
{
}

CommonServices::~CommonServices()
{
    // Replies of this manager may still have events queued; let the loop drain them first.
    m_manager.release()->deleteLater();
}

QCoro::Task<wire::Json> CommonServices::fetchData(APIDataObj data)
{
    // The comparison is case-sensitive: "POST" is rejected like any other unknown method.
    const bool post = data.method == QLatin1String("post");
    if (!post && data.method != QLatin1String("get"))
        throw std::invalid_argument("Invalid HTTP method: " + data.method.toStdString());

    const Settings &settings = Settings::current();
    // The two parts are joined as plain text with no slash added, so a base ending in "api" with
    // the endpoint "auth/login" would give "apiauth/login".
    const QUrl url(settings.serviceBaseUrl.toString() + data.endpoint);
    QNetworkRequest request(url);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
    if (!token.isEmpty())
        request.setRawHeader("Authorization", "Bearer " + token.toUtf8());
    // A dead service must end like a network failure, not freeze the screen.
    request.setTransferTimeout(settings.networkTimeoutSeconds * 1000);
    request.setSslConfiguration(sslConfiguration(settings));
    // Redirects are not followed, so the bearer token is not carried on to another address; a 302
    // fails the 200-299 check below and is thrown as a ServiceClientError.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::ManualRedirectPolicy);

    const QByteArray body
        = post ? QByteArray::fromStdString(wire::jsonText(data.body)) : QByteArray();
    // Deleted later, never inside the network stack's own signal handling.
    const std::unique_ptr<QNetworkReply, void (*)(QNetworkReply *)> reply(
        post ? m_manager->post(request, body) : m_manager->get(request),
        [](QNetworkReply *r) { r->deleteLater(); });

    // The time-out bounds the whole call: the transfer time-out alone restarts with every byte,
    // so a reply trickling in could hold the call (and the screen waiting on it) for ever.
    bool pastDeadline = false;
    // Declared after the reply, so it is destroyed first and cannot fire once the coroutine's
    // locals are going away.
    QTimer deadline;
    deadline.setSingleShot(true);
    QObject::connect(&deadline, &QTimer::timeout, reply.get(), [&pastDeadline, r = reply.get()] {
        // A reply that finished just before the timer fired is left alone and still counts as an
        // answer. Otherwise abort() makes the reply emit finished, which resumes the wait below.
        if (!r->isFinished()) {
            pastDeadline = true;
            r->abort();
        }
    });
    deadline.start(std::chrono::seconds(settings.networkTimeoutSeconds));

    bool tooLarge = false;
    QObject::connect(reply.get(), &QNetworkReply::downloadProgress, reply.get(),
                     [&tooLarge, r = reply.get()](qint64 received, qint64 total) {
                         // total is -1 while the length is unknown, so then only the received
                         // count can trip the limit. With 8 * 1024 * 1024, a reply of 8388608
                         // bytes passes and one of 8388609 is refused, at once if its length was
                         // announced.
                         if (!tooLarge && (received > maxReplyBytes || total > maxReplyBytes)) {
                             tooLarge = true;
                             r->abort();
                         }
                     });

    // A reply that has already finished will not emit the signal again, so waiting for it
    // unconditionally could suspend the call for good.
    if (!reply->isFinished()) {
        auto finished = qCoro(reply.get(), &QNetworkReply::finished);
        co_await finished;
    }

    deadline.stop();
    // Both flags are tested before the status, because an aborted reply may already have received
    // a 200 with its headers and would otherwise be read as a success.
    if (pastDeadline)
        throw ServiceClientError("Connection timed out", std::nullopt, QByteArray(), body);
    if (tooLarge)
        throw ServiceReplyError("The reply is larger than " + std::to_string(maxReplyBytes)
                                + " bytes");

    const QVariant statusAttr = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    const QByteArray replyBody = reply->readAll();
    if (!statusAttr.isValid()) {
        const QNetworkReply::NetworkError error = reply->error();
        // Qt reports an expired transfer time-out as OperationCanceledError, so it gets the same
        // text as the deadline above.
        const bool timedOut = error == QNetworkReply::OperationCanceledError
            || error == QNetworkReply::TimeoutError;
        const std::string what = timedOut
            ? std::string("Connection timed out")
            : "Connection failed: " + reply->errorString().toStdString();
        throw ServiceClientError(what, std::nullopt, QByteArray(), body);
    }
    const int status = statusAttr.toInt();
    // Tested before reply->error(), which Qt also sets for answers such as 404; this way the
    // caller still gets the status and the body of the refusal.
    if (status < 200 || status > 299)
        throw ServiceClientError("The service answered HTTP " + std::to_string(status), status,
                                 replyBody, body);
    if (reply->error() != QNetworkReply::NoError) {
        // A status arrived but the transfer broke off (e.g. the connection dropped mid-body).
        throw ServiceClientError("Connection failed: " + reply->errorString().toStdString(),
                                 std::nullopt, QByteArray(), body);
    }

    co_return decodeReplyBody(replyBody);
}

wire::Json decodeReplyBody(const QByteArray &body)
{
    // With exceptions switched off the parser returns a discarded value for bad input. Any
    // complete JSON value is accepted, even a bare number, while a 204 with no body ends as "The
    // reply is empty".
    wire::Json decoded
        = wire::Json::parse(body.constData(), body.constData() + body.size(), nullptr, false);
    if (decoded.is_discarded())
        throw ServiceReplyError(body.isEmpty() ? std::string("The reply is empty")
                                               : unreadableBodyText(body, "not JSON"));
    if (wire::deeperThan(decoded, CommonServices::maxReplyDepth))
        throw ServiceReplyError(unreadableBodyText(body, "nested too deeply"));
    return decoded;
}
