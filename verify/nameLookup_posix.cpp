/*
 * Turns a host name into numeric address texts with getaddrinfo and getnameinfo, and recognizes
 * texts that are numeric already with inet_pton.
 */
#include "nameLookup.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>

namespace name_lookup {

std::vector<std::string> addresses(const std::string &host, std::string &error)
{
    addrinfo hints {};
    hints.ai_family = AF_UNSPEC;
    // Without a socket type, getaddrinfo would list each address once per type.
    hints.ai_socktype = SOCK_STREAM;
    addrinfo *found = nullptr;
    const int rc = ::getaddrinfo(host.c_str(), nullptr, &hints, &found);
    std::vector<std::string> list;
    if (rc != 0) {
        error = ::gai_strerror(rc);
        return list;
    }
    // An entry that cannot be written as text is skipped; if none remains, `error` is set below.
    for (const addrinfo *a = found; a; a = a->ai_next) {
        char text[NI_MAXHOST];
        if (::getnameinfo(a->ai_addr, a->ai_addrlen, text, sizeof text, nullptr, 0, NI_NUMERICHOST)
            == 0)
            list.emplace_back(text);
    }
    ::freeaddrinfo(found);
    if (list.empty())
        error = "no address";
    return list;
}

bool isNumeric(const std::string &host)
{
    in6_addr v6 {};
    in_addr v4 {};
    return ::inet_pton(AF_INET, host.c_str(), &v4) == 1
        || ::inet_pton(AF_INET6, host.c_str(), &v6) == 1;
}

} // namespace name_lookup
