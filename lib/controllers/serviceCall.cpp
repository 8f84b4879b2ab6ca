/*
 * Carries out one call to the ticketing service, from the payload to a ServiceExchange, with a
 * ServiceCallSpec supplying the endpoint, the log wording and the way refusals are treated.
 * exchangeWithService builds and signs the envelope through buildRequestEnvelope, sends it, logs
 * the reply and lets readReply sort it into success or refusal. A client error that came with a
 * response body goes to readErrorBody instead. The envelope and the reply go to the activity log
 * only as maskedText gives them.
 */
#include "controllers/serviceCall.h"

#include "services/activityLog.h"
#include "services/commonService.h"
#include "services/common_service_dio.h"
#include "services/requestChecksumService.h"

const ServiceCallSpec ServiceCallSpec::login { .endpoint = QStringLiteral("auth/login"),
                                               .type = QStringLiteral("login"),
                                               .module = QStringLiteral("Login"),
                                               .operation = QStringLiteral("Login") };
const ServiceCallSpec ServiceCallSpec::resetPassword { .endpoint
                                                       = QStringLiteral("auth/resetPassword"),
                                                       .type = QStringLiteral("reset-password"),
                                                       .module = QStringLiteral("Reset Password"),
                                                       .operation
                                                       = QStringLiteral("Reset Password") };
// With refusalGivesErrorModel off, a reply that reads as a refusal leaves readReply's exchange at
// its defaults; a client error with a body still gets its error model in exchangeWithService.
const ServiceCallSpec ServiceCallSpec::masterData { .endpoint = QStringLiteral("sync/masterdata"),
                                                    .type = QStringLiteral("master"),
                                                    .module = QStringLiteral("Master Data"),
                                                    .operation
                                                    = QStringLiteral("Fetching Master Data"),
                                                    .clientErrorType = QStringLiteral("Failure"),
                                                    .otherErrorType = QStringLiteral("Failure"),
                                                    .payloadPrefix = QStringLiteral("Payload: "),
                                                    .refusalGivesErrorModel = false };
// otherFailureLogsEnvelope off keeps the batch of orders out of the log row for other failures; a
// client error still logs the masked envelope.
const ServiceCallSpec ServiceCallSpec::ticketUpload { .endpoint = QStringLiteral("sync/ticketdata"),
                                                      .type = QStringLiteral("ticketdata"),
                                                      .module = QStringLiteral("Sync"),
                                                      .operation = QStringLiteral("Syncing"),
                                                      .refusalGivesErrorModel = false,
                                                      .otherFailureLogsEnvelope = false };

QCoro::Task<wire::Json> buildRequestEnvelope(const wire::Json &data, const QString &type)
{
    // No temporaries inside a co_await expression: GCC 12 destroys them twice.
    BaseServices base;
    QCoro::Task<wire::Json> requestBlock = base.getBaseRequestJson();
    const wire::Json request = co_await std::move(requestBlock);
    wire::Json envelope = wire::Json::object();
    envelope["data"] = data;
    envelope["request"] = request;
    envelope["type"] = type.toStdString();
    // The signature is computed over this request block and data, so neither may change between
    // here and the sending.
    envelope["signReq"] = RequestChecksumService::matchHMacPdfHeader(request, data).toStdString();
    co_return envelope;
}

namespace {

QString maskedText(const wire::Json &value)
{
    return QString::fromStdString(wire::jsonText(maskSecrets(value)));
}

} // namespace

ServiceExchange readReply(const ServiceCallSpec &spec, const wire::Json &reply,
                          const std::function<void(const wire::Json &)> &readSuccess)
{
    if (!reply.is_object())
        throw ServiceReplyError("The reply is not a JSON object");
    ServiceExchange result;
    if (isSuccessResponse(reply)) {
        // readSuccess comes first: if the model cannot be read, its exception leaves here and no
        // exchange claiming Success is returned.
        readSuccess(reply);
        result.outcome = ServiceExchange::Outcome::Success;
    } else if (spec.refusalGivesErrorModel) {
        result.refusal = ErrorResponseHandler::fromJson(reply);
        result.outcome = ServiceExchange::Outcome::Refused;
    }
    return result;
}

ErrorResponseHandler readErrorBody(const QByteArray &body)
{
    // The last argument turns off parse exceptions, so broken JSON comes back as a discarded value
    // and is reported as ResponseFormatError below.
    const wire::Json parsed
        = wire::Json::parse(body.constData(), body.constData() + body.size(), nullptr, false);
    if (parsed.is_discarded())
        throw ResponseFormatError("Error reply is not JSON");
    return ErrorResponseHandler::fromJson(parsed);
}

// spec is held by reference while the task is suspended, so it must outlive the task, as the
// constants above do; data and readSuccess are kept in the coroutine itself.
QCoro::Task<ServiceExchange>
exchangeWithService(const ServiceCallSpec &spec, wire::Json data,
                    std::function<void(const wire::Json &)> readSuccess)
{
    // Declared outside the try so the handlers can log what was built. It stays null if building
    // it fails.
    wire::Json envelope;
    ServiceExchange result;
    std::optional<std::string> otherFailure;
    try {
        QCoro::Task<wire::Json> building = buildRequestEnvelope(data, spec.type);
        envelope = co_await std::move(building);
        CommonServices client;
        APIDataObj apiData { spec.endpoint, QStringLiteral("post"), envelope };
        QCoro::Task<wire::Json> pending = client.fetchData(std::move(apiData));
        const wire::Json reply = co_await std::move(pending);
        // The exchange is logged as soon as the reply reads as an envelope; a model that then
        // cannot be read from it adds its own "Error" row below.
        if (reply.is_object())
            activity_log::logExchangeReply(spec.module, spec.operation, isSuccessResponse(reply),
                                           maskedText(envelope), maskedText(reply));
        result = readReply(spec, reply, readSuccess);
        co_return result;
    } catch (const ServiceClientError &e) {
        const QString error
            = e.hasResponse() ? maskedBodyText(e.responseBody) : activity_log::failureText(e);
        activity_log::logExchangeFailure(spec.module, spec.operation, spec.clientErrorType, error,
                                         spec.payloadPrefix + maskedText(envelope));
        // Without a response there is nothing to read as a refusal. A rethrow from this handler is
        // not caught by the one below, so the caller sees the exception itself, already logged.
        if (!e.hasResponse())
            throw;
        // The refusal's body must be an error envelope; anything else reaches the caller.
        result.refusal = readErrorBody(e.responseBody);
        result.refusal->httpStatus = e.statusCode;
        result.outcome = ServiceExchange::Outcome::Refused;
        co_return result;
    } catch (const std::exception &e) {
        otherFailure = e.what();
    }
    // The log message stays empty when the spec leaves the envelope out or when the failure came
    // before there was one.
    const QString message = spec.otherFailureLogsEnvelope && !envelope.is_null()
        ? spec.payloadPrefix + maskedText(envelope)
        : QString();
    activity_log::logExchangeFailure(spec.module, spec.operation, spec.otherErrorType,
                                     QString::fromStdString(*otherFailure), message);
    // Other failures end here without an exception: they have been logged, and the caller gets a
    // default exchange.
    co_return ServiceExchange {};
}
