#include "support/testSystem.h"

#include <csignal>
#include <sys/resource.h>
#include <unistd.h>

namespace test_system {

void killThisProcess()
{
    ::kill(::getpid(), SIGKILL);
    for (;;)
        ::pause();
}

bool writesReadOnlyFiles()
{
    return ::geteuid() == 0;
}

FileSizeLimit::FileSizeLimit(std::uint64_t bytes)
{
    rlimit old {};
    getrlimit(RLIMIT_FSIZE, &old);
    m_oldSoft = old.rlim_cur;
    m_oldHard = old.rlim_max;
    m_oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit limit = old;
    limit.rlim_cur = rlim_t(bytes);
    m_ok = setrlimit(RLIMIT_FSIZE, &limit) == 0;
}

FileSizeLimit::~FileSizeLimit()
{
    const rlimit old { rlim_t(m_oldSoft), rlim_t(m_oldHard) };
    setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, m_oldHandler);
}

} // namespace test_system
