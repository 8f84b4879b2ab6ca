#pragma once

// The one step every controller takes to call the ticketing service: build the envelope, send
// it, log the exchange once, and hand back the success model, the service's refusal, or nothing.

#include "models/common_model.h"
#include "services/common_service_dio.h"
#include "wire/wireJson.h"

#include <QByteArray>
#include <QCoroTask>
#include <QString>
#include <functional>
#include <optional>
#include <variant>

// How one call is named in the activity log and what it gives back when refused.
struct ServiceCallSpec
{
    QString endpoint {}; // "auth/login"
    QString type {}; // "login"
    QString module {}; // "Login"
    QString operation {}; // "Login"
    QString clientErrorType
        = QStringLiteral("Error"); // type of the row when the HTTP client failed
    QString otherErrorType = QStringLiteral("Error"); // type of the row for any other failure
    QString payloadPrefix = QStringLiteral("payload: ");
    bool refusalGivesErrorModel = true; // a non-success reply yields ErrorResponseHandler
    bool otherFailureLogsEnvelope = true; // else the message of such a row is ""
    // Whether the service takes this request twice as it takes it once (see Delivery); a call
    // not known to be repeatable is delivered once.
    Delivery delivery = Delivery::Once;

    static const ServiceCallSpec login;
    static const ServiceCallSpec resetPassword;
    static const ServiceCallSpec masterData;
    static const ServiceCallSpec ticketUpload;
};

// The envelope: "data", "request" (the counter's description), "type", "signReq".
QCoro::Task<wire::Json> buildRequestEnvelope(const wire::Json &data, const QString &type);

// An envelope as it is sent: its wire text, the payload written once (for the checksum and the
// body alike), and the text the activity log keeps of it.
struct EnvelopeText
{
    QByteArray body; // the wire text sent
    QString logged; // the same with the secrets masked
};
// The envelope of `data` for `type`, with the counter's description `request`: exactly the wire
// text of buildRequestEnvelope's object.
EnvelopeText envelopeText(const wire::Json &data, const wire::Json &request, const QString &type);

struct ServiceExchange
{
    enum class Outcome { Success, Refused, NoResult };
    Outcome outcome = Outcome::NoResult;
    std::optional<ErrorResponseHandler> refusal; // with Refused
};

// What a decoded reply means for `spec`: a success once `readSuccess` has read the model from
// it, the service's refusal (when `spec` asks for the error model), or no result. Throws
// ServiceReplyError for a reply that is not an object, ResponseFormatError for a refusal that is
// not an error envelope, and passes on what `readSuccess` throws.
ServiceExchange readReply(const ServiceCallSpec &spec, const wire::Json &reply,
                          const std::function<void(const wire::Json &)> &readSuccess);

// The refusal in the body of a reply outside HTTP 200-299; throws ResponseFormatError when the
// body is not JSON or not an error envelope.
ErrorResponseHandler readErrorBody(const QByteArray &body);

// Sends `data` as `spec` says and writes exactly one activity-log row. `readSuccess` builds the
// success model from the whole reply (it may throw: the call then yields no result). A failure of
// the HTTP client without a usable error body is raised to the caller.
QCoro::Task<ServiceExchange>
exchangeWithService(const ServiceCallSpec &spec, wire::Json data,
                    std::function<void(const wire::Json &)> readSuccess);

// A controller's answer: nothing, the success model, or the service's refusal.
template <typename Model>
using ServiceResult = std::variant<std::monostate, Model, ErrorResponseHandler>;

template <typename Model>
QCoro::Task<ServiceResult<Model>> callService(const ServiceCallSpec &spec, wire::Json data)
{
    std::optional<Model> model;
    // Named, not a temporary of the co_await expression (GCC 12 destroys those twice).
    std::function<void(const wire::Json &)> readSuccess
        = [&model](const wire::Json &reply) { model = Model::fromJson(reply); };
    QCoro::Task<ServiceExchange> pending
        = exchangeWithService(spec, std::move(data), std::move(readSuccess));
    const ServiceExchange exchange = co_await std::move(pending);
    switch (exchange.outcome) {
    case ServiceExchange::Outcome::Success:
        co_return ServiceResult<Model>(std::move(*model));
    case ServiceExchange::Outcome::Refused:
        co_return ServiceResult<Model>(*exchange.refusal);
    case ServiceExchange::Outcome::NoResult:
        break;
    }
    co_return ServiceResult<Model>();
}
