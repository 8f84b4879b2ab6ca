/*
 * Reads the service's JSON replies with two degrees of strictness. The helpers at the top serve
 * the error reply, whose four texts must be there, and the device description, where an unusable
 * member just becomes an empty text. Those in reply_members serve the other reply models: they
 * look a member up once through member, then check its JSON type, and throw ResponseFormatError on
 * a mismatch.
 */
#include "models/common_model.h"

#include <cstdint>
#include <limits>

namespace {

// A member that is present but null is reported as not a string, not as absent.
QString requiredText(const wire::Json &json, const char *key)
{
    const auto it = json.find(key);
    if (it == json.end())
        throw ResponseFormatError(std::string("Error reply has no \"") + key + "\"");
    if (!it->is_string())
        throw ResponseFormatError(std::string("Error reply member \"") + key
                                  + "\" is not a string");
    return QString::fromStdString(it->get<std::string>());
}

// Unlike reply_members::optionalText, this one does not throw on a member of the wrong type: a
// number under "id" gives a null QString.
QString optionalText(const wire::Json &json, const char *key)
{
    if (!json.is_object())
        return QString();
    const auto it = json.find(key);
    return it != json.end() && it->is_string() ? QString::fromStdString(it->get<std::string>())
                                               : QString();
}

} // namespace

ErrorResponseHandler ErrorResponseHandler::fromJson(const wire::Json &json)
{
    if (!json.is_object())
        throw ResponseFormatError("Error reply is not a JSON object");
    ErrorResponseHandler e;
    // The members are read in this order, so a reply lacking several of them is reported by the
    // first. httpStatus stays unset, since the body does not hold it.
    e.checksum = requiredText(json, "checksum");
    e.status = requiredText(json, "status");
    e.message = requiredText(json, "message");
    e.code = requiredText(json, "code");
    return e;
}

DeviceInfo DeviceInfo::fromJson(const wire::Json &json)
{
    DeviceInfo info;
    info.appId = optionalText(json, "id");
    info.deviceName = optionalText(json, "brand");
    info.deviceOsName = optionalText(json, "model");
    return info;
}

bool isSuccessResponse(const wire::Json &response)
{
    if (!response.is_object())
        return false;
    const auto it = response.find("status");
    if (it == response.end() || it->is_null())
        return false;
    // A status that is not a string is compared by its JSON text. "SUCCESS" passes, while "
    // success" does not, as nothing is trimmed.
    const std::string text = it->is_string() ? it->get<std::string>() : wire::jsonText(*it);
    return QString::fromStdString(text).toLower() == QLatin1String("success");
}

bool fitsQint64(const wire::Json &integer)
{
    // 9223372036854775807 fits and 9223372036854775808 does not. A value that is not an unsigned
    // integer gives true, a real number included, so callers check for an integer first.
    return !integer.is_number_unsigned()
        || integer.get<std::uint64_t>() <= std::uint64_t(std::numeric_limits<qint64>::max());
}

namespace reply_members {

namespace {
    [[noreturn]] void wrongType(const char *key, const char *kind)
    {
        throw ResponseFormatError(std::string("Reply member \"") + key + "\" is not " + kind);
    }
    // Gives a pointer into `object`, valid only while that lives, or nullptr when the key is
    // absent. A JSON null is a member like any other, so it gets past the callers' absence test
    // and fails their type test.
    const wire::Json *member(const wire::Json &object, const char *key)
    {
        if (!object.is_object())
            throw ResponseFormatError(std::string("Reply holding \"") + key
                                      + "\" is not an object");
        const auto it = object.find(key);
        return it == object.end() ? nullptr : &*it;
    }
} // namespace

QString optionalText(const wire::Json &object, const char *key)
{
    const wire::Json *v = member(object, key);
    if (!v)
        return QStringLiteral("");
    if (!v->is_string())
        wrongType(key, "a string");
    return QString::fromStdString(v->get<std::string>());
}

qint64 optionalInteger(const wire::Json &object, const char *key)
{
    // Only absence gives 0; a member that is present goes through the full type and range check.
    return member(object, key) ? requiredInteger(object, key) : 0;
}

qint64 requiredInteger(const wire::Json &object, const char *key)
{
    const wire::Json *v = member(object, key);
    if (!v || !v->is_number_integer())
        wrongType(key, "an integer");
    // Above the signed range the value would wrap to a negative one.
    if (!fitsQint64(*v))
        throw ResponseFormatError(std::string("Reply member \"") + key + "\" is out of range");
    return v->get<qint64>();
}

double requiredReal(const wire::Json &object, const char *key)
{
    const wire::Json *v = member(object, key);
    // The JSON number must be written as a real: 25.0 is accepted and 25 is refused, because the
    // parser keeps the latter as an integer.
    if (!v || !v->is_number_float())
        wrongType(key, "a real number");
    return v->get<double>();
}

wire::Json optionalObject(const wire::Json &object, const char *key)
{
    const wire::Json *v = member(object, key);
    if (!v)
        return wire::Json::object();
    if (!v->is_object())
        wrongType(key, "an object");
    return *v;
}

// Returns a reference into `object`, not a copy, so the reply must outlive its use.
const wire::Json &requiredArray(const wire::Json &object, const char *key)
{
    const wire::Json *v = member(object, key);
    if (!v || !v->is_array())
        wrongType(key, "an array");
    return *v;
}

Envelope Envelope::of(const wire::Json &reply)
{
    return { optionalText(reply, "status"), optionalText(reply, "code"),
             optionalText(reply, "message"), optionalText(reply, "checksum") };
}

} // namespace reply_members
