/*
 * Identifies files by device and inode, makes hard links, and ends the process with SIGKILL, which
 * no handler can catch.
 */
#include "support/powerLossSystem.h"

#include <csignal>
#include <sys/stat.h>
#include <unistd.h>

namespace power_loss::system {

std::optional<std::string> fileKey(const std::string &path)
{
    struct stat st;
    // lstat() does not follow a symbolic link, so a link has no key.
    if (::lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
        return std::nullopt;
    return std::to_string(st.st_dev) + "-" + std::to_string(st.st_ino);
}

bool link(const std::string &existing, const std::string &name)
{
    return ::link(existing.c_str(), name.c_str()) == 0;
}

void endProcess()
{
    ::kill(::getpid(), SIGKILL);
    for (;;)
        ::pause();
}

} // namespace power_loss::system
