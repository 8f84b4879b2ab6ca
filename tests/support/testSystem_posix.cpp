/*
 * Carries out the test helpers with POSIX calls and Qt's file permissions. The helpers keep no
 * state except FileSizeLimit, which changes a limit and a signal handler of the whole process and
 * puts both back in its destructor, so nested ones must end in reverse order.
 */
#include "support/testSystem.h"

#include <QFile>
#include <QFileInfo>
#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace test_system {

void killThisProcess()
{
    ::kill(::getpid(), SIGKILL);
    for (;;)
        ::pause();
}

// The offscreen platform asks fontconfig.
void prepareOffscreenFonts() { }
void tuneOffscreenFonts() { }

bool privateToOwner(const QString &path)
{
    const QFileDevice::Permissions permissions = QFile::permissions(path);
    if (QFileInfo(path).isDir())
        return (permissions & (QFileDevice::ReadGroup | QFileDevice::ReadOther)) == 0;
    // Qt reports the current user's rights as well as the owner's, so both sets are allowed; 0600
    // passes, 0640 fails on ReadGroup.
    const auto ownerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadUser
        | QFileDevice::WriteUser;
    return (permissions & ~ownerOnly) == 0;
}

bool makePrivateToOwner(const QString &path)
{
    return QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
}

bool giveToAnotherUser(const QString &path)
{
    return ::geteuid() == 0 && ::chown(QFile::encodeName(path).constData(), 65534, 65534) == 0;
}

bool setUnixMode(const QString &path, int mode)
{
    return ::chmod(QFile::encodeName(path).constData(), mode_t(mode)) == 0;
}

bool makeSymbolicLink(const QString &target, const QString &link)
{
    return ::symlink(QFile::encodeName(target).constData(), QFile::encodeName(link).constData())
        == 0;
}

bool askToStop(QProcess &process)
{
    process.terminate();
    return true;
}

bool writesReadOnlyFiles()
{
    return ::geteuid() == 0;
}

const char *textLineEnd()
{
    return "\n";
}

FileSizeLimit::FileSizeLimit(std::uint64_t bytes)
{
    rlimit old {};
    getrlimit(RLIMIT_FSIZE, &old);
    m_oldSoft = old.rlim_cur;
    m_oldHard = old.rlim_max;
    m_oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit limit = old;
    // Only the soft limit is lowered: an ordinary process may raise it again up to the hard limit,
    // which the destructor relies on.
    limit.rlim_cur = rlim_t(bytes);
    m_ok = setrlimit(RLIMIT_FSIZE, &limit) == 0;
}

FileSizeLimit::~FileSizeLimit()
{
    // The limit is lifted before the old handler returns, so no write in between can raise SIGXFSZ
    // under it.
    const rlimit old { rlim_t(m_oldSoft), rlim_t(m_oldHard) };
    setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, m_oldHandler);
}

} // namespace test_system
