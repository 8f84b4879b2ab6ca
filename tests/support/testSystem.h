#pragma once

#include <QProcess>
#include <QString>
#include <cstdint>

// What the tests do differently on POSIX systems and on Windows (testSystem_posix.cpp,
// testSystem_windows.cpp), so the tests themselves do not ask which system they run on.
namespace test_system {

// Ends this process at once, as kill -9 would: no handler, no flush, no clean-up. Its parent sees
// a crash (QProcess::CrashExit).
[[noreturn]] void killThisProcess();

// Before the application starts: the fonts of the system for the offscreen platform, which on
// Windows reads font files from a folder rather than asking the system (nothing to do elsewhere).
void prepareOffscreenFonts();
// Once the application is made: text laid out as on the system's own platform. On Windows the
// offscreen platform's FreeType hints glyph advances to whole pixels, which at the 72 dpi of the
// PDF exports spreads words apart for a reader of the file (Windows' own platform does not).
void tuneOffscreenFonts();

// Nobody but the owner may open `path`: a file grants no permission beyond its owner's reading and
// writing, a folder no reading to the group or others; on Windows the access list lets in only the
// user, SYSTEM and the Administrators.
bool privateToOwner(const QString &path);

// Leaves `path` to its owner alone (0600; on Windows a protected access list of the user's).
bool makePrivateToOwner(const QString &path);

// Files with Unix owners and modes (not Windows), which these change: another user's file
// (uid 65534; needs the superuser), a file's mode, a symbolic link. False where the system or
// this process cannot.
bool giveToAnotherUser(const QString &path);
bool setUnixMode(const QString &path, int mode);
bool makeSymbolicLink(const QString &target, const QString &link);

// Asks a running program to stop as a service manager would (SIGTERM); false where the system
// has no such request for a console program (Windows).
bool askToStop(QProcess &process);

// The superuser, who writes to files that are read-only for everyone else (on Windows: Wine run
// by root, whose files' read-only attribute is only their Unix mode).
bool writesReadOnlyFiles();

// The line end of a console program's text: "\r\n" on Windows, where standard output and error
// are in text mode, "\n" elsewhere.
const char *textLineEnd();

// Files of this process may not grow past a size while it lives: writes beyond fail as on a full
// disk (EFBIG instead of ENOSPC), without the signal that would end the process. Only where the
// system can limit a process so (not on Windows): ok() says whether it did.
class FileSizeLimit
{
public:
    explicit FileSizeLimit(std::uint64_t bytes);
    ~FileSizeLimit();
    FileSizeLimit(const FileSizeLimit &) = delete;
    FileSizeLimit &operator=(const FileSizeLimit &) = delete;
    bool ok() const { return m_ok; }

private:
    std::uint64_t m_oldSoft = 0;
    std::uint64_t m_oldHard = 0;
    void (*m_oldHandler)(int) = nullptr;
    bool m_ok = false;
};

} // namespace test_system
