/*
 * Turns a JSON value into text and measures how deeply a value nests. jsonText starts an empty
 * string and write appends to it, calling itself for each array item and object member, with
 * writeString for strings and keys and realText for reals. That recursion goes as deep as the
 * value nests, whereas deeperThan walks the tree with a stack of its own, so the depth of an
 * unknown value can be tested before it is written.
 */
#include "wire/wireJson.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <vector>

namespace wire {

// Takes the shortest round-trip digits from std::to_chars and places the decimal point itself, by
// k (how many digits) and n (how many of them stand before the point).
std::string realText(double value)
{
    if (std::isnan(value))
        return "NaN";
    if (std::isinf(value))
        return value > 0 ? "Infinity" : "-Infinity";

    // The shortest scientific form of a double has at most 17 digits, a sign, a point and an
    // exponent, so 64 characters are enough and res needs no error check.
    char buf[64];
    const auto res = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific);
    std::string sci(buf, res.ptr);

    std::string sign;
    if (!sci.empty() && sci[0] == '-') {
        sign = "-";
        sci.erase(0, 1);
    }
    const auto ePos = sci.find('e');
    std::string digits = sci.substr(0, ePos);
    if (const auto dot = digits.find('.'); dot != std::string::npos)
        digits.erase(dot, 1);
    // For 12.5 the text is "1.25e+01": digits "125", exponent 1, so k = 3 and n = 2.
    const int exponent = std::atoi(sci.c_str() + ePos + 1);
    const int k = int(digits.size());
    const int n = exponent + 1; // position of the decimal point relative to the digits

    std::string out;
    // Integral value: 50 has digits "5" and n = 2, so one zero is added and the result is "50.0".
    // Zero comes out as "0.0".
    if (k <= n && n <= 21) {
        // The point falls inside the digits: "125" with n = 2 becomes "12.5".
        out = digits + std::string(size_t(n - k), '0') + ".0";
    } else if (0 < n && n <= 21) {
        // Small value: 0.05 has digits "5" and n = -1, so one zero goes after the point.
        out = digits.substr(0, size_t(n)) + "." + digits.substr(size_t(n));
    } else if (-6 < n && n <= 0) {
        out = "0." + std::string(size_t(-n), '0') + digits;
    } else {
        // Exponent form, with the point after the first digit: 1.5e-7 has n = -6, just outside the
        // case above. The exponent is written without leading zeros, unlike in the to_chars text.
        out = digits.substr(0, 1);
        if (k > 1)
            out += "." + digits.substr(1);
        out += (n - 1 >= 0) ? "e+" : "e-";
        out += std::to_string(std::abs(n - 1));
    }
    return sign + out;
}

namespace {

    void writeString(std::string &out, const std::string &s)
    {
        static const char hex[] = "0123456789abcdef";
        out += '"';
        for (const char ch : s) {
            // Bytes of UTF-8 sequences are 0x80 and above; read as unsigned they don't fall under
            // the test for control characters and are copied as they are.
            const auto c = static_cast<unsigned char>(ch);
            switch (c) {
            case '"':
                out += "\\\"";
                break;
            case '\\':
                out += "\\\\";
                break;
            case '\b':
                out += "\\b";
                break;
            case '\t':
                out += "\\t";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\f':
                out += "\\f";
                break;
            case '\r':
                out += "\\r";
                break;
            default:
                if (c < 0x20) {
                    out += "\\u00";
                    out += hex[c >> 4];
                    out += hex[c & 0xf];
                } else {
                    out += ch;
                }
            }
        }
        out += '"';
    }

    void write(std::string &out, const Json &value)
    {
        switch (value.type()) {
        case Json::value_t::null:
            out += "null";
            break;
        case Json::value_t::boolean:
            out += value.get<bool>() ? "true" : "false";
            break;
        case Json::value_t::number_integer:
            out += std::to_string(value.get<std::int64_t>());
            break;
        // Kept apart from signed integers, as values above the signed 64-bit maximum would
        // otherwise turn negative.
        case Json::value_t::number_unsigned:
            out += std::to_string(value.get<std::uint64_t>());
            break;
        case Json::value_t::number_float: {
            const double d = value.get<double>();
            // realText has words for these values, but they are not JSON, so they are stopped
            // before reaching it.
            if (!std::isfinite(d))
                throw JsonTextError("JSON cannot carry a real that is not finite");
            out += realText(d);
            break;
        }
        case Json::value_t::string:
            writeString(out, value.get_ref<const std::string &>());
            break;
        case Json::value_t::array: {
            out += '[';
            bool first = true;
            for (const auto &item : value) {
                if (!first)
                    out += ',';
                first = false;
                write(out, item);
            }
            out += ']';
            break;
        }
        case Json::value_t::object: {
            out += '{';
            bool first = true;
            for (const auto &[key, item] : value.items()) {
                if (!first)
                    out += ',';
                first = false;
                writeString(out, key);
                out += ':';
                write(out, item);
            }
            out += '}';
            break;
        }
        case Json::value_t::binary:
        case Json::value_t::discarded:
            throw JsonTextError("JSON cannot carry this value");
        }
    }

} // namespace

std::string jsonText(const Json &value)
{
    std::string out;
    write(out, value);
    return out;
}

bool deeperThan(const Json &root, int limit)
{
    // The stack holds borrowed pointers into root together with each node's depth. With a limit of
    // 2, [[]] passes, while [[1]] fails because the scalar inside counts as depth 3.
    std::vector<std::pair<const Json *, int>> stack { { &root, 1 } };
    while (!stack.empty()) {
        // This must be a copy: a reference into the stack would dangle after pop_back.
        const auto [node, depth] = stack.back();
        stack.pop_back();
        if (depth > limit)
            return true;
        if (node->is_structured()) {
            for (const auto &child : *node)
                stack.emplace_back(&child, depth + 1);
        }
    }
    return false;
}

} // namespace wire
