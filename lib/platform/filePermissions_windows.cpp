/*
 * Takes other accounts' access away from files and folders by replacing their DACL, and answers
 * whether others may read or write a file. Existing objects are opened as a Handle, and restrict()
 * checks them through it, replaces the DACL where needed and reads it back; new ones get their
 * DACL from PrivateDescriptor in the call that creates them. The two queries go by name through
 * Security and change nothing. All of them compare SIDs with the set that principals() reads once
 * per process.
 */
#include "platform/filePermissions.h"

#include <QDir>
#include <QFileInfo>
#include <aclapi.h>
#include <string>
#include <vector>
#include <windows.h>

// On Windows a file is private when its DACL lets in nobody but the running user, SYSTEM and the
// Administrators, and it is protected from what its folder would pass on. Folders the counter
// makes private pass that DACL on to everything made inside them, so a file the counter writes
// there is private from its first byte.
namespace file_permissions {

namespace {

    const char *const kLink = "is a link or a junction";
    const char *const kOtherOwner = "belongs to another user";
    const char *const kStaysOpen = "stays open to other users (its permissions cannot be changed)";
    const char *const kUnreadable = "cannot be read";

    using Sid = std::vector<BYTE>;

    std::wstring native(const QString &path)
    {
        // cleanPath drops a trailing slash, so "C:/data/" becomes "C:\data", to which the folder
        // search can append its pattern.
        return QDir::toNativeSeparators(QDir::cleanPath(path)).toStdWString();
    }

    // The SIDs passed in point into a buffer that fromToken frees on return, hence the copy.
    // GetLengthSid reads the SID's own header, so `sid` must be valid and not null.
    Sid copySid(PSID sid)
    {
        Sid copy(::GetLengthSid(sid));
        ::CopySid(DWORD(copy.size()), copy.data(), sid);
        return copy;
    }

    // Empty when the token cannot be opened or read. Works for TokenUser and TokenOwner alone: any
    // other class would be read as a TOKEN_OWNER.
    Sid fromToken(TOKEN_INFORMATION_CLASS what)
    {
        HANDLE token = nullptr;
        if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &token))
            return {};
        // The call without a buffer is expected to fail; it is made for the size it reports. If
        // that stays 0, the second call is skipped and the SID stays empty.
        DWORD size = 0;
        ::GetTokenInformation(token, what, nullptr, 0, &size);
        std::vector<BYTE> buffer(size);
        Sid sid;
        if (size && ::GetTokenInformation(token, what, buffer.data(), size, &size))
            sid = copySid(what == TokenUser
                              ? reinterpret_cast<TOKEN_USER *>(buffer.data())->User.Sid
                              : reinterpret_cast<TOKEN_OWNER *>(buffer.data())->Owner);
        ::CloseHandle(token);
        return sid;
    }

    Sid wellKnown(WELL_KNOWN_SID_TYPE type)
    {
        // CreateWellKnownSid takes the room available in `size` and returns the length used. The
        // vector is cut to that length, 12 bytes for SYSTEM, because PrivateDescriptor adds up
        // these sizes for its ACL.
        DWORD size = SECURITY_MAX_SID_SIZE;
        Sid sid(size);
        if (!::CreateWellKnownSid(type, nullptr, sid.data(), &size))
            return {};
        sid.resize(size);
        return sid;
    }

    struct Principals
    {
        Sid user = fromToken(TokenUser);
        // What the user's new files are owned by: the user, or the Administrators for an
        // elevated administrator.
        Sid defaultOwner = fromToken(TokenOwner);
        Sid system = wellKnown(WinLocalSystemSid);
        Sid administrators = wellKnown(WinBuiltinAdministratorsSid);
    };

    // Filled at the first call and kept until the process ends. A SID that could not be read then
    // stays empty for good, and every later PrivateDescriptor that needs it is not ok.
    const Principals &principals()
    {
        static const Principals p;
        return p;
    }

    // EqualSid needs two valid SIDs, so a null or an empty one is caught first and counts as no
    // match.
    bool same(PSID sid, const Sid &other)
    {
        return sid && !other.empty() && ::EqualSid(sid, PSID(other.data()));
    }

    // Whose access does not make a file open to others. This is wider than ownOwner(): SYSTEM may
    // have access to the user's files, but a file it owns is not thereby the user's.
    bool trusted(PSID sid)
    {
        const Principals &p = principals();
        return same(sid, p.user) || same(sid, p.system) || same(sid, p.administrators);
    }

    bool ownOwner(PSID owner)
    {
        const Principals &p = principals();
        return same(owner, p.user) || same(owner, p.defaultOwner);
    }

    // Full control for the user, SYSTEM and the Administrators; inherited by what is made inside
    // a folder.
    class PrivateDescriptor
    {
    public:
        // Builds the ACL, then the descriptor pointing to it, then the attributes pointing to the
        // descriptor. Each step runs only if those before it succeeded, so callers must test ok()
        // before using acl() or attributes(). The pointers lead into this object, which therefore
        // has to outlive the call they are passed to and stay where it is.
        explicit PrivateDescriptor(bool folder)
        {
            const Principals &p = principals();
            const Sid *sids[] = { &p.user, &p.system, &p.administrators };
            // An ACE holds its SID in place of its last DWORD, so each takes 8 bytes plus the SID.
            // With a 28-byte user SID, 12 bytes for SYSTEM and 16 for the Administrators, that is
            // 8 + 36 + 20 + 24 = 88 bytes with the ACL header. If the process runs as SYSTEM, its
            // SID is entered twice and counted twice.
            DWORD size = sizeof(ACL);
            for (const Sid *sid : sids)
                size += DWORD(sizeof(ACCESS_ALLOWED_ACE) - sizeof(DWORD) + sid->size());
            m_acl.resize(size);
            m_ok = !p.user.empty() && ::InitializeAcl(acl(), size, ACL_REVISION);
            const DWORD inherit = folder ? OBJECT_INHERIT_ACE | CONTAINER_INHERIT_ACE : 0;
            for (const Sid *sid : sids)
                m_ok = m_ok && !sid->empty()
                    && ::AddAccessAllowedAceEx(acl(), ACL_REVISION, inherit, FILE_ALL_ACCESS,
                                               PSID(sid->data()));
            // Without SE_DACL_PROTECTED a new file or folder would also take the inheritable
            // entries of its parent folder, which may let others in.
            m_ok = m_ok
                && ::InitializeSecurityDescriptor(&m_descriptor, SECURITY_DESCRIPTOR_REVISION)
                && ::SetSecurityDescriptorDacl(&m_descriptor, TRUE, acl(), FALSE)
                && ::SetSecurityDescriptorControl(&m_descriptor, SE_DACL_PROTECTED,
                                                  SE_DACL_PROTECTED);
            m_attributes.nLength = sizeof m_attributes;
            m_attributes.lpSecurityDescriptor = &m_descriptor;
            m_attributes.bInheritHandle = FALSE;
        }
        bool ok() const { return m_ok; }
        PACL acl() { return reinterpret_cast<PACL>(m_acl.data()); }
        SECURITY_ATTRIBUTES *attributes() { return &m_attributes; }

    private:
        std::vector<BYTE> m_acl;
        SECURITY_DESCRIPTOR m_descriptor = {};
        SECURITY_ATTRIBUTES m_attributes = {};
        bool m_ok = false;
    };

    // A file's or folder's owner and DACL as read from its handle or its name.
    class Security
    {
    public:
        explicit Security(HANDLE handle)
        {
            m_ok = ::GetSecurityInfo(handle, SE_FILE_OBJECT,
                                     OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION,
                                     &m_owner, nullptr, &m_dacl, nullptr, &m_descriptor)
                == ERROR_SUCCESS;
        }
        explicit Security(const std::wstring &path)
        {
            m_ok = ::GetNamedSecurityInfoW(path.c_str(), SE_FILE_OBJECT,
                                           OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION,
                                           &m_owner, nullptr, &m_dacl, nullptr, &m_descriptor)
                == ERROR_SUCCESS;
        }
        // m_owner and m_dacl point into m_descriptor, so this one LocalFree releases all three,
        // and owner() must not be used after the object is gone. Copying is ruled out because two
        // objects would free the same block.
        ~Security()
        {
            if (m_descriptor)
                ::LocalFree(m_descriptor);
        }
        Security(const Security &) = delete;
        Security &operator=(const Security &) = delete;

        bool ok() const { return m_ok; }
        PSID owner() const { return m_owner; }

        // Some access in `mask` granted to anyone but the user, SYSTEM and the Administrators.
        bool grantsOthers(ACCESS_MASK mask) const
        {
            if (!m_dacl)
                return true; // no DACL at all: everyone may do everything
            // A DACL without entries passes this loop and grants nobody anything, unlike the
            // missing DACL above.
            for (DWORD i = 0; i < m_dacl->AceCount; ++i) {
                void *entry = nullptr;
                // An entry that cannot be read counts as open to others, so restrict() replaces
                // the DACL rather than accept it.
                if (!::GetAce(m_dacl, i, &entry))
                    return true;
                const auto *header = static_cast<ACE_HEADER *>(entry);
                // A deny entry gives no access and is skipped. It is not set off against an allow
                // entry either: an account that is both denied and allowed still counts as let in.
                if (header->AceType != ACCESS_ALLOWED_ACE_TYPE)
                    continue;
                const auto *ace = static_cast<ACCESS_ALLOWED_ACE *>(entry);
                if ((ace->Mask & mask) && !trusted(PSID(const_cast<DWORD *>(&ace->SidStart))))
                    return true;
            }
            return false;
        }

    private:
        PSID m_owner = nullptr;
        PACL m_dacl = nullptr;
        PSECURITY_DESCRIPTOR m_descriptor = nullptr;
        bool m_ok = false;
    };

    constexpr ACCESS_MASK kAnyAccess = ~ACCESS_MASK(0);
    // An ACE may hold generic rights that were never mapped to file rights, so both forms are
    // tested.
    constexpr ACCESS_MASK kReadAccess = FILE_READ_DATA | GENERIC_READ | GENERIC_ALL;
    // WRITE_DAC and WRITE_OWNER count as writing, since whoever has them can give themselves the
    // rest.
    constexpr ACCESS_MASK kWriteAccess = FILE_WRITE_DATA | FILE_APPEND_DATA | WRITE_DAC
        | WRITE_OWNER | DELETE | GENERIC_WRITE | GENERIC_ALL;

    class Handle
    {
    public:
        // The file or folder itself, never what a link or junction in its place points to.
        explicit Handle(const std::wstring &path, DWORD access, DWORD share)
            : m_handle(::CreateFileW(path.c_str(), access, share, nullptr, OPEN_EXISTING,
                                     FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT,
                                     nullptr))
        {
        }
        ~Handle()
        {
            if (ok())
                ::CloseHandle(m_handle);
        }
        Handle(const Handle &) = delete;
        Handle &operator=(const Handle &) = delete;
        bool ok() const { return m_handle != INVALID_HANDLE_VALUE; }
        HANDLE get() const { return m_handle; }
        DWORD attributes() const
        {
            // The failure value has every bit set, so callers must compare with it before testing
            // single attributes; otherwise a failed query would look like a link.
            BY_HANDLE_FILE_INFORMATION info = {};
            return ::GetFileInformationByHandle(m_handle, &info) ? info.dwFileAttributes
                                                                 : INVALID_FILE_ATTRIBUTES;
        }

    private:
        HANDLE m_handle;
    };

    constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

    // `handle` needs WRITE_DAC. The owner stays as it is: the flags name the DACL alone, and the
    // null owner and group are ignored.
    bool setPrivate(HANDLE handle, bool folder)
    {
        PrivateDescriptor descriptor(folder);
        return descriptor.ok()
            && ::SetSecurityInfo(handle, SE_FILE_OBJECT,
                                 DACL_SECURITY_INFORMATION | PROTECTED_DACL_SECURITY_INFORMATION,
                                 nullptr, nullptr, descriptor.acl(), nullptr)
            == ERROR_SUCCESS;
    }

    // What is wrong with an opened file or folder of the user's, if anything, once anyone else's
    // access has been taken away.
    const char *restrict(const Handle &handle)
    {
        const DWORD attributes = handle.attributes();
        if (attributes == INVALID_FILE_ATTRIBUTES)
            return kUnreadable;
        if (attributes & FILE_ATTRIBUTE_REPARSE_POINT)
            return kLink;
        const Security before(handle.get());
        if (!before.ok())
            return kUnreadable;
        // The owner is checked before anything is changed, so another user's file keeps its DACL.
        // Its owner could change the DACL back at any time.
        if (!ownOwner(before.owner()))
            return kOtherOwner;
        // A DACL that lets in nobody else is left untouched, even if it gives the user less than
        // full control.
        if (!before.grantsOthers(kAnyAccess))
            return nullptr;
        if (!setPrivate(handle.get(), attributes & FILE_ATTRIBUTE_DIRECTORY))
            return kStaysOpen;
        // Success of the call is not taken as proof: the DACL is read again, and one that still
        // lets others in is reported.
        const Security after(handle.get());
        return after.ok() && !after.grantsOthers(kAnyAccess) ? nullptr : kStaysOpen;
    }

    bool missing(DWORD error)
    {
        return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
    }

} // namespace

std::optional<Refusal> makeOwnPrivateFolder(const QString &dir, bool withEntries)
{
    const QString path = QDir::cleanPath(dir);
    const auto refuse = [&path](const char *reason) {
        return Refusal { path, QString::fromLatin1(reason) };
    };
    const std::wstring name = native(path);
    if (::GetFileAttributesW(name.c_str()) == INVALID_FILE_ATTRIBUTES) {
        // The error code has to be read before any other call can replace it. Anything but a
        // missing path, such as denied access, is refused rather than answered by creating a
        // folder.
        if (!missing(::GetLastError()))
            return refuse(kUnreadable);
        // Only the last folder gets the private DACL; mkpath makes the missing parents with what
        // they inherit. If someone else creates the folder in between, ERROR_ALREADY_EXISTS lets
        // it through to the same checks as a folder found at the start.
        PrivateDescriptor descriptor(/*folder=*/true);
        if (!descriptor.ok() || !QDir().mkpath(QFileInfo(path).absolutePath())
            || (!::CreateDirectoryW(name.c_str(), descriptor.attributes())
                && ::GetLastError() != ERROR_ALREADY_EXISTS))
            return refuse("cannot be created");
    }

    // Not shared for deletion: the folder looked at stays the one in place until the end.
    const Handle folder(name, READ_CONTROL | WRITE_DAC | FILE_LIST_DIRECTORY,
                        FILE_SHARE_READ | FILE_SHARE_WRITE);
    if (!folder.ok())
        return refuse(kUnreadable);
    const DWORD attributes = folder.attributes();
    // Attributes that could not be read pass both tests here and are refused by restrict() as
    // unreadable.
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT))
        return refuse(kLink);
    if (attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY))
        return refuse("is not a folder");
    // The folder is closed to others before its entries are listed, so they cannot open it anew to
    // add files during the search.
    if (const char *reason = restrict(folder))
        return refuse(reason);
    if (!withEntries)
        return std::nullopt;

    WIN32_FIND_DATAW found = {};
    const HANDLE search = ::FindFirstFileW((name + L"\\*").c_str(), &found);
    // A search that finds nothing at all means there is no entry to check, which is a success.
    if (search == INVALID_HANDLE_VALUE)
        return ::GetLastError() == ERROR_FILE_NOT_FOUND ? std::nullopt
                                                        : std::optional(refuse(kUnreadable));
    std::optional<Refusal> refusal;
    // Stops at the first entry refused; those before it have already been restricted and stay so.
    // Sub-folders are restricted themselves but not entered. The `continue` for "." and ".." still
    // goes through the loop's condition and so moves on to the next entry.
    do {
        const QString entry = QString::fromWCharArray(found.cFileName);
        if (entry == QLatin1String(".") || entry == QLatin1String(".."))
            continue;
        const QString entryPath = QDir(path).filePath(entry);
        const char *reason = nullptr;
        if (found.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) {
            reason = kLink;
        } else {
            // Sharing everything lets the open succeed beside a program that is reading or writing
            // the file. restrict() looks at the attributes again, in case a link has taken the
            // entry's place since it was listed.
            const Handle handle(native(entryPath), READ_CONTROL | WRITE_DAC, kShareAll);
            if (handle.ok())
                reason = restrict(handle);
            else if (!missing(::GetLastError())) // gone meanwhile: nothing left to check
                reason = kUnreadable;
        }
        if (reason)
            refusal = Refusal { entryPath, QString::fromLatin1(reason) };
    } while (!refusal && ::FindNextFileW(search, &found));
    ::FindClose(search);
    return refusal;
}

bool makePrivateFile(const QString &path)
{
    // The handle asks for the right to read and change the DACL, not for the contents, so a file
    // with the read-only attribute opens too. A missing file gives false.
    const Handle file(native(path), READ_CONTROL | WRITE_DAC, kShareAll);
    if (!file.ok())
        return false;
    const DWORD attributes = file.attributes();
    if (attributes == INVALID_FILE_ATTRIBUTES
        || (attributes & (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY)))
        return false;
    // The read-only attribute is not a permission: a file made read-only on purpose stays so.
    return restrict(file) == nullptr;
}

bool createPrivateFile(const QString &path)
{
    // The DACL goes in with the creating call, so there is no moment at which the file exists with
    // its folder's permissions.
    PrivateDescriptor descriptor(/*folder=*/false);
    if (!descriptor.ok())
        return false;
    // CREATE_NEW never follows a link: one in the way counts as an existing file (refused below).
    const HANDLE file
        = ::CreateFileW(native(path).c_str(), GENERIC_WRITE, kShareAll, descriptor.attributes(),
                        CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file != INVALID_HANDLE_VALUE) {
        ::CloseHandle(file);
        return true;
    }
    // Any other error, such as a missing folder, gives false without touching anything.
    return (::GetLastError() == ERROR_FILE_EXISTS || ::GetLastError() == ERROR_ALREADY_EXISTS)
        && makePrivateFile(path);
}

// False also when the security information cannot be read, a missing file included, so false alone
// does not prove that the file is private.
bool readableByOthers(const QString &path)
{
    const Security security(native(path));
    return security.ok() && security.grantsOthers(kReadAccess);
}

bool writableByOthers(const QString &path)
{
    const Security security(native(path));
    if (!security.ok())
        return false;
    // The owner counts apart from the DACL, because an owner can rewrite it without being granted
    // anything. A file owned by the Administrators with write access for the user alone gives
    // false; the same file with write access for the Users group gives true.
    return security.grantsOthers(kWriteAccess)
        || !(ownOwner(security.owner()) || trusted(security.owner()));
}

// Both values go into one arg() call, so a "%2" inside the path is not replaced in turn.
// %USERNAME% has no digit after its percent sign, so arg() leaves it for the command prompt to
// expand.
QString ownerOnlyCommand(const QString &path, bool othersRead)
{
    // *S-1-5-32-545 is the Users group, whatever the system's language calls it.
    return QStringLiteral("icacls \"%1\" /inheritance:r /grant:r \"%USERNAME%\":F *S-1-5-18:F "
                          "*S-1-5-32-544:F%2")
        .arg(QDir::toNativeSeparators(path),
             othersRead ? QStringLiteral(" *S-1-5-32-545:R") : QString());
}

} // namespace file_permissions
