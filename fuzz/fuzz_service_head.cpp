// The reference service's reading of a request's start: the request line and header fields as
// any client on the network sends them, before TLS has told anything about who it is.
// http::parseHead with the service's own limits and with small ones (so the fuzzer meets the
// field and byte limits within short inputs).
//
// Contract: no exception; a head still incomplete is within the header's byte limit (so what the
// service holds for one connection is bounded); a complete one lies within the input and its
// limits, with a method and a path from "/"; a refusal is one of the answers the service gives
// before any handler; no shorter prefix of a complete head is complete already.

#include "httpServer.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

namespace {

[[noreturn]] void fail(const char *what)
{
    std::fprintf(stderr, "\n*** contract broken: %s\n", what);
    std::fflush(stderr);
    std::abort();
}

void check(std::string_view input, const http::Limits &limits)
{
    const http::Head h = http::parseHead(input, limits);
    switch (h.state) {
    case http::Head::State::Incomplete:
        if (input.size() > limits.maxHeaderBytes)
            fail("an incomplete head past the byte limit");
        break;
    case http::Head::State::Complete:
        if (h.length == 0 || h.length > input.size() || h.length > limits.maxHeaderBytes)
            fail("a complete head outside its input or its limit");
        if (h.request.method.empty() || h.request.path.empty() || h.request.path.front() != '/')
            fail("a complete head without method or path");
        if (h.request.contentLength > limits.maxBodyBytes)
            fail("a body length past the limit taken");
        if (h.request.headers.size() > limits.maxHeaderCount)
            fail("more fields than the limit taken");
        if (http::parseHead(input.substr(0, h.length - 1), limits).state
            == http::Head::State::Complete)
            fail("a head complete before its end");
        break;
    case http::Head::State::Refused:
        if (h.status != 400 && h.status != 411 && h.status != 413 && h.status != 431
            && h.status != 505)
            fail("a refusal with another status");
        if (h.reason.empty())
            fail("a refusal without its reason");
        break;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *bytes, std::size_t size)
{
    const std::string_view input(reinterpret_cast<const char *>(bytes), size);
    try {
        check(input, http::Limits {});
        check(input,
              http::Limits { .maxHeaderBytes = 64, .maxHeaderCount = 3, .maxBodyBytes = 10 });
    } catch (const std::exception &e) {
        std::fprintf(stderr, "\n*** contract broken: parseHead threw %s\n", e.what());
        std::abort();
    }
    return 0;
}
