#include "platform/instanceLock.h"

#include <QDir>
#include <string>
#include <windows.h>

namespace {

// The byte locked lies far past the process number written at the start of the file, so another
// counter can still read who holds the folder.
constexpr DWORD kLockedByteOffset = 0x40000000;

} // namespace

// Windows drops a process's locks when its handle is closed, and so when the process ends in any
// way: a lock of a dead counter is never left behind.
class InstanceLock::Held
{
public:
    explicit Held(HANDLE file)
        : file(file)
    {
    }
    ~Held() { ::CloseHandle(file); }
    HANDLE file;
};

// Here, where Held is complete.
InstanceLock::InstanceLock(const QString &dataDir)
    : m_dataDir(dataDir)
{
}

InstanceLock::~InstanceLock() = default;

InstanceLock::Outcome InstanceLock::take(const QString &lockFile, std::unique_ptr<Held> &held,
                                         qint64 &holder)
{
    const std::wstring path = QDir::toNativeSeparators(lockFile).toStdWString();
    const HANDLE file = ::CreateFileW(
        path.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
        OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return Outcome::Failed;
    auto candidate = std::make_unique<Held>(file);

    OVERLAPPED at = {};
    at.Offset = kLockedByteOffset;
    if (!::LockFileEx(file, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &at)) {
        if (::GetLastError() != ERROR_LOCK_VIOLATION && ::GetLastError() != ERROR_IO_PENDING)
            return Outcome::Failed;
        char text[32] = {};
        DWORD read = 0;
        holder = ::ReadFile(file, text, sizeof text - 1, &read, nullptr)
            ? QByteArray(text, int(read)).trimmed().toLongLong()
            : 0;
        return Outcome::HeldByAnother;
    }

    const QByteArray pid = QByteArray::number(qint64(::GetCurrentProcessId())) + '\n';
    DWORD written = 0;
    if (::SetFilePointer(file, 0, nullptr, FILE_BEGIN) == INVALID_SET_FILE_POINTER
        || !::SetEndOfFile(file)
        || !::WriteFile(file, pid.constData(), DWORD(pid.size()), &written, nullptr)
        || written != DWORD(pid.size()))
        return Outcome::Failed;
    held = std::move(candidate);
    return Outcome::Taken;
}
