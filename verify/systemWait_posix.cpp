/*
 * Waits on descriptors with poll(2) and turns end requests into a flag. When a signal cuts a wait
 * short, the wait gives Failed; interrupted() then tells this from a real failure, and
 * endRequested() whether the gate is to end.
 */
#include "systemWait.h"

#include <cerrno>
#include <csignal>
#include <initializer_list>
#include <poll.h>
#include <unistd.h>

namespace system_wait {

namespace {

    Ready pollOne(int fd, short events, int waitMs)
    {
        pollfd one { fd, events, 0 };
        const int ready = ::poll(&one, 1, waitMs);
        // A hang-up or an error also makes poll() count the descriptor, so it gives Yes and the
        // read that follows meets it.
        return ready > 0 ? Ready::Yes : ready == 0 ? Ready::TimedOut : Ready::Failed;
    }

} // namespace

Ready standardInput(int waitMs)
{
    return pollOne(0, POLLIN, waitMs);
}

long readStandardInput(char *buffer, std::size_t size)
{
    return long(::read(0, buffer, size));
}

Ready socket(int socket, bool forWrite, int waitMs)
{
    return pollOne(socket, short(forWrite ? POLLOUT : POLLIN), waitMs);
}

bool interrupted()
{
    // errno lasts only until another call changes it, so ask right after the failure.
    return errno == EINTR;
}

namespace {

    volatile std::sig_atomic_t s_endRequested = 0;

    void onEndRequest(int)
    {
        s_endRequested = 1;
    }

} // namespace

void watchEndRequests()
{
    struct sigaction action
    {
    };
    action.sa_handler = onEndRequest;
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0; // no SA_RESTART: a wait returns, interrupted
    for (const int signal : { SIGTERM, SIGINT, SIGHUP })
        ::sigaction(signal, &action, nullptr);
}

bool endRequested()
{
    return s_endRequested != 0;
}

} // namespace system_wait
