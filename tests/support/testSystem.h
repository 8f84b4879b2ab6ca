#pragma once

#include <cstdint>

// What the tests do differently on POSIX systems and on Windows (testSystem_posix.cpp,
// testSystem_windows.cpp), so the tests themselves do not ask which system they run on.
namespace test_system {

// Ends this process at once, as kill -9 would: no handler, no flush, no clean-up. Its parent sees
// a crash (QProcess::CrashExit).
[[noreturn]] void killThisProcess();

// The superuser, who writes to files that are read-only for everyone else.
bool writesReadOnlyFiles();

// Files of this process may not grow past a size while it lives: writes beyond fail as on a full
// disk (EFBIG instead of ENOSPC), without the signal that would end the process. Only where the
// system can limit a process so (not on Windows): ok() says whether it did.
class FileSizeLimit
{
public:
    explicit FileSizeLimit(std::uint64_t bytes);
    ~FileSizeLimit();
    FileSizeLimit(const FileSizeLimit &) = delete;
    FileSizeLimit &operator=(const FileSizeLimit &) = delete;
    bool ok() const { return m_ok; }

private:
    std::uint64_t m_oldSoft = 0;
    std::uint64_t m_oldHard = 0;
    void (*m_oldHandler)(int) = nullptr;
    bool m_ok = false;
};

} // namespace test_system
