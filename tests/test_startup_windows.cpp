// The program on Windows: its files' access lists, folders and files of another owner or links
// and junctions in their place, and the machine's identity.

#include "services/deviceLocation.h"
#include "services/startup.h"
#include "support/counterProgram.h"

#include <QDir>
#include <QTest>
#include <aclapi.h>
#include <algorithm>
#include <cstring>
#include <functional>
#include <sddl.h>
#include <string>
#include <vector>
#include <windows.h>
#include <winioctl.h>

namespace {

std::wstring native(const QString &path)
{
    return QDir::toNativeSeparators(path).toStdWString();
}

std::string sidText(PSID sid)
{
    char *text = nullptr;
    if (!::ConvertSidToStringSidA(sid, &text))
        return "?";
    std::string s = text;
    ::LocalFree(text);
    return s;
}

std::string userSid()
{
    HANDLE token = nullptr;
    ::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &token);
    DWORD size = 0;
    ::GetTokenInformation(token, TokenUser, nullptr, 0, &size);
    std::vector<BYTE> buffer(size);
    ::GetTokenInformation(token, TokenUser, buffer.data(), size, &size);
    ::CloseHandle(token);
    return sidText(reinterpret_cast<TOKEN_USER *>(buffer.data())->User.Sid);
}

// Who the DACL lets in, as SID texts, and whether it is protected from its folder's.
struct Access
{
    bool read = false;
    bool isProtected = false;
    std::vector<std::string> allowed;
    std::string owner;
};

Access accessOf(const QString &path)
{
    Access access;
    PSID owner = nullptr;
    PACL dacl = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (::GetNamedSecurityInfoW(native(path).c_str(), SE_FILE_OBJECT,
                                OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION, &owner,
                                nullptr, &dacl, nullptr, &descriptor)
        != ERROR_SUCCESS)
        return access;
    access.read = true;
    access.owner = sidText(owner);
    SECURITY_DESCRIPTOR_CONTROL control = 0;
    DWORD revision = 0;
    ::GetSecurityDescriptorControl(descriptor, &control, &revision);
    access.isProtected = control & SE_DACL_PROTECTED;
    for (DWORD i = 0; dacl && i < dacl->AceCount; ++i) {
        void *entry = nullptr;
        ::GetAce(dacl, i, &entry);
        if (static_cast<ACE_HEADER *>(entry)->AceType == ACCESS_ALLOWED_ACE_TYPE)
            access.allowed.push_back(
                sidText(PSID(&static_cast<ACCESS_ALLOWED_ACE *>(entry)->SidStart)));
    }
    if (!dacl)
        access.allowed.push_back("everyone (no DACL)");
    ::LocalFree(descriptor);
    return access;
}

// SDDL texts of the principals: the user, SYSTEM, the Administrators, everyone.
const std::string kSystem = "S-1-5-18";
const std::string kAdministrators = "S-1-5-32-544";
const std::string kEveryone = "S-1-1-0";

bool setDaclFromSddl(const QString &path, const std::wstring &sddl)
{
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (!::ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl.c_str(), SDDL_REVISION_1,
                                                                &descriptor, nullptr))
        return false;
    BOOL present = FALSE, defaulted = FALSE;
    PACL dacl = nullptr;
    ::GetSecurityDescriptorDacl(descriptor, &present, &dacl, &defaulted);
    const bool ok
        = ::SetNamedSecurityInfoW(const_cast<wchar_t *>(native(path).c_str()), SE_FILE_OBJECT,
                                  DACL_SECURITY_INFORMATION | PROTECTED_DACL_SECURITY_INFORMATION,
                                  nullptr, nullptr, dacl, nullptr)
        == ERROR_SUCCESS;
    ::LocalFree(descriptor);
    return ok;
}

// Gives `path` to another owner, LOCAL SERVICE, as an administrator restoring files may.
bool giveToAnotherOwner(const QString &path)
{
    HANDLE token = nullptr;
    if (::OpenProcessToken(::GetCurrentProcess(), TOKEN_ADJUST_PRIVILEGES | TOKEN_QUERY, &token)) {
        TOKEN_PRIVILEGES privileges = {};
        privileges.PrivilegeCount = 1;
        privileges.Privileges[0].Attributes = SE_PRIVILEGE_ENABLED;
        if (::LookupPrivilegeValueW(nullptr, SE_RESTORE_NAME, &privileges.Privileges[0].Luid))
            ::AdjustTokenPrivileges(token, FALSE, &privileges, 0, nullptr, nullptr);
        ::CloseHandle(token);
    }
    DWORD size = SECURITY_MAX_SID_SIZE;
    std::vector<BYTE> other(size);
    if (!::CreateWellKnownSid(WinLocalServiceSid, nullptr, other.data(), &size))
        return false;
    if (::SetNamedSecurityInfoW(const_cast<wchar_t *>(native(path).c_str()), SE_FILE_OBJECT,
                                OWNER_SECURITY_INFORMATION, PSID(other.data()), nullptr, nullptr,
                                nullptr)
        != ERROR_SUCCESS)
        return false;
    return accessOf(path).owner == "S-1-5-19";
}

// A junction (a mount point) at `path`, an empty folder made for it, to `target`.
bool makeJunction(const QString &target, const QString &path)
{
    if (!::CreateDirectoryW(native(path).c_str(), nullptr))
        return false;
    const HANDLE folder
        = ::CreateFileW(native(path).c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                        FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (folder == INVALID_HANDLE_VALUE)
        return false;
    const std::wstring substitute = L"\\??\\" + native(QDir(target).absolutePath());
    const std::wstring print = native(QDir(target).absolutePath());
    // REPARSE_DATA_BUFFER's mount point form, laid out by hand (MinGW's headers lack the type).
    const USHORT substituteBytes = USHORT(substitute.size() * sizeof(wchar_t));
    const USHORT printBytes = USHORT(print.size() * sizeof(wchar_t));
    const USHORT pathBytes
        = USHORT(substituteBytes + sizeof(wchar_t) + printBytes + sizeof(wchar_t));
    std::vector<BYTE> buffer(8 + 8 + pathBytes);
    auto put16 = [&](size_t at, USHORT v) { std::memcpy(buffer.data() + at, &v, 2); };
    const DWORD tag = IO_REPARSE_TAG_MOUNT_POINT;
    std::memcpy(buffer.data(), &tag, 4);
    put16(4, USHORT(8 + pathBytes)); // ReparseDataLength
    put16(8, 0); // SubstituteNameOffset
    put16(10, substituteBytes);
    put16(12, USHORT(substituteBytes + sizeof(wchar_t))); // PrintNameOffset
    put16(14, printBytes);
    std::memcpy(buffer.data() + 16, substitute.c_str(), substituteBytes);
    std::memcpy(buffer.data() + 16 + substituteBytes + sizeof(wchar_t), print.c_str(), printBytes);
    DWORD returned = 0;
    const bool ok = ::DeviceIoControl(folder, FSCTL_SET_REPARSE_POINT, buffer.data(),
                                      DWORD(buffer.size()), nullptr, 0, &returned, nullptr);
    ::CloseHandle(folder);
    return ok && (::GetFileAttributesW(native(path).c_str()) & FILE_ATTRIBUTE_REPARSE_POINT);
}

void makeFile(const QString &path)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
}

} // namespace

// Every principal `path` lets in is the user, SYSTEM or the Administrators, and the user is one.
void expectOnlyTrusted(const QString &path)
{
    SCOPED_TRACE(path.toStdString());
    const std::vector<std::string> trusted = { userSid(), kSystem, kAdministrators };
    const Access access = accessOf(path);
    ASSERT_TRUE(access.read);
    EXPECT_EQ(access.owner, userSid());
    for (const std::string &sid : access.allowed)
        EXPECT_NE(std::find(trusted.begin(), trusted.end(), sid), trusted.end()) << sid;
    EXPECT_NE(std::find(access.allowed.begin(), access.allowed.end(), userSid()),
              access.allowed.end());
}

TEST_F(Counter, TheFoldersAndFilesItMakesLetInOnlyTheUserSystemAndTheAdministrators)
{
    auto counter = start();
    ASSERT_TRUE(QTest::qWaitFor([&] { return databaseReady(); }, 30000))
        << counter->readAllStandardError().data();
    const QString data = m_dir.filePath("databases");
    for (const QString &path : { data, dbFile(), dbFile() + "-wal", data + "/ticket-counter.lock" })
        expectOnlyTrusted(path);
    stop(*counter);
    EXPECT_FALSE(QString::fromUtf8(counter->readAllStandardError()).contains("other users"));
}

TEST_F(Counter, FoldersAndFilesOpenToEveryoneAreMadePrivateAndAnOpenSettingsFileIsReported)
{
    // Left by an older version, or copied in: a backup folder and a backup everyone may read, and
    // a settings file everyone may read.
    const QString backups = m_dir.filePath("profile/Documents/DatabaseBackups");
    ASSERT_TRUE(QDir().mkpath(backups));
    const QString old = backups + "/mirel_zor backup_2024-04-30_10-00-00.db";
    makeFile(old);
    const std::wstring user = QString::fromStdString(userSid()).toStdWString();
    ASSERT_TRUE(setDaclFromSddl(backups, L"D:P(A;OICI;FA;;;WD)(A;OICI;FA;;;" + user + L")"));
    ASSERT_TRUE(setDaclFromSddl(old, L"D:P(A;;FA;;;WD)"));
    ASSERT_TRUE(
        setDaclFromSddl(m_dir.filePath("counter.ini"), L"D:P(A;;FR;;;WD)(A;;FA;;;" + user + L")"));
    for (const QString &path : { backups, old, m_dir.filePath("counter.ini") })
        ASSERT_FALSE(test_system::privateToOwner(path))
            << "open to everyone: " << path.toStdString();

    auto counter = start();
    ASSERT_TRUE(QTest::qWaitFor([&] { return databaseReady(); }, 30000))
        << counter->readAllStandardError().data();
    const auto warningsLogged = [this] {
        return RawDb(dbFile())
            .scalar("SELECT count(*) FROM activity_log WHERE al_module = 'Startup' AND al_type = "
                    "'Warning' AND al_msg LIKE '%can be read by other users%'")
            .toInt();
    };
    (void)QTest::qWaitFor([&] { return warningsLogged() > 0; }, 30000); // counted below
    EXPECT_EQ(counter->state(), QProcess::Running)
        << "an open settings file does not stop start-up";
    for (const QString &path : { m_dir.filePath("databases"), backups, old })
        expectOnlyTrusted(path);
    EXPECT_TRUE(accessOf(m_dir.filePath("databases")).isProtected)
        << "what the folders above allow does not reach in";
    EXPECT_TRUE(accessOf(backups).isProtected);
    stop(*counter);

    const QString err = QString::fromUtf8(counter->readAllStandardError());
    EXPECT_TRUE(err.contains("counter.ini can be read by other users")) << err.toStdString();
    EXPECT_TRUE(err.contains("icacls")) << "the fix given is Windows' own: " << err.toStdString();
    EXPECT_EQ(warningsLogged(), 1);
    const Access settings = accessOf(m_dir.filePath("counter.ini"));
    EXPECT_NE(std::find(settings.allowed.begin(), settings.allowed.end(), kEveryone),
              settings.allowed.end())
        << "the settings are the administrator's to change";
}

TEST_F(Counter, AFolderOrFileOfAnotherOwnerOrAJunctionStopsStartupAndIsLeftAlone)
{
    struct Case
    {
        const char *what;
        // Lays out the working folder `w`; returns the path the refusal must name and its words.
        std::function<std::pair<QString, QString>(const QString &w)> arrange;
        std::function<void(const QString &w)> leftAlone;
    };
    const std::vector<Case> cases = {
        { "a data folder of another owner",
          [](const QString &w) {
              EXPECT_TRUE(QDir().mkpath(w + "/databases"));
              EXPECT_TRUE(giveToAnotherOwner(w + "/databases"));
              return std::pair { w + "/databases", QString("belongs to another user") };
          },
          [](const QString &w) {
              EXPECT_FALSE(QFileInfo::exists(w + "/databases/mirel_zor.db"));
              EXPECT_EQ(accessOf(w + "/databases").owner, "S-1-5-19");
          } },
        { "another owner's log in its own data folder",
          [](const QString &w) {
              EXPECT_TRUE(QDir().mkpath(w + "/databases"));
              makeFile(w + "/databases/mirel_zor.db-wal");
              EXPECT_TRUE(giveToAnotherOwner(w + "/databases/mirel_zor.db-wal"));
              return std::pair { w + "/databases/mirel_zor.db-wal",
                                 QString("belongs to another user") };
          },
          [](const QString &w) {
              EXPECT_EQ(QFileInfo(w + "/databases/mirel_zor.db-wal").size(), 0);
              EXPECT_FALSE(QFileInfo::exists(w + "/databases/ticket-counter.lock"));
          } },
        { "a junction in place of the data folder",
          [](const QString &w) {
              EXPECT_TRUE(QDir().mkpath(w + "/elsewhere"));
              EXPECT_TRUE(makeJunction(w + "/elsewhere", w + "/databases"));
              return std::pair { w + "/databases", QString("is a link or a junction") };
          },
          [](const QString &w) {
              EXPECT_EQ(QDir(w + "/elsewhere")
                            .entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                        QStringList());
          } },
        { "a junction in place of the backup folder",
          [](const QString &w) {
              EXPECT_TRUE(QDir().mkpath(w + "/elsewhere"));
              EXPECT_TRUE(QDir().mkpath(w + "/profile/Documents"));
              EXPECT_TRUE(makeJunction(w + "/elsewhere", w + "/profile/Documents/DatabaseBackups"));
              return std::pair { w + "/profile/Documents/DatabaseBackups",
                                 QString("is a link or a junction") };
          },
          [](const QString &w) {
              EXPECT_EQ(QDir(w + "/elsewhere")
                            .entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                        QStringList());
              EXPECT_FALSE(QFileInfo::exists(w + "/databases/mirel_zor.db"));
          } },
    };
    int run = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const QString working = m_dir.filePath(QString::number(++run));
        ASSERT_TRUE(QDir().mkpath(working));
        const auto [named, refusal] = c.arrange(working);
        const test_support::ProgramResult result = test_support::runProgram(
            COUNTER_EXECUTABLE, {}, working,
            test_support::isolatedEnvironment(working, m_dir.filePath("counter.ini")));
        const QString err = QString::fromUtf8(result.err);
        EXPECT_EQ(result.exitCode, startup::DataFolderNotWritable) << err.toStdString();
        EXPECT_TRUE(
            err.contains(" cannot be kept private: " + QDir::cleanPath(named) + " " + refusal))
            << err.toStdString();
        EXPECT_EQ(err.count('\n'), 1) << err.toStdString();
        c.leftAlone(working);
    }
}

// The counter names the PC by the identifier Windows keeps for it, which a reinstall of the
// counter does not change.
TEST(WindowsMachine, TheMachineIdentifierIsTheOneWindowsKeeps)
{
    wchar_t guid[64] = {};
    DWORD size = sizeof guid;
    ASSERT_EQ(::RegGetValueW(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Microsoft\\Cryptography",
                             L"MachineGuid", RRF_RT_REG_SZ | RRF_SUBKEY_WOW6464KEY, nullptr, guid,
                             &size),
              ERROR_SUCCESS);
    const QString windows = QString::fromWCharArray(guid);
    ASSERT_FALSE(windows.isEmpty());
    EXPECT_EQ(PlatformDeviceInfo().machineUniqueId(), windows);
}
