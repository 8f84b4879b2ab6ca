#include "systemWait.h"

#include <algorithm>
#include <chrono>
#include <windows.h>
#include <winsock2.h>

namespace system_wait {

namespace {

    HANDLE input()
    {
        return ::GetStdHandle(STD_INPUT_HANDLE);
    }

} // namespace

// A pipe (a scanner's driver, a script) cannot be waited on: it is looked at every few
// milliseconds until something is there or the writer has gone. A console can be waited on; a
// file is always ready.
Ready standardInput(int waitMs)
{
    const HANDLE handle = input();
    switch (::GetFileType(handle)) {
    case FILE_TYPE_CHAR:
        switch (::WaitForSingleObject(handle, DWORD(std::max(0, waitMs)))) {
        case WAIT_OBJECT_0:
            return Ready::Yes;
        case WAIT_TIMEOUT:
            return Ready::TimedOut;
        default:
            return Ready::Failed;
        }
    case FILE_TYPE_PIPE: {
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs);
        for (;;) {
            DWORD available = 0;
            if (!::PeekNamedPipe(handle, nullptr, 0, nullptr, &available, nullptr))
                return Ready::Yes; // the writer has gone: the read finds the end
            if (available > 0)
                return Ready::Yes;
            if (std::chrono::steady_clock::now() >= until)
                return Ready::TimedOut;
            ::Sleep(5);
        }
    }
    default:
        return Ready::Yes;
    }
}

long readStandardInput(char *buffer, std::size_t size)
{
    const HANDLE handle = input();
    DWORD want = DWORD(std::min<std::size_t>(size, 1 << 20));
    if (::GetFileType(handle) == FILE_TYPE_PIPE) {
        // Only what is there, so the read never blocks past the wait.
        DWORD available = 0;
        if (::PeekNamedPipe(handle, nullptr, 0, nullptr, &available, nullptr) && available > 0)
            want = std::min(want, available);
    }
    DWORD got = 0;
    if (::ReadFile(handle, buffer, want, &got, nullptr))
        return long(got);
    return ::GetLastError() == ERROR_BROKEN_PIPE || ::GetLastError() == ERROR_HANDLE_EOF ? 0 : -1;
}

Ready socket(int socket, bool forWrite, int waitMs)
{
    WSAPOLLFD one = {};
    one.fd = SOCKET(socket);
    one.events = forWrite ? POLLWRNORM : POLLRDNORM;
    const int ready = ::WSAPoll(&one, 1, waitMs);
    return ready > 0 ? Ready::Yes : ready == 0 ? Ready::TimedOut : Ready::Failed;
}

bool interrupted()
{
    return false; // no signals interrupt a wait on Windows
}

namespace {

    volatile LONG s_endRequested = 0;

    BOOL WINAPI onEndRequest(DWORD)
    {
        ::InterlockedExchange(&s_endRequested, 1);
        return TRUE;
    }

} // namespace

void watchEndRequests()
{
    ::SetConsoleCtrlHandler(onEndRequest, TRUE);
}

bool endRequested()
{
    return ::InterlockedCompareExchange(&s_endRequested, 0, 0) != 0;
}

} // namespace system_wait
