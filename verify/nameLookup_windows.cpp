/*
 * Resolves a host name to the text of its numeric addresses through Winsock, and tells whether a
 * host already is such an address. Both functions first see that Winsock is started, since its
 * calls fail before WSAStartup.
 */
#include "nameLookup.h"

#include <winsock2.h>
#include <ws2tcpip.h>

namespace name_lookup {

namespace {

    // Winsock is started once for the process (libpq starts it too, for its own sockets).
    bool winsockStarted()
    {
        static const bool started = [] {
            WSADATA data;
            return WSAStartup(MAKEWORD(2, 2), &data) == 0;
        }();
        return started;
    }

} // namespace

std::vector<std::string> addresses(const std::string &host, std::string &error)
{
    std::vector<std::string> list;
    if (!winsockStarted()) {
        error = "Winsock did not start";
        return list;
    }
    addrinfo hints {};
    hints.ai_family = AF_UNSPEC;
    // One socket type only, or getaddrinfo may give the same address once for each type.
    hints.ai_socktype = SOCK_STREAM;
    addrinfo *found = nullptr;
    const int rc = getaddrinfo(host.c_str(), nullptr, &hints, &found);
    if (rc != 0) {
        error = "lookup failed (error " + std::to_string(rc) + ")";
        return list;
    }
    for (const addrinfo *a = found; a; a = a->ai_next) {
        char text[NI_MAXHOST];
        if (getnameinfo(a->ai_addr, int(a->ai_addrlen), text, sizeof text, nullptr, 0,
                        NI_NUMERICHOST)
            == 0)
            list.emplace_back(text);
    }
    freeaddrinfo(found);
    // Reached too when no entry could be turned into text, so an empty list always comes with an
    // error.
    if (list.empty())
        error = "no address";
    return list;
}

bool isNumeric(const std::string &host)
{
    if (!winsockStarted())
        return false;
    in6_addr v6 {};
    in_addr v4 {};
    return inet_pton(AF_INET, host.c_str(), &v4) == 1
        || inet_pton(AF_INET6, host.c_str(), &v6) == 1;
}

} // namespace name_lookup
