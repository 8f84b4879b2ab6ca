#pragma once

// The one writer of JSON text that goes on the wire. The request body that is sent and the
// input of the request checksum are both produced here, so they can never differ.
//
// Text form: compact, object keys in insertion order, strings escaped only for '"', '\\' and
// control characters (\b \t \n \f \r, else \u00XX), every other character as UTF-8; integers in
// decimal; reals in shortest round-trip form, integral reals keeping ".0".
//
// Deliberately free of Qt so the reference ticketing service speaks exactly the same text.

#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>

namespace wire {

using Json = nlohmann::ordered_json;

class JsonTextError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// Throws JsonTextError for values JSON cannot carry (NaN, infinities, binary).
std::string jsonText(const Json &value);

// How deeply a message may nest objects and arrays; both ends refuse a deeper one.
inline constexpr int maxDepth = 64;

// Whether `root` nests deeper than `limit` (a scalar has depth 1), found without recursion so
// that a hostile message cannot exhaust the stack.
bool deeperThan(const Json &root, int limit = maxDepth);

// Shortest text that reads back as the same double; integral values keep ".0" (50 -> "50.0"),
// exponent form outside [1e-6, 1e21) ("1e+21", "1.5e-7").
std::string realText(double value);

} // namespace wire
