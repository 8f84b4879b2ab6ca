#include "models/common_model.h"

namespace {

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
    const std::string text = it->is_string() ? it->get<std::string>() : wire::jsonText(*it);
    return QString::fromStdString(text).toLower() == QLatin1String("success");
}
