/*
 * Carries out the test helpers with the Win32 API, where file privacy is a matter of access lists
 * instead of mode bits. makePrivateToOwner writes a list with one entry and privateToOwner walks
 * the list a path has, both taking the user's SID from the process token. Helpers that have no
 * counterpart here return false, and FileSizeLimit leaves m_ok false, so a test can tell that
 * nothing was done.
 */
#include "support/testSystem.h"

#include <QByteArray>
#include <QDir>
#include <QFont>
#include <QGuiApplication>
#include <QString>
#include <QTemporaryDir>
#include <aclapi.h>
#include <sddl.h>
#include <string>
#include <vector>
#include <windows.h>

namespace test_system {

// The code QProcess::kill() gives a process it ends, which QProcess reports as a crash.
constexpr UINT kKilled = 0xf291;

void killThisProcess()
{
    ::TerminateProcess(::GetCurrentProcess(), kKilled);
    // Keeps this [[noreturn]] function from returning should TerminateProcess come back.
    for (;;)
        ::Sleep(INFINITE);
}

void prepareOffscreenFonts()
{
    // A folder chosen by whoever runs the tests is left as it is.
    if (!qEnvironmentVariableIsEmpty("QT_QPA_FONTDIR"))
        return;
    wchar_t windows[MAX_PATH] = {};
    const UINT length = ::GetWindowsDirectoryW(windows, MAX_PATH);
    // 0 means failure, and a value of MAX_PATH or more is the size the buffer would have needed,
    // with no usable path in it.
    if (length == 0 || length >= MAX_PATH)
        return;
    qputenv("QT_QPA_FONTDIR",
            QDir(QString::fromWCharArray(windows, int(length))).filePath("Fonts").toUtf8());
}

void tuneOffscreenFonts()
{
    if (QGuiApplication::platformName() != QLatin1String("offscreen"))
        return;
    QFont font = QGuiApplication::font();
    font.setHintingPreference(QFont::PreferVerticalHinting);
    QGuiApplication::setFont(font);
}

bool privateToOwner(const QString &path)
{
    PSID owner = nullptr;
    PACL dacl = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (::GetNamedSecurityInfoW(QDir::toNativeSeparators(path).toStdWString().c_str(),
                                SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, &owner, nullptr, &dacl,
                                nullptr, &descriptor)
        != ERROR_SUCCESS)
        return false;
    std::vector<BYTE> user;
    HANDLE token = nullptr;
    if (::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &token)) {
        // The first call is expected to fail and only reports the size; the buffer then holds the
        // TOKEN_USER together with the SID it points to.
        DWORD size = 0;
        ::GetTokenInformation(token, TokenUser, nullptr, 0, &size);
        user.resize(size);
        if (!::GetTokenInformation(token, TokenUser, user.data(), size, &size))
            user.clear();
        ::CloseHandle(token);
    }
    const auto wellKnown = [](WELL_KNOWN_SID_TYPE type, PSID sid) {
        BYTE known[SECURITY_MAX_SID_SIZE];
        DWORD size = sizeof known;
        return ::CreateWellKnownSid(type, nullptr, known, &size) && ::EqualSid(sid, known);
    };
    // A null access list grants everyone full access, so it counts as not private; an unknown user
    // does too, as there is nothing to compare with. An empty list has no entry to fail on and
    // passes.
    bool onlyTrusted = dacl != nullptr && !user.empty();
    for (DWORD i = 0; onlyTrusted && i < dacl->AceCount; ++i) {
        void *entry = nullptr;
        if (!::GetAce(dacl, i, &entry)) {
            onlyTrusted = false;
            break;
        }
        if (static_cast<ACE_HEADER *>(entry)->AceType != ACCESS_ALLOWED_ACE_TYPE)
            continue;
        // SidStart is the first word of a SID stored inside the entry itself, hence its address.
        const PSID sid = PSID(&static_cast<ACCESS_ALLOWED_ACE *>(entry)->SidStart);
        onlyTrusted = ::EqualSid(sid, reinterpret_cast<TOKEN_USER *>(user.data())->User.Sid)
            || wellKnown(WinLocalSystemSid, sid) || wellKnown(WinBuiltinAdministratorsSid, sid);
    }
    ::LocalFree(descriptor);
    return onlyTrusted;
}

bool makePrivateToOwner(const QString &path)
{
    HANDLE token = nullptr;
    if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &token))
        return false;
    DWORD size = 0;
    ::GetTokenInformation(token, TokenUser, nullptr, 0, &size);
    std::vector<BYTE> user(size);
    const bool haveUser = ::GetTokenInformation(token, TokenUser, user.data(), size, &size);
    ::CloseHandle(token);
    wchar_t *sid = nullptr;
    if (!haveUser
        || !::ConvertSidToStringSidW(reinterpret_cast<TOKEN_USER *>(user.data())->User.Sid, &sid))
        return false;
    // D:P is an access list protected from inheritance; its single entry allows (A) full file
    // access (FA) to the user's SID. The text is copied before the SID string is freed.
    const std::wstring sddl = L"D:P(A;;FA;;;" + std::wstring(sid) + L")";
    ::LocalFree(sid);
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (!::ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl.c_str(), SDDL_REVISION_1,
                                                                &descriptor, nullptr))
        return false;
    BOOL present = FALSE, defaulted = FALSE;
    PACL dacl = nullptr;
    ::GetSecurityDescriptorDacl(descriptor, &present, &dacl, &defaulted);
    // dacl points into descriptor, so descriptor is freed only after the call below; the name sits
    // in a std::wstring because that call takes a non-const pointer.
    std::wstring name = QDir::toNativeSeparators(path).toStdWString();
    const bool ok
        = ::SetNamedSecurityInfoW(name.data(), SE_FILE_OBJECT,
                                  DACL_SECURITY_INFORMATION | PROTECTED_DACL_SECURITY_INFORMATION,
                                  nullptr, nullptr, dacl, nullptr)
        == ERROR_SUCCESS;
    ::LocalFree(descriptor);
    return ok;
}

bool giveToAnotherUser(const QString &)
{
    return false;
}

bool setUnixMode(const QString &, int)
{
    return false;
}

bool makeSymbolicLink(const QString &, const QString &)
{
    return false;
}

bool askToStop(QProcess &)
{
    return false;
}

bool writesReadOnlyFiles()
{
    // Asked of a file: the attribute holds for administrators, not for Wine run by root.
    static const bool writes = [] {
        const QTemporaryDir dir;
        const std::wstring path = QDir::toNativeSeparators(dir.filePath("probe")).toStdWString();
        HANDLE file = ::CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                    FILE_ATTRIBUTE_READONLY, nullptr);
        if (!dir.isValid() || file == INVALID_HANDLE_VALUE)
            return false;
        ::CloseHandle(file);
        // The handle that created the file may write despite the attribute, so the answer comes
        // from opening the file a second time.
        file = ::CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                             FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file != INVALID_HANDLE_VALUE)
            ::CloseHandle(file);
        ::SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);
        return file != INVALID_HANDLE_VALUE;
    }();
    return writes;
}

const char *textLineEnd()
{
    return "\r\n";
}

// Windows limits no file's size per process.
FileSizeLimit::FileSizeLimit(std::uint64_t) { }

FileSizeLimit::~FileSizeLimit() = default;

} // namespace test_system
