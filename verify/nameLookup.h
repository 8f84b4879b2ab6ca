#pragma once

#include <string>
#include <vector>

// The system's name lookup (getaddrinfo): nameLookup_posix.cpp and nameLookup_windows.cpp. It may
// take as long as the system's resolver likes (a silent DNS: many seconds), so the gate calls it
// away from its scans (see SiteConnection).
namespace name_lookup {

// The numeric addresses of `host` for a TCP connection, in the order the system gives them (the
// same one may come more than once); empty, and `error` set, when it has none.
std::vector<std::string> addresses(const std::string &host, std::string &error);

// Whether `host` is a numeric address already (IPv4 or IPv6), which needs no lookup.
bool isNumeric(const std::string &host);

} // namespace name_lookup
