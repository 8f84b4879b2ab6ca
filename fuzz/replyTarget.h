#pragma once

// The path every reply of the ticketing service takes in the counter, from the bytes of the body
// to the model: decodeReplyBody (as CommonServices::fetchData), readReply with the call's
// ServiceCallSpec and the model's fromJson (as callService), and the masked text the activity
// log keeps. Only the failures the program expects may come out: ServiceReplyError for a body
// that is no usable JSON, ResponseFormatError for a reply of another shape. A known token is
// planted where the input says "$T"; no text the log would keep may show it unless the reply's
// own masked JSON does (fuzz::checkLoggedText).

#include "fuzzSupport.h"
#include "services/common_service_dio.h"
#include "services/serviceCall.h"

#include <QByteArray>
#include <optional>

namespace fuzz {

template <typename Model>
std::optional<Model> readServiceReply(const ServiceCallSpec &spec, const QByteArray &input)
{
    const QByteArray body = withPlantedToken(input);
    std::optional<Model> model;
    try {
        const wire::Json reply = decodeReplyBody(body);
        const std::function<void(const wire::Json &)> readSuccess
            = [&model](const wire::Json &r) { model = Model::fromJson(r); };
        const ServiceExchange exchange = readReply(spec, reply, readSuccess);
        if ((exchange.outcome == ServiceExchange::Outcome::Success) != model.has_value())
            fail("a success without a model, or a model without a success");
        if ((exchange.outcome == ServiceExchange::Outcome::Refused) != exchange.refusal.has_value())
            fail("a refusal without its error model");
        if (exchange.refusal && !spec.refusalGivesErrorModel)
            fail("an error model for a call that takes none");
        // The activity log's text of the reply.
        const std::string logged = wire::jsonText(maskSecrets(reply));
        if (logged.empty())
            fail("an empty log text");
        checkLoggedText(body, logged);
    } catch (const ServiceReplyError &e) {
        checkLoggedText(body, e.what());
        return std::nullopt;
    } catch (const ResponseFormatError &e) {
        checkLoggedText(body, e.what());
        return std::nullopt;
    } catch (const std::exception &e) {
        unexpected(e);
    }
    return model;
}

} // namespace fuzz
