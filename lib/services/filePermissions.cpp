/*
 * Removes group and other access from files and folders, and creates new files that never had it.
 * The folder and file functions share one helper that masks the current mode, so repeating them
 * does no harm. restrictFolder builds on both, and createPrivateFile falls back to the same
 * masking when the file already exists.
 */
#include "services/filePermissions.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace file_permissions {

namespace {
// What the owner may do stays as it is (a folder or file made read-only on purpose stays so);
// the group and others lose everything.
constexpr QFileDevice::Permissions kOwnerBits = QFileDevice::ReadOwner | QFileDevice::WriteOwner
        | QFileDevice::ExeOwner | QFileDevice::ReadUser | QFileDevice::WriteUser | QFileDevice::ExeUser;

bool keepOwnerBitsOnly(const QString &path)
{
    const QFileDevice::Permissions now = QFile::permissions(path);
    const QFileDevice::Permissions wanted = now & kOwnerBits;
    // Nothing is written when the mode already fits; otherwise 0644 becomes 0600 and 0444 becomes
    // 0400.
    return now == wanted || QFile::setPermissions(path, wanted);
}
} // namespace

bool makePrivateDir(const QString &dir)
{
    if (!QFileInfo(dir).isDir() && !QDir().mkpath(dir))
        return false;
    return keepOwnerBitsOnly(dir);
}

bool makePrivateFile(const QString &path)
{
    return keepOwnerBitsOnly(path);
}

bool restrictFolder(const QString &dir)
{
    bool ok = makePrivateDir(dir);
    // Symbolic links are left out because changing the mode through one would alter its target,
    // perhaps outside this folder.
    const QFileInfoList files = QDir(dir).entryInfoList(QDir::Files | QDir::Hidden | QDir::System | QDir::NoSymLinks);
    for (const QFileInfo &file : files)
        ok = makePrivateFile(file.absoluteFilePath()) && ok;
    return ok;
}

bool createPrivateFile(const QString &path)
{
    const QByteArray native = QFile::encodeName(path);
    // O_EXCL with the mode makes creation one step, and a umask can only take bits away from 0600.
    const int fd = ::open(native.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, S_IRUSR | S_IWUSR);
    if (fd >= 0) {
        ::close(fd);
        return true;
    }
    // An existing file keeps its contents and is only restricted.
    return errno == EEXIST && makePrivateFile(path);
}

bool readableByOthers(const QString &path)
{
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return false;
    // 0640 gives true, 0600 false; write bits do not count.
    return (st.st_mode & (S_IRGRP | S_IROTH)) != 0;
}

} // namespace file_permissions
