/*
 * Carries one call to the ticketing service from payload to result. exchangeWithService fetches
 * the description of the counter, has envelopeText write and sign the body, posts it, logs the
 * exchange and lets readReply or readErrorBody interpret the answer. The ServiceCallSpec constants
 * decide the endpoint, the wording of the log rows, how a refusal is reported and whether the
 * request may be delivered again. What goes to the log has its secrets masked, while the body sent
 * keeps them.
 */
#include "services/serviceCall.h"

#include "services/activityLog.h"
#include "services/commonService.h"
#include "services/common_service_dio.h"
#include "services/requestChecksumService.h"

#include <string_view>

// Fields left out keep the defaults of the struct: "Error" as the row type, an error model for a
// refusal, and single delivery.
const ServiceCallSpec ServiceCallSpec::login { .endpoint = QStringLiteral("auth/login"),
                                               .type = QStringLiteral("login"),
                                               .module = QStringLiteral("Login"),
                                               .operation = QStringLiteral("Login") };
// A read: the same request twice is answered twice alike.
const ServiceCallSpec ServiceCallSpec::resetPassword { .endpoint
                                                       = QStringLiteral("auth/resetPassword"),
                                                       .type = QStringLiteral("reset-password"),
                                                       .module = QStringLiteral("Reset Password"),
                                                       .operation
                                                       = QStringLiteral("Reset Password") };
// Both kinds of failure are logged as "Failure" here, and a reply that is not a success gives no
// result instead of an error model.
const ServiceCallSpec ServiceCallSpec::masterData { .endpoint = QStringLiteral("sync/masterdata"),
                                                    .type = QStringLiteral("master"),
                                                    .module = QStringLiteral("Master Data"),
                                                    .operation
                                                    = QStringLiteral("Fetching Master Data"),
                                                    .clientErrorType = QStringLiteral("Failure"),
                                                    .otherErrorType = QStringLiteral("Failure"),
                                                    .payloadPrefix = QStringLiteral("Payload: "),
                                                    .refusalGivesErrorModel = false,
                                                    .delivery = Delivery::Repeatable };
// The service stores an uploaded order once, by its number, and takes the same order sent again
// as it stands; a batch sent twice is sent twice byte for byte (one text, one "createdDate").
const ServiceCallSpec ServiceCallSpec::ticketUpload { .endpoint = QStringLiteral("sync/ticketdata"),
                                                      .type = QStringLiteral("ticketdata"),
                                                      .module = QStringLiteral("Sync"),
                                                      .operation = QStringLiteral("Syncing"),
                                                      .refusalGivesErrorModel = false,
                                                      .otherFailureLogsEnvelope = false,
                                                      .delivery = Delivery::Repeatable };

// Builds the envelope as an object, where envelopeText builds it as text. Both parameters are
// references that are read after the coroutine has been suspended, so the caller must keep them
// alive until the task has ended.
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
    envelope["signReq"] = RequestChecksumService::matchHMacPdfHeader(request, data).toStdString();
    co_return envelope;
}

namespace {

// Masks before serialising, so no secret ever reaches the text.
QString maskedText(const wire::Json &value)
{
    return QString::fromStdString(wire::jsonText(maskSecrets(value)));
}

// {"data":…,"request":…,"type":…,"signReq":…}, from the members' wire texts.
QByteArray composeEnvelope(const std::string &data, const std::string &request,
                           const std::string &type, const std::string &signReq)
{
    // Each piece after the first opens with the comma that ends the previous value, and the last
    // one closes the object. The order must stay that of the assignments in buildRequestEnvelope,
    // whose text this has to equal.
    static constexpr std::string_view keys[]
        = { "{\"data\":", ",\"request\":", ",\"type\":", ",\"signReq\":", "}" };
    QByteArray text;
    qsizetype size = 0;
    // The fixed pieces come to 8 + 11 + 8 + 11 + 1 = 39 bytes. Adding the four values gives the
    // exact length, so the text is allocated once.
    for (std::string_view key : keys)
        size += qsizetype(key.size());
    text.reserve(size + qsizetype(data.size() + request.size() + type.size() + signReq.size()));
    const std::string *values[] = { &data, &request, &type, &signReq };
    for (int i = 0; i < 4; ++i) {
        text.append(keys[i].data(), qsizetype(keys[i].size()));
        text.append(values[i]->data(), qsizetype(values[i]->size()));
    }
    text.append(keys[4].data(), qsizetype(keys[4].size()));
    return text;
}

} // namespace

EnvelopeText envelopeText(const wire::Json &data, const wire::Json &request, const QString &type)
{
    const std::string dataText = wire::jsonText(data);
    const std::string requestText = wire::jsonText(request);
    // The type and the checksum are plain strings, so jsonText has to add quotes and escapes
    // before they can be spliced in: login becomes "login", quotes included.
    const std::string typeText = wire::jsonText(type.toStdString());
    // The checksum is taken over the very strings that go into the body, so the two cannot differ
    // in spacing or member order.
    const std::string signText = wire::jsonText(
        RequestChecksumService::matchHMacPdfHeader(requestText, dataText).toStdString());
    // The logged text carries the checksum that was sent. When secrets are masked it therefore
    // belongs to the unmasked texts, not to the ones shown beside it.
    EnvelopeText out;
    out.body = composeEnvelope(dataText, requestText, typeText, signText);
    // The envelope's own keys are no secrets: only its payload and description can hold one.
    if (!holdsSecrets(data) && !holdsSecrets(request))
        out.logged = QString::fromUtf8(out.body);
    else
        out.logged = QString::fromUtf8(composeEnvelope(wire::jsonText(maskSecrets(data)),
                                                       wire::jsonText(maskSecrets(request)),
                                                       typeText, signText));
    return out;
}

ServiceExchange readReply(const ServiceCallSpec &spec, const wire::Json &reply,
                          const std::function<void(const wire::Json &)> &readSuccess)
{
    if (!reply.is_object())
        throw ServiceReplyError("The reply is not a JSON object");
    ServiceExchange result;
    if (isSuccessResponse(reply)) {
        // Runs before the outcome is set: if the model cannot be read, the exception leaves and no
        // Success is reported.
        readSuccess(reply);
        result.outcome = ServiceExchange::Outcome::Success;
    } else if (spec.refusalGivesErrorModel) {
        result.refusal = ErrorResponseHandler::fromJson(reply);
        result.outcome = ServiceExchange::Outcome::Refused;
    }
    // A reply that is no success, under a spec that does not want the error model, arrives here
    // untouched, with the initial NoResult.
    return result;
}

ErrorResponseHandler readErrorBody(const QByteArray &body)
{
    // The last argument turns parse exceptions off. Malformed text then yields a discarded value,
    // which is reported below as a ResponseFormatError rather than as the parser's own error.
    const wire::Json parsed
        = wire::Json::parse(body.constData(), body.constData() + body.size(), nullptr, false);
    if (parsed.is_discarded())
        throw ResponseFormatError("Error reply is not JSON");
    return ErrorResponseHandler::fromJson(parsed);
}

// The payload and readSuccess are taken by value so that they live in the coroutine across its
// suspensions. The spec is only referenced and must outlive the task, as the static constants do.
QCoro::Task<ServiceExchange>
exchangeWithService(const ServiceCallSpec &spec, wire::Json data,
                    std::function<void(const wire::Json &)> readSuccess)
{
    // Declared outside the try so that the handlers can log it. It is still empty when the failure
    // came before envelopeText had finished.
    EnvelopeText envelope;
    ServiceExchange result;
    std::optional<std::string> otherFailure;
    try {
        // No temporaries inside a co_await expression: GCC 12 destroys them twice.
        BaseServices base;
        QCoro::Task<wire::Json> requestBlock = base.getBaseRequestJson();
        const wire::Json request = co_await std::move(requestBlock);
        envelope = envelopeText(data, request, spec.type);
        CommonServices client;
        QCoro::Task<wire::Json> pending = client.post(spec.endpoint, envelope.body, spec.delivery);
        const wire::Json reply = co_await std::move(pending);
        // The exchange is logged as soon as the reply reads as an envelope; a model that then
        // cannot be read from it adds its own "Error" row below.
        if (reply.is_object())
            activity_log::logExchangeReply(spec.module, spec.operation, isSuccessResponse(reply),
                                           envelope.logged, maskedText(reply));
        result = readReply(spec, reply, readSuccess);
        co_return result;
    } catch (const ServiceClientError &e) {
        // An answer from the service is logged as its masked body; without one, only the
        // description of the failure is available.
        const QString error
            = e.hasResponse() ? maskedBodyText(e.responseBody) : activity_log::failureText(e);
        // Logged before the body is interpreted, so the row exists even when the exception goes on
        // to the caller. What is thrown inside this handler is not caught by the std::exception
        // handler below.
        activity_log::logExchangeFailure(spec.module, spec.operation, spec.clientErrorType, error,
                                         spec.payloadPrefix + envelope.logged);
        if (!e.hasResponse())
            throw;
        // The refusal's body must be an error envelope; anything else reaches the caller.
        result.refusal = readErrorBody(e.responseBody);
        // The status is taken from the exception because readErrorBody sees only the body. This
        // path reports Refused for every spec: refusalGivesErrorModel is consulted only in
        // readReply.
        result.refusal->httpStatus = e.statusCode;
        result.outcome = ServiceExchange::Outcome::Refused;
        co_return result;
    } catch (const std::exception &e) {
        otherFailure = e.what();
    }
    // Only the std::exception handler leads here, since the other paths return or throw, so
    // otherFailure holds a value. The message stays empty if no envelope had been built, for
    // example when the request block could not be obtained.
    const QString message = spec.otherFailureLogsEnvelope && !envelope.body.isEmpty()
        ? spec.payloadPrefix + envelope.logged
        : QString();
    activity_log::logExchangeFailure(spec.module, spec.operation, spec.otherErrorType,
                                     QString::fromStdString(*otherFailure), message);
    // A default exchange means NoResult, which callService turns into the empty alternative of its
    // variant.
    co_return ServiceExchange {};
}
