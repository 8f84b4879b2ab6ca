#include "services/common_service_dio.h"

#include "services/settings.h"

#include <QCoreApplication>
#include <QCoroSignal>
#include <QDeadlineTimer>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QThread>
#include <QTimer>
#include <algorithm>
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

bool holdsSecrets(const wire::Json &value)
{
    if (value.is_object()) {
        for (const auto &[key, item] : value.items()) {
            if (isSecretKey(key) || holdsSecrets(item))
                return true;
        }
    } else if (value.is_array()) {
        for (const auto &item : value) {
            if (holdsSecrets(item))
                return true;
        }
    }
    return false;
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

namespace {

// The session's manager, a child of the application on its thread; and the TLS settings its
// connections were made under, read once a session rather than once a call.
QPointer<QNetworkAccessManager> s_sessionManager;
std::optional<QSslConfiguration> s_tls;
QString s_tlsCaFile;

const QSslConfiguration &sessionTls(const Settings &settings)
{
    if (!s_tls || s_tlsCaFile != settings.caFile) {
        // Connections trusted under other settings must not carry a call made under these.
        if (s_sessionManager)
            s_sessionManager->clearConnectionCache();
        s_tls.reset();
        s_tls = sslConfiguration(settings); // throws for a CA file without a certificate
        s_tlsCaFile = settings.caFile;
    }
    return *s_tls;
}

// What one delivery of a request came to.
struct Delivered
{
    std::optional<int> status; // nullopt: no HTTP answer
    QByteArray body;
    QNetworkReply::NetworkError error = QNetworkReply::NoError;
    QString errorText;
    bool pastDeadline = false;
    bool tooLarge = false;
};

QCoro::Task<Delivered> deliver(QNetworkAccessManager &manager, const QNetworkRequest &request,
                               bool post, const QByteArray &body, const QDeadlineTimer &deadline)
{
    // Deleted later, never inside the network stack's own signal handling.
    const std::unique_ptr<QNetworkReply, void (*)(QNetworkReply *)> reply(
        post ? manager.post(request, body) : manager.get(request),
        [](QNetworkReply *r) { r->deleteLater(); });
    Delivered out;

    // The time-out bounds the whole call: the transfer time-out alone restarts with every byte,
    // so a reply trickling in could hold the call (and the screen waiting on it) for ever.
    QTimer timer;
    timer.setSingleShot(true);
    QObject::connect(&timer, &QTimer::timeout, reply.get(), [&out, r = reply.get()] {
        if (!r->isFinished()) {
            out.pastDeadline = true;
            r->abort();
        }
    });
    timer.start(std::max<qint64>(0, deadline.remainingTime()));

    QObject::connect(reply.get(), &QNetworkReply::downloadProgress, reply.get(),
                     [&out, r = reply.get()](qint64 received, qint64 total) {
                         if (!out.tooLarge
                             && (received > CommonServices::maxReplyBytes
                                 || total > CommonServices::maxReplyBytes)) {
                             out.tooLarge = true;
                             r->abort();
                         }
                     });

    if (!reply->isFinished()) {
        auto finished = qCoro(reply.get(), &QNetworkReply::finished);
        co_await finished;
    }
    timer.stop();

    const QVariant statusAttr = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (statusAttr.isValid())
        out.status = statusAttr.toInt();
    out.body = reply->readAll();
    out.error = reply->error();
    out.errorText = reply->errorString();
    co_return out;
}

} // namespace

void service_connection::endSession()
{
    if (s_sessionManager)
        s_sessionManager->clearConnectionCache();
    s_tls.reset();
    s_tlsCaFile.clear();
}

CommonServices::CommonServices() = default;

CommonServices::~CommonServices()
{
    // Replies of this manager may still have events queued; let the loop drain them first.
    if (m_ownManager)
        m_ownManager.release()->deleteLater();
}

QNetworkAccessManager &CommonServices::manager()
{
    QCoreApplication *app = QCoreApplication::instance();
    if (app && QThread::currentThread() == app->thread()) {
        if (!s_sessionManager)
            s_sessionManager = new QNetworkAccessManager(app);
        return *s_sessionManager;
    }
    if (!m_ownManager)
        m_ownManager = std::make_unique<QNetworkAccessManager>();
    return *m_ownManager;
}

QCoro::Task<wire::Json> CommonServices::fetchData(APIDataObj data)
{
    const bool post = data.method == QLatin1String("post");
    if (!post && data.method != QLatin1String("get"))
        throw std::invalid_argument("Invalid HTTP method: " + data.method.toStdString());
    const QByteArray body
        = post ? QByteArray::fromStdString(wire::jsonText(data.body)) : QByteArray();
    // Of a POST to an endpoint not known here nothing says it may be sent twice.
    QCoro::Task<wire::Json> sending
        = send(std::move(data.endpoint), post, body, post ? Delivery::Once : Delivery::Repeatable);
    co_return co_await std::move(sending);
}

QCoro::Task<wire::Json> CommonServices::post(QString endpoint, QByteArray body, Delivery delivery)
{
    QCoro::Task<wire::Json> sending = send(std::move(endpoint), true, std::move(body), delivery);
    co_return co_await std::move(sending);
}

QCoro::Task<wire::Json> CommonServices::send(QString endpoint, bool post, QByteArray body,
                                             Delivery delivery)
{
    const Settings &settings = Settings::current();
    const QDeadlineTimer deadline(std::chrono::seconds(settings.networkTimeoutSeconds));
    QNetworkAccessManager &network = manager();
    const QUrl url(settings.serviceBaseUrl.toString() + endpoint);
    QNetworkRequest request(url);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
    if (!token.isEmpty())
        request.setRawHeader("Authorization", "Bearer " + token.toUtf8());
    // A dead service must end like a network failure, not freeze the screen.
    request.setTransferTimeout(settings.networkTimeoutSeconds * 1000);
    if (delivery == Delivery::Once)
        network.clearConnectionCache();
    request.setSslConfiguration(sessionTls(settings));
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::ManualRedirectPolicy);

    Delivered answer;
    for (int attempt = 1;; ++attempt) {
        QCoro::Task<Delivered> delivering = deliver(network, request, post, body, deadline);
        answer = co_await std::move(delivering);
        // The connection was closed under the request before the whole answer came (the service
        // ends idle connections, and one can go as the request is written; or it went down
        // mid-answer): once more, on a new connection.
        const bool closedUnderIt = !answer.pastDeadline && !answer.tooLarge
            && answer.error == QNetworkReply::RemoteHostClosedError;
        if (!(closedUnderIt && delivery == Delivery::Repeatable && attempt == 1
              && !deadline.hasExpired()))
            break;
    }

    if (answer.pastDeadline)
        throw ServiceClientError("Connection timed out", std::nullopt, QByteArray(), body);
    if (answer.tooLarge)
        throw ServiceReplyError("The reply is larger than " + std::to_string(maxReplyBytes)
                                + " bytes");
    if (!answer.status) {
        const bool timedOut = answer.error == QNetworkReply::OperationCanceledError
            || answer.error == QNetworkReply::TimeoutError;
        const std::string what = timedOut ? std::string("Connection timed out")
                                          : "Connection failed: " + answer.errorText.toStdString();
        throw ServiceClientError(what, std::nullopt, QByteArray(), body);
    }
    const int status = *answer.status;
    if (status < 200 || status > 299)
        throw ServiceClientError("The service answered HTTP " + std::to_string(status), status,
                                 answer.body, body);
    if (answer.error != QNetworkReply::NoError) {
        // A status arrived but the transfer broke off (e.g. the connection dropped mid-body).
        throw ServiceClientError("Connection failed: " + answer.errorText.toStdString(),
                                 std::nullopt, QByteArray(), body);
    }

    co_return decodeReplyBody(answer.body);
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
