#include "platform/durableFile.h"

#include <QDir>
#include <string>
#include <windows.h>

namespace durable_file::system {
namespace {

    std::wstring native(const QString &path)
    {
        return QDir::toNativeSeparators(path).toStdWString();
    }

    class WindowsCalls final : public Calls
    {
    public:
        // FlushFileBuffers needs a handle that may write; a link in the file's place is not
        // followed.
        bool syncFile(const QString &path) override
        {
            const HANDLE file = ::CreateFileW(
                native(path).c_str(), GENERIC_WRITE,
                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
            if (file == INVALID_HANDLE_VALUE)
                return false;
            const bool flushed = ::FlushFileBuffers(file) != 0;
            const DWORD saved = ::GetLastError();
            ::CloseHandle(file);
            ::SetLastError(saved);
            return flushed;
        }

        // Unlike rename(2), MoveFileExW replaces an existing file only when asked to; with
        // write-through it returns once the move has reached the disk.
        bool rename(const QString &from, const QString &to) override
        {
            return ::MoveFileExW(native(from).c_str(), native(to).c_str(),
                                 MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)
                != 0;
        }

        // The folder's record of the move was written through by the move itself.
        bool syncFolder(const QString &) override { return true; }
    };

} // namespace

Calls &calls()
{
    static WindowsCalls windows;
    return windows;
}

QString lastErrorText()
{
    const DWORD code = ::GetLastError();
    wchar_t *text = nullptr;
    const DWORD length = ::FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, code, 0, reinterpret_cast<wchar_t *>(&text), 0, nullptr);
    QString message = length ? QString::fromWCharArray(text, int(length)).trimmed()
                             : QStringLiteral("error %1").arg(code);
    if (text)
        ::LocalFree(text);
    return message;
}

} // namespace durable_file::system
