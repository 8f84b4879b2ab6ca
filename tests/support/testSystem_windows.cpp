#include "support/testSystem.h"

#include <windows.h>

namespace test_system {

// The code QProcess::kill() gives a process it ends, which QProcess reports as a crash.
constexpr UINT kKilled = 0xf291;

void killThisProcess()
{
    ::TerminateProcess(::GetCurrentProcess(), kKilled);
    for (;;)
        ::Sleep(INFINITE);
}

// The read-only attribute holds for administrators too.
bool writesReadOnlyFiles()
{
    return false;
}

// Windows limits no file's size per process.
FileSizeLimit::FileSizeLimit(std::uint64_t) { }

FileSizeLimit::~FileSizeLimit() = default;

} // namespace test_system
