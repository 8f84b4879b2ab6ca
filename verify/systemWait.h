#pragma once

#include <cstddef>

// The gate's waits on what the system gives it: standard input (a scanner, a pipe) and the site
// server's socket. systemWait_posix.cpp uses poll(2); systemWait_windows.cpp what Windows has for
// each kind of handle.
namespace system_wait {

enum class Ready { Yes, TimedOut, Failed };

// Standard input has something to read (or its end) within `waitMs`.
Ready standardInput(int waitMs);
// What standard input has, without waiting once standardInput said Yes: the count of bytes read,
// 0 at its end, -1 on a failure (retried when interrupted() says so).
long readStandardInput(char *buffer, std::size_t size);
// The socket can be read (or written, `forWrite`) within `waitMs`.
Ready socket(int socket, bool forWrite, int waitMs);
// The last failure was an interruption by a signal, to be retried.
bool interrupted();

// From now on a request to end (SIGTERM, SIGINT, SIGHUP; on Windows the console's Ctrl+C,
// Ctrl+Break and close) only sets a flag, so that the gate ends on its own terms: it says what
// still waits. A wait under way is cut short where the system does so (POSIX: interrupted()).
void watchEndRequests();
bool endRequested();

} // namespace system_wait
