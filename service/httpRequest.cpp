// Reading the request line and header of an HTTP/1.1 request, within limits.

#include "httpServer.h"

#include <algorithm>
#include <cctype>

namespace http {

namespace {

    bool equalNoCase(std::string_view a, std::string_view b)
    {
        return a.size() == b.size()
            && std::equal(a.begin(), a.end(), b.begin(), [](unsigned char x, unsigned char y) {
                   return std::tolower(x) == std::tolower(y);
               });
    }

    // RFC 9110 token characters (method and field names).
    bool isToken(std::string_view text)
    {
        if (text.empty())
            return false;
        for (const unsigned char c : text) {
            if (std::isalnum(c))
                continue;
            if (std::string_view("!#$%&'*+-.^_`|~").find(char(c)) == std::string_view::npos)
                return false;
        }
        return true;
    }

    std::string_view trim(std::string_view text)
    {
        while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
            text.remove_prefix(1);
        while (!text.empty() && (text.back() == ' ' || text.back() == '\t'))
            text.remove_suffix(1);
        return text;
    }

    Head refused(int status, std::string reason)
    {
        Head h;
        h.state = Head::State::Refused;
        h.status = status;
        h.reason = std::move(reason);
        return h;
    }

    bool hasToken(std::string_view list, std::string_view token)
    {
        while (!list.empty()) {
            const auto comma = list.find(',');
            if (equalNoCase(trim(list.substr(0, comma)), token))
                return true;
            if (comma == std::string_view::npos)
                break;
            list.remove_prefix(comma + 1);
        }
        return false;
    }

} // namespace

const std::string *Request::header(std::string_view name) const
{
    for (const auto &[key, value] : headers)
        if (equalNoCase(key, name))
            return &value;
    return nullptr;
}

Head parseHead(std::string_view received, const Limits &limits)
{
    // Lines end in CRLF (a bare LF is taken as well); the header ends at the first empty line.
    std::vector<std::string_view> lines;
    std::size_t at = 0;
    bool ended = false;
    while (at < received.size()) {
        const auto lf = received.find('\n', at);
        if (lf == std::string_view::npos)
            break;
        std::string_view line = received.substr(at, lf - at);
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        at = lf + 1;
        if (line.empty() && lines.empty())
            continue; // stray line ends before a request are ignored
        if (line.empty()) {
            ended = true;
            break;
        }
        lines.push_back(line);
        if (lines.size() > limits.maxHeaderCount + 1)
            return refused(431, "Too many header fields");
    }
    const std::size_t used = ended ? at : received.size();
    if (used > limits.maxHeaderBytes)
        return refused(431, "The request header is too large");
    if (lines.empty() && !ended)
        return Head {};

    Head h;
    Request &r = h.request;
    // A refusal keeps what was read of the request (its method and path, for the log).
    auto refuse = [&h](int status, std::string reason) {
        h.state = Head::State::Refused;
        h.status = status;
        h.reason = std::move(reason);
        return std::move(h);
    };
    if (!lines.empty()) {
        // The request line, once complete, must be METHOD SP TARGET SP HTTP/1.x.
        const bool requestLineDone = lines.size() > 1 || ended;
        if (requestLineDone) {
            const std::string_view line = lines.front();
            const auto sp1 = line.find(' ');
            const auto sp2 = sp1 == std::string_view::npos ? sp1 : line.find(' ', sp1 + 1);
            if (sp2 == std::string_view::npos || line.find(' ', sp2 + 1) != std::string_view::npos)
                return refuse(400, "Malformed request line");
            const std::string_view method = line.substr(0, sp1);
            const std::string_view target = line.substr(sp1 + 1, sp2 - sp1 - 1);
            const std::string_view version = line.substr(sp2 + 1);
            if (!isToken(method) || target.empty() || target.front() != '/')
                return refuse(400, "Malformed request line");
            for (const unsigned char c : target)
                if (c <= 0x20 || c >= 0x7f)
                    return refuse(400, "Malformed request line");
            if (version != "HTTP/1.1" && version != "HTTP/1.0") {
                if (version.substr(0, 5) == "HTTP/")
                    return refuse(505, "HTTP version not supported");
                return refuse(400, "Malformed request line");
            }
            r.method = method;
            r.target = target;
            r.path = target.substr(0, target.find('?'));
            r.version = version;
        }
        for (std::size_t i = 1; i < lines.size(); ++i) {
            const std::string_view line = lines[i];
            const auto colon = line.find(':');
            // A field without a name, with space before its colon, or folded onto the line
            // before (obsolete) is refused.
            if (colon == std::string_view::npos || !isToken(line.substr(0, colon)))
                return refuse(400, "Malformed header field");
            const std::string_view value = trim(line.substr(colon + 1));
            for (const unsigned char c : value)
                if ((c < 0x20 && c != '\t') || c == 0x7f)
                    return refuse(400, "Malformed header field");
            r.headers.emplace_back(line.substr(0, colon), value);
        }
    }
    if (!ended)
        return Head {};

    h.length = used;
    if (r.header("Transfer-Encoding"))
        return refuse(411, "A body needs its Content-Length");
    bool lengthSeen = false;
    for (const auto &[key, value] : r.headers) {
        if (!equalNoCase(key, "Content-Length"))
            continue;
        if (value.empty() || value.size() > 12
            || value.find_first_not_of("0123456789") != std::string::npos)
            return refuse(413, "The body is too large");
        const std::size_t length = std::stoull(value);
        if (lengthSeen && length != r.contentLength)
            return refuse(400, "Conflicting Content-Length");
        lengthSeen = true;
        r.contentLength = length;
    }
    if (r.contentLength > limits.maxBodyBytes)
        return refuse(413, "The body is too large");
    const std::string *connection = r.header("Connection");
    r.keepAlive = r.version == "HTTP/1.1" ? !(connection && hasToken(*connection, "close"))
                                          : connection && hasToken(*connection, "keep-alive");
    const std::string *expect = r.header("Expect");
    r.expectContinue = expect && equalNoCase(trim(*expect), "100-continue");
    h.state = Head::State::Complete;
    return h;
}

} // namespace http
