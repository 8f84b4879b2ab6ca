#pragma once

#include <QString>

// The counter's files are its operators' business only: the store holds the access token (which
// the key in counter.ini opens), backups are copies of it, exports list the sales. Their folders
// are kept 0700 and every file in them 0600, whatever the process's umask.
namespace file_permissions {

// Creates `dir` with its missing parents and takes every permission of the group and of others
// from it (the folder itself, not the parents, which may be shared like the Documents folder): a
// folder the counter creates is 0700. The owner's own permissions stay as they are. False when
// it cannot be created or restricted.
bool makePrivateDir(const QString &dir);

// Takes every permission of the group and of others from an existing file: 0644 becomes 0600, a
// file made read-only on purpose stays read-only. False when it cannot.
bool makePrivateFile(const QString &path);

// makePrivateDir(dir), then makePrivateFile for every file directly in it (sub-folders are left
// alone).
// False when anything could not be restricted.
bool restrictFolder(const QString &dir);

// Creates `path` empty with mode 0600 when it does not exist yet, so a file written into it
// later (SQLite's, which takes the mode of the database file for its -wal and -shm files) is
// never readable by others, not even for a moment. False when it cannot be created.
bool createPrivateFile(const QString &path);

// The settings file can be read by the group or by others (it holds the service keys).
bool readableByOthers(const QString &path);

} // namespace file_permissions
