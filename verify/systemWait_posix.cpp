#include "systemWait.h"

#include <cerrno>
#include <poll.h>
#include <unistd.h>

namespace system_wait {

namespace {

    Ready pollOne(int fd, short events, int waitMs)
    {
        pollfd one { fd, events, 0 };
        const int ready = ::poll(&one, 1, waitMs);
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
    return errno == EINTR;
}

} // namespace system_wait
