// Reading the request line and header of an HTTP/1.1 request, within limits: the library's
// parser (Boost.Beast) with its header and body limits, and the service's own rules on top.

#include "httpServer.h"

#include <algorithm>
#include <boost/asio/buffer.hpp>
#include <boost/beast/core/error.hpp>
#include <boost/beast/http/empty_body.hpp>
#include <boost/beast/http/error.hpp>
#include <boost/beast/http/parser.hpp>
#include <cctype>
#include <cstdint>

namespace http {

namespace {

    // The sizes are compared first because std::equal reads as many characters of `b` as `a` has.
    // The characters are taken as unsigned because std::tolower is undefined for negative values.
    bool equalNoCase(std::string_view a, std::string_view b)
    {
        return a.size() == b.size()
            && std::equal(a.begin(), a.end(), b.begin(), [](unsigned char x, unsigned char y) {
                   return std::tolower(x) == std::tolower(y);
               });
    }

    // Narrows the view without copying, so the result lives only as long as the text behind it.
    std::string_view trim(std::string_view text)
    {
        while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
            text.remove_prefix(1);
        while (!text.empty() && (text.back() == ' ' || text.back() == '\t'))
            text.remove_suffix(1);
        return text;
    }

    // For refusals made before the parser has yielded a message: the request in the Head stays
    // empty.
    Head refused(int status, std::string reason)
    {
        Head h;
        h.state = Head::State::Refused;
        h.status = status;
        h.reason = std::move(reason);
        return h;
    }

    // Whether a comma-separated header value holds `token` as a whole element: "Foo, Close" holds
    // "close", "closed" does not.
    bool hasToken(std::string_view list, std::string_view token)
    {
        while (!list.empty()) {
            const auto comma = list.find(',');
            // For the last element `comma` is npos, and substr then takes all that remains.
            if (equalNoCase(trim(list.substr(0, comma)), token))
                return true;
            if (comma == std::string_view::npos)
                break;
            list.remove_prefix(comma + 1);
        }
        return false;
    }

} // namespace

// With a repeated field the first one wins; null when there is none. The pointer goes into
// `headers` and is good only until that changes.
const std::string *Request::header(std::string_view name) const
{
    for (const auto &[key, value] : headers)
        if (equalNoCase(key, name))
            return &value;
    return nullptr;
}

// Keeps nothing between calls: `received` must start at the request's first byte each time, with
// new bytes appended. A default Head asks the caller to read more, otherwise the Head is Refused
// or Complete.
Head parseHead(std::string_view received, const Limits &limits)
{
    namespace bhttp = boost::beast::http;
    // Line ends before a request are ignored.
    std::size_t skipped = 0;
    while (skipped < received.size() && (received[skipped] == '\r' || received[skipped] == '\n'))
        ++skipped;
    const std::string_view rest = received.substr(skipped);
    // No refusal by itself, since `received` may already hold body bytes. It matters only while
    // the header has not ended.
    const bool pastLimit = received.size() > limits.maxHeaderBytes;
    if (rest.empty())
        return pastLimit ? refused(431, "The request header is too large") : Head {};
    // The fields are counted as their lines come, so a flood of short fields is refused before its
    // end (the library's parser bounds the bytes, not the fields).
    const std::size_t end = rest.find("\r\n\r\n");
    // Cut before the last field's line end, so a finished header has as many '\n' here as fields:
    // "GET / HTTP/1.1", "Host: a" and the blank line give one.
    const std::string_view lines
        = rest.substr(0, end == std::string_view::npos ? rest.size() : end);
    if (std::size_t(std::count(lines.begin(), lines.end(), '\n')) > limits.maxHeaderCount)
        return refused(431, "Too many header fields");

    bhttp::request_parser<bhttp::empty_body> parser;
    // The parser takes 32 bits; without the clamp a limit of 2^32 would wrap to 0.
    parser.header_limit(std::uint32_t(std::min<std::size_t>(limits.maxHeaderBytes, UINT32_MAX)));
    // Checked against the declared Content-Length as the header ends, so a body too large is
    // refused before it is read.
    parser.body_limit(std::uint64_t(limits.maxBodyBytes));
    boost::beast::error_code ec;
    // Not eager: it stops at the end of the header, whatever follows.
    const std::size_t used = parser.put(boost::asio::buffer(rest.data(), rest.size()), ec);
    if (ec == bhttp::error::need_more)
        return pastLimit ? refused(431, "The request header is too large") : Head {};
    if (ec == bhttp::error::header_limit)
        return refused(431, "The request header is too large");
    if (ec == bhttp::error::body_limit)
        return refused(413, "The body is too large");
    if (ec == bhttp::error::bad_transfer_encoding)
        return refused(411, "A body needs its Content-Length");
    if (ec == bhttp::error::bad_content_length)
        return refused(400, "Malformed Content-Length");
    if (ec == bhttp::error::bad_field || ec == bhttp::error::bad_value)
        return refused(400, "Malformed header field");
    if (ec == bhttp::error::bad_version) {
        // HTTP/2 and later spoken here: said so, rather than taken for noise.
        const std::string_view line = rest.substr(0, rest.find_first_of("\r\n"));
        const std::size_t space = line.rfind(' ');
        const std::string_view version
            = space == std::string_view::npos ? std::string_view() : line.substr(space + 1);
        // The size test comes first, as it makes the indexes valid. "GET / HTTP/2.0" yields
        // "HTTP/2.0" and a 505, while "HTTP/1.7" or a malformed version falls through to the 400
        // below.
        if (version.size() == 8 && version.substr(0, 5) == "HTTP/"
            && std::isdigit(static_cast<unsigned char>(version[5])) && version[5] != '1'
            && version[6] == '.' && std::isdigit(static_cast<unsigned char>(version[7])))
            return refused(505, "HTTP version not supported");
    }
    // Catches every parser error not named above.
    if (ec || !parser.is_header_done())
        return refused(400, "Malformed request line");

    const auto &message = parser.get();
    Head h;
    Request &r = h.request;
    // A refusal keeps what was read of the request (its method and path, for the log).
    auto refuse = [&h](int status, std::string reason) {
        h.state = Head::State::Refused;
        h.status = status;
        h.reason = std::move(reason);
        // `h` is moved from here, so a caller must return the result at once.
        return std::move(h);
    };
    const std::string_view target(message.target().data(), message.target().size());
    r.method = std::string(message.method_string());
    r.target = target;
    // "/a?b=1" gives "/a"; without a '?' find returns npos and the whole target is the path.
    r.path = target.substr(0, target.find('?'));
    if (target.empty() || target.front() != '/')
        return refuse(400, "Malformed request line");
    // Leaves 0x21 to 0x7e. As unsigned char, bytes from 0x80 up compare as large values and are
    // caught too.
    for (const unsigned char c : target)
        if (c <= 0x20 || c >= 0x7f)
            return refuse(400, "Malformed request line");
    if (message.version() != 11 && message.version() != 10)
        return refuse(505, "HTTP version not supported");
    r.version = message.version() == 11 ? "HTTP/1.1" : "HTTP/1.0";
    // A field folded onto the line before (obsolete) is taken by the library; not here.
    const std::string_view head = rest.substr(0, used);
    // Only the `used` bytes are searched, since a body may well hold such a sequence.
    if (head.find("\n ") != std::string_view::npos || head.find("\n\t") != std::string_view::npos)
        return refuse(400, "Malformed header field");
    // Copied into strings, because the message goes away with the parser on return.
    for (const auto &field : message)
        r.headers.emplace_back(std::string(field.name_string()), std::string(field.value()));
    if (r.headers.size() > limits.maxHeaderCount)
        return refuse(431, "Too many header fields");
    // The library accepts chunked bodies, but the caller finds a body's end by Content-Length
    // alone.
    if (r.header("Transfer-Encoding"))
        return refuse(411, "A body needs its Content-Length");
    // No Content-Length means no body.
    r.contentLength = std::size_t(parser.content_length().value_or(0));
    // Counted from the start of `received`, skipped line ends included, because the caller cuts
    // the body out at this offset: 2 skipped and 40 used give 42.
    h.length = skipped + used;
    // The parser's own limit did not see the skipped bytes; this one counts them.
    if (h.length > limits.maxHeaderBytes)
        return refuse(431, "The request header is too large");
    const std::string *connection = r.header("Connection");
    // HTTP/1.1 stays open unless told "close"; HTTP/1.0 closes unless told "keep-alive".
    r.keepAlive = r.version == "HTTP/1.1" ? !(connection && hasToken(*connection, "close"))
                                          : connection && hasToken(*connection, "keep-alive");
    const std::string *expect = r.header("Expect");
    r.expectContinue = expect && equalNoCase(trim(*expect), "100-continue");
    h.state = Head::State::Complete;
    return h;
}

} // namespace http
