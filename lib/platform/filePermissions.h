#pragma once

#include <QString>
#include <optional>

// The counter's files are its operators' business only: the store holds the access token (which
// the key in counter.ini opens), backups are copies of it, exports list the sales. Their folders
// are kept 0700 and every file in them 0600, whatever the process's umask; on Windows each has a
// protected DACL that lets in only the running user, SYSTEM and the Administrators, and "the group
// or others" below stands for anyone else. A folder or file of another user, or a symbolic link
// (on Windows any reparse point: a link or a junction) in its place, is never used: the
// permissions taken away would be the link target's, and the other user could read whatever is
// written there.
namespace file_permissions {

// Why a folder or a file cannot be the counter's own: `path` and what is wrong with it
// ("belongs to another user", "is a symbolic link", ...), to be read one after the other.
struct Refusal
{
    QString path;
    QString reason;
};

// Creates `dir` when it is missing (its missing parents as the umask makes them, since they may be
// shared like the Documents folder; the folder itself 0700) and takes every permission of the
// group and of others from it. The owner's own permissions stay as they are. Refused when `dir` is
// a symbolic link or not a folder, belongs to another user, or keeps a permission of the group or
// others. With `withEntries`, every entry directly in it must pass too (a symbolic link, another
// user's file or a file that stays open to others is refused); their group and other permissions
// are taken away on the way.
std::optional<Refusal> makeOwnPrivateFolder(const QString &dir, bool withEntries = false);

// makeOwnPrivateFolder(dir) without its reason: false when it is refused.
bool makePrivateDir(const QString &dir);

// Takes every permission of the group and of others from an existing file of the running user:
// 0644 becomes 0600, a file made read-only on purpose stays read-only. False when it cannot, and
// for a symbolic link (never followed) or another user's file, which are left as they are.
bool makePrivateFile(const QString &path);

// makePrivateDir(dir), then makePrivateFile for every file directly in it (sub-folders and
// symbolic links are left alone). False when anything could not be restricted.
bool restrictFolder(const QString &dir);

// Creates `path` empty with mode 0600 when it does not exist yet, so a file written into it
// later (SQLite's, which takes the mode of the database file for its -wal and -shm files) is
// never readable by others, not even for a moment. An existing file is made private as
// makePrivateFile does. False when it cannot be created or made private, and for a symbolic link.
bool createPrivateFile(const QString &path);

// The settings file can be read by the group or by others (it holds the service keys).
bool readableByOthers(const QString &path);

// The file can be changed by someone other than the running user and the administrator: the group
// or others may write it, or it belongs to another user who is not root.
bool writableByOthers(const QString &path);

// The command an administrator runs to leave `path` to its owner alone, all others reading it too
// when `othersRead`: "chmod 600" or "chmod 644", on Windows the icacls command.
QString ownerOnlyCommand(const QString &path, bool othersRead);

} // namespace file_permissions
