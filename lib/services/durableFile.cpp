/*
 * Moves a finished file to its final name in three ordered steps: contents to the disk, rename,
 * folder entry to the disk. The steps go through the installed Calls or else the platform's, and
 * the first one that fails ends the move with the system's error text.
 */
#include "services/durableFile.h"

#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <cstdio>
#include <cstring>

#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <unistd.h>
#endif

namespace durable_file {
namespace {

#ifdef Q_OS_UNIX
    bool syncPath(const QString &path, int flags)
    {
        // O_NOFOLLOW makes the open fail when the last part of the path is a symbolic link.
        const int fd = ::open(QFile::encodeName(path).constData(), flags | O_CLOEXEC | O_NOFOLLOW);
        if (fd < 0)
            return false;
        const bool synced = ::fsync(fd) == 0;
        // close may overwrite errno, which moveIntoPlace turns into the error text, so fsync's
        // value is put back afterwards.
        const int saved = errno;
        ::close(fd);
        errno = saved;
        return synced;
    }
#endif

    class PlatformCalls final : public Calls
    {
    public:
        bool syncFile(const QString &path) override
        {
#ifdef Q_OS_UNIX
            return syncPath(path, O_RDONLY);
#else
            QFile file(path);
            return file.open(QIODevice::ReadWrite) && file.flush();
#endif
        }

        bool rename(const QString &from, const QString &to) override
        {
            // On Unix this replaces an existing target in one step, where QFile::rename would
            // refuse it.
            return std::rename(QFile::encodeName(from).constData(),
                               QFile::encodeName(to).constData())
                == 0;
        }

        bool syncFolder(const QString &folder) override
        {
#ifdef Q_OS_UNIX
            return syncPath(folder, O_RDONLY | O_DIRECTORY);
#else
            Q_UNUSED(folder);
            return true; // the rename is written through by the file system itself
#endif
        }
    };

    PlatformCalls g_platform;
    Calls *g_installed = nullptr;

} // namespace

Calls &Calls::current()
{
    return g_installed ? *g_installed : g_platform;
}

void Calls::install(Calls *calls)
{
    g_installed = calls;
}

// False does not always mean that nothing moved: when only the folder step fails, `from` is gone
// and `to` already has the new contents.
bool moveIntoPlace(const QString &from, const QString &to, QString *error)
{
    Calls &calls = Calls::current();
    const auto failed = [&](const QString &what) {
        if (error)
            *error
                = QStringLiteral("%1: %2").arg(what, QString::fromLocal8Bit(std::strerror(errno)));
        return false;
    };
    // Must come before the rename, or a crash could leave the final name on a file whose contents
    // never reached the disk.
    if (!calls.syncFile(from))
        return failed(QStringLiteral("cannot write %1 to the disk").arg(from));
    if (!calls.rename(from, to))
        return failed(QStringLiteral("cannot rename %1 to %2").arg(from, to));
    // The file is complete under its name now; only the folder's record of that may still be lost.
    if (!calls.syncFolder(QFileInfo(to).absolutePath()))
        return failed(QStringLiteral("cannot write the folder of %1 to the disk").arg(to));
    return true;
}

} // namespace durable_file
