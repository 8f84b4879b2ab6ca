/*
 * Makes the calls behind durable_file with fsync and rename(2). A failed call leaves its cause in
 * errno, which lastErrorText() turns into words, so the text must be fetched before another call
 * changes errno.
 */
#include "platform/durableFile.h"

#include <QFile>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace durable_file::system {
namespace {

    bool syncPath(const QString &path, int flags)
    {
        // With O_NOFOLLOW a symbolic link at the end of the path makes open fail instead of
        // syncing its target.
        const int fd = ::open(QFile::encodeName(path).constData(), flags | O_CLOEXEC | O_NOFOLLOW);
        if (fd < 0)
            return false;
        const bool synced = ::fsync(fd) == 0;
        // close() may overwrite errno, so the result of fsync is carried across it for
        // lastErrorText().
        const int saved = errno;
        ::close(fd);
        errno = saved;
        return synced;
    }

    class PosixCalls final : public Calls
    {
    public:
        bool syncFile(const QString &path) override { return syncPath(path, O_RDONLY); }

        // rename(2) replaces `to` in one step: a reader sees the old file or the new one.
        bool rename(const QString &from, const QString &to) override
        {
            return std::rename(QFile::encodeName(from).constData(),
                               QFile::encodeName(to).constData())
                == 0;
        }

        bool syncFolder(const QString &folder) override
        {
            return syncPath(folder, O_RDONLY | O_DIRECTORY);
        }
    };

} // namespace

Calls &calls()
{
    static PosixCalls posix;
    return posix;
}

QString lastErrorText()
{
    return QString::fromLocal8Bit(std::strerror(errno));
}

} // namespace durable_file::system
