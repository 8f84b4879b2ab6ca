#include "platform/filePermissions.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace file_permissions {

namespace {

    constexpr mode_t kGroupAndOthers = S_IRWXG | S_IRWXO;

    // What the owner may do stays as it is (a folder or file made read-only on purpose stays so);
    // the group and others lose everything, and so do the set-id and sticky bits.
    mode_t ownerBitsOnly(mode_t mode)
    {
        return mode & S_IRWXU;
    }

    const char *const kLink = "is a symbolic link";
    const char *const kOtherOwner = "belongs to another user";
    const char *const kStaysOpen = "stays open to other users (its permissions cannot be changed)";
    const char *const kUnreadable = "cannot be read";

    // One entry of a folder that is already the user's and private, so nobody else can put another
    // file in its place meanwhile. Looked at without following a link; loses the permissions of the
    // group and others. What is wrong with it, if anything.
    const char *restrictEntry(int folder, const char *name)
    {
        struct stat st = {};
        if (::fstatat(folder, name, &st, AT_SYMLINK_NOFOLLOW) != 0)
            return errno == ENOENT ? nullptr : kUnreadable; // gone meanwhile: nothing left to check
        if (S_ISLNK(st.st_mode))
            return kLink;
        if (st.st_uid != ::geteuid())
            return kOtherOwner;
        if (!S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode))
            return "is neither a file nor a folder";
        if ((st.st_mode & kGroupAndOthers) != 0
            && ::fchmodat(folder, name, ownerBitsOnly(st.st_mode), 0) != 0)
            return kStaysOpen;
        return nullptr;
    }

} // namespace

std::optional<Refusal> makeOwnPrivateFolder(const QString &dir, bool withEntries)
{
    // cleanPath drops a trailing "/", after which lstat would follow a link.
    const QString path = QDir::cleanPath(dir);
    const auto refuse = [&path](const char *reason) {
        return Refusal { path, QString::fromLatin1(reason) };
    };
    const QByteArray native = QFile::encodeName(path);
    struct stat st = {};
    if (::lstat(native.constData(), &st) != 0) {
        if (errno != ENOENT)
            return refuse(kUnreadable);
        if (!QDir().mkpath(QFileInfo(path).absolutePath())
            || (::mkdir(native.constData(), S_IRWXU) != 0 && errno != EEXIST)
            || ::lstat(native.constData(), &st) != 0)
            return refuse("cannot be created");
    }
    if (S_ISLNK(st.st_mode))
        return refuse(kLink);
    if (!S_ISDIR(st.st_mode))
        return refuse("is not a folder");

    // From here on the folder opened is the one looked at, whatever is renamed meanwhile.
    const int fd = ::open(native.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return refuse(errno == ELOOP ? kLink : kUnreadable);
    const auto fail = [&](const char *reason) {
        ::close(fd);
        return refuse(reason);
    };
    if (::fstat(fd, &st) != 0)
        return fail(kUnreadable);
    // Not even root takes another user's folder over: that user could still reach into it.
    if (st.st_uid != ::geteuid())
        return fail(kOtherOwner);
    if ((st.st_mode & kGroupAndOthers) != 0
        && (::fchmod(fd, ownerBitsOnly(st.st_mode)) != 0 || ::fstat(fd, &st) != 0
            || (st.st_mode & kGroupAndOthers) != 0))
        return fail(kStaysOpen);
    if (!withEntries) {
        ::close(fd);
        return std::nullopt;
    }

    DIR *entries = ::fdopendir(fd);
    if (!entries)
        return fail(kUnreadable);
    std::optional<Refusal> refusal;
    while (!refusal) {
        errno = 0;
        const dirent *entry = ::readdir(entries);
        if (!entry) {
            if (errno != 0)
                refusal = refuse(kUnreadable);
            break;
        }
        if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0)
            continue;
        if (const char *reason = restrictEntry(::dirfd(entries), entry->d_name))
            refusal = Refusal { QDir(path).filePath(QFile::decodeName(entry->d_name)),
                                QString::fromLatin1(reason) };
    }
    ::closedir(entries);
    return refusal;
}

bool makePrivateFile(const QString &path)
{
    const QByteArray native = QFile::encodeName(path);
    struct stat st = {};
    if (::lstat(native.constData(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid())
        return false;
    if ((st.st_mode & kGroupAndOthers) == 0)
        return true;
    // By name, not through a descriptor of our own: closing one on a file SQLite has open would
    // drop SQLite's locks on it. The file was found not to be a link; its folder is the user's.
    return ::chmod(native.constData(), ownerBitsOnly(st.st_mode)) == 0;
}

bool createPrivateFile(const QString &path)
{
    const QByteArray native = QFile::encodeName(path);
    // O_EXCL never follows a link: one in the way counts as an existing file (refused below).
    const int fd = ::open(native.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                          S_IRUSR | S_IWUSR);
    if (fd >= 0) {
        ::close(fd);
        return true;
    }
    return errno == EEXIST && makePrivateFile(path);
}

bool readableByOthers(const QString &path)
{
    struct stat st
    {
    };
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return false;
    return (st.st_mode & (S_IRGRP | S_IROTH)) != 0;
}

bool writableByOthers(const QString &path)
{
    struct stat st = {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return false;
    return (st.st_mode & (S_IWGRP | S_IWOTH)) != 0 || (st.st_uid != ::geteuid() && st.st_uid != 0);
}

QString ownerOnlyCommand(const QString &, bool othersRead)
{
    return othersRead ? QStringLiteral("chmod 644") : QStringLiteral("chmod 600");
}

} // namespace file_permissions
