#pragma once

#include <string>

// Files of the gate that are its own: its journal holds every admission it made and is believed
// when the server cannot be asked, so no one else may write it, or put a file of theirs in its
// place. privateFile_posix.cpp checks owners and modes; privateFile_windows.cpp, where the
// profile's folders are the user's own, refuses links.
namespace private_file {

// Creates `folder` and the folders above it that are missing, for the owner only; `folder`
// itself, when it is there already and the user's own, is closed to others too. Empty, or why
// not.
std::string makeFolder(const std::string &folder);

// Empty when `path` (UTF-8) may be used: a plain file of this user that no one else may read or
// write, or missing, and then it is created so. Else why not, one line.
std::string claim(const std::string &path);

// Empty when `path` is missing or would pass claim(); for files beside it (SQLite's -wal, -shm).
std::string checkIfThere(const std::string &path);

} // namespace private_file
