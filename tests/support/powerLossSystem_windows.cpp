/*
 * Does the harness's file and process work with Win32 calls, on paths converted to wide strings
 * with backslashes.
 */
#include "support/powerLossSystem.h"

#include <QDir>
#include <QString>
#include <windows.h>

namespace power_loss::system {
namespace {

    std::wstring native(const std::string &path)
    {
        return QDir::toNativeSeparators(QString::fromStdString(path)).toStdWString();
    }

} // namespace

std::optional<std::string> fileKey(const std::string &path)
{
    // Sharing everything lets the file be opened while others have it open; a reparse point is
    // opened itself, not its target.
    const HANDLE file
        = ::CreateFileW(native(path).c_str(), FILE_READ_ATTRIBUTES,
                        FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                        OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return std::nullopt;
    BY_HANDLE_FILE_INFORMATION info;
    const bool known = ::GetFileInformationByHandle(file, &info) != 0;
    ::CloseHandle(file);
    if (!known || (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
        return std::nullopt;
    // The two index halves form one 64-bit number: high 1 and low 5 give 4294967301.
    return std::to_string(info.dwVolumeSerialNumber) + "-"
        + std::to_string((quint64(info.nFileIndexHigh) << 32) | info.nFileIndexLow);
}

bool link(const std::string &existing, const std::string &name)
{
    // The new name comes first here, the existing file second.
    return ::CreateHardLinkW(native(name).c_str(), native(existing).c_str(), nullptr) != 0;
}

void endProcess()
{
    ::TerminateProcess(::GetCurrentProcess(), endedByCutStatus);
    // TerminateProcess() may return before the process is gone.
    for (;;)
        ::Sleep(INFINITE);
}

} // namespace power_loss::system
