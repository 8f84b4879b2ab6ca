/*
 * Creates, replaces and narrows files so that group and others get no access, unless replace is
 * given a wider mode. The old file stays in place until its finished successor is renamed over it.
 * Failures are thrown with the errno text, so errno must survive any clean-up done before.
 */
#include "privateFile.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

namespace private_file {

namespace {
    [[noreturn]] void failed(const std::string &what, const std::string &path)
    {
        throw std::runtime_error("cannot " + what + " " + path + ": " + std::strerror(errno));
    }
} // namespace

void replace(const std::string &path, const std::string &content, mode_t mode)
{
    std::string temp = path + ".XXXXXX";
    // mkstemp opens with O_CREAT|O_EXCL and mode 0600, whatever the umask.
    const int fd = ::mkstemp(temp.data());
    if (fd < 0)
        failed("create a temporary file for", path);
    auto discard = [&](const char *what) {
        // close and unlink may change errno, which failed reads for its message.
        const int saved = errno;
        ::close(fd);
        ::unlink(temp.c_str());
        errno = saved;
        failed(what, temp);
    };
    for (std::size_t done = 0; done < content.size();) {
        const ssize_t n = ::write(fd, content.data() + done, content.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            discard("write");
        // write may take only a part: with 4096 of 10000 bytes taken, the next round starts at
        // 4096.
        done += std::size_t(n);
    }
    if (::fsync(fd) != 0)
        discard("flush");
    if (mode != 0600 && ::fchmod(fd, mode) != 0)
        discard("set the mode of");
    // close can report a late write error, so the rename waits for it.
    if (::close(fd) != 0) {
        ::unlink(temp.c_str());
        failed("write", temp);
    }
    if (::rename(temp.c_str(), path.c_str()) != 0) {
        const int saved = errno;
        ::unlink(temp.c_str());
        errno = saved;
        failed("replace", path);
    }
}

void ensure(const std::string &path)
{
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd >= 0) {
        ::close(fd);
        return;
    }
    if (errno != EEXIST)
        failed("create", path);
    narrow(path);
}

void narrow(const std::string &path)
{
    struct stat st
    {
    };
    if (::stat(path.c_str(), &st) != 0) {
        if (errno == ENOENT)
            return;
        failed("read the mode of", path);
    }
    // 0644 becomes 0600 and 0755 becomes 0700: the owner's bits stay.
    if ((st.st_mode & 077) != 0 && ::chmod(path.c_str(), st.st_mode & 07700) != 0)
        failed("make private", path);
}

} // namespace private_file
