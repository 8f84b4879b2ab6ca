#pragma once

#include "wire/wireJson.h"

#include <QString>
#include <optional>
#include <stdexcept>

// A reply of the ticketing service does not have the shape a model needs.
class ResponseFormatError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// The error model of every service call: the service's refusal with its "message".
struct ErrorResponseHandler
{
    QString status;
    QString code;
    QString message;
    QString checksum;
    // The HTTP status the refusal came with; none for a refusal in a 200 reply.
    std::optional<int> httpStatus;

    // Requires "checksum", "status", "message" and "code" to be strings; throws
    // ResponseFormatError otherwise (also for a value that is not an object).
    static ErrorResponseHandler fromJson(const wire::Json &json);
};

// Descriptive fields of the device. On this desktop counter every text is "" and the Android
// version 0.
struct DeviceInfo
{
    int androidVersion = 0;
    QString version;
    QString appId;
    QString client;
    QString deviceName;
    QString deviceOsName;

    // Reads "id", "brand" and "model"; each defaults to "" when absent or not a string.
    static DeviceInfo fromJson(const wire::Json &json);
};

// A reply is a success when the text form of its "status", lower-cased, is "success".
bool isSuccessResponse(const wire::Json &response);

// False for a JSON integer above the range of qint64 (nlohmann keeps those unsigned).
bool fitsQint64(const wire::Json &integer);

// Members of a reply, read strictly: a member present with another JSON type fails the whole
// reply (ResponseFormatError); "optional" members default when absent.
namespace reply_members {
QString optionalText(const wire::Json &object, const char *key); // "" when absent
qint64 optionalInteger(const wire::Json &object, const char *key); // 0 when absent
qint64 requiredInteger(const wire::Json &object, const char *key); // in qint64 range
double requiredReal(const wire::Json &object, const char *key); // written as a real: 0.0, not 0
wire::Json optionalObject(const wire::Json &object, const char *key); // {} when absent
const wire::Json &requiredArray(const wire::Json &object, const char *key);
// The envelope of every reply: "status", "code", "message", "checksum" as texts ("" when absent).
struct Envelope
{
    QString status, code, message, checksum;
    static Envelope of(const wire::Json &reply);
};
} // namespace reply_members
