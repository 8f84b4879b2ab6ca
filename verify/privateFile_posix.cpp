/*
 * Makes the gate's folder and judges its files by kind, owner and mode bits. lstat is used
 * throughout, so that a link is seen as a link and not as what it points to. claim and
 * checkIfThere pass what they find to the same problemOf; they differ over a file that is not
 * there, which the first creates and the second lets pass.
 */
#include "privateFile.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace private_file {

namespace {

    std::string modeText(mode_t mode)
    {
        char text[8];
        std::snprintf(text, sizeof text, "%04o", unsigned(mode & 07777));
        return text;
    }

    // Why the file `st` describes may not be used, or empty.
    std::string problemOf(const struct stat &st)
    {
        if (S_ISLNK(st.st_mode))
            return "a link; the journal must be a file of its own";
        if (!S_ISREG(st.st_mode))
            return "not a plain file";
        if (st.st_uid != ::geteuid())
            return "owned by another user (uid " + std::to_string(st.st_uid)
                + "); the journal must be this user's own";
        // 0640 & 077 is 040, so a file that the group may only read is refused as well.
        if ((st.st_mode & 077) != 0)
            return "others may read or write it (mode " + modeText(st.st_mode)
                + "); the journal must be for its owner only (chmod 600)";
        return {};
    }

} // namespace

std::string makeFolder(const std::string &folder)
{
    std::string path;
    std::size_t from = 0;
    // For /a/b the pieces are an empty one (skipped), /a and /a/b; the last sets `from` past the
    // size, which ends the loop.
    while (from <= folder.size()) {
        const std::size_t slash = folder.find('/', from);
        path = folder.substr(0, slash == std::string::npos ? folder.size() : slash);
        from = slash == std::string::npos ? folder.size() + 1 : slash + 1;
        if (path.empty())
            continue;
        if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST)
            return "cannot create the folder " + path + " (" + std::strerror(errno) + ")";
    }
    struct stat st
    {
    };
    if (::lstat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
        return "not a folder: " + folder;
    // Only the owner's bits are kept: 0755 becomes 0700.
    if (st.st_uid == ::geteuid() && (st.st_mode & 077) != 0)
        ::chmod(folder.c_str(), st.st_mode & 0700);
    return {};
}

std::string claim(const std::string &path)
{
    struct stat st
    {
    };
    if (::lstat(path.c_str(), &st) != 0) {
        if (errno != ENOENT)
            return std::string("cannot look at it (") + std::strerror(errno) + ")";
        // Created here, for the owner only, and never through a link put there meanwhile.
        const int fd
            = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0)
            return std::string("cannot create it (") + std::strerror(errno) + ")";
        ::close(fd);
        return {};
    }
    return problemOf(st);
}

std::string checkIfThere(const std::string &path)
{
    struct stat st
    {
    };
    if (::lstat(path.c_str(), &st) != 0)
        return {};
    return problemOf(st);
}

} // namespace private_file
