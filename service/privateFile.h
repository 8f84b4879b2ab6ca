#pragma once

// The service's files hold secrets (its TLS key, password digests, the uploaded sales): each is
// made readable by its owner only from its first byte, never created open and narrowed after.

#include <string>
#include <sys/types.h>

namespace private_file {

// Writes `content` under a fresh temporary name beside `path` (created 0600, O_EXCL), flushes it
// to disk, gives it `mode` and renames it over `path`: a reader sees the old file or the whole
// new one, and no one else ever sees a secret in between. Throws std::runtime_error.
void replace(const std::string &path, const std::string &content, mode_t mode = 0600);

// Creates `path` empty and 0600 if it does not exist yet (so a program that opens it afterwards,
// SQLite for instance, finds it private); an existing file loses its group and other permissions.
void ensure(const std::string &path);

// Takes the group's and others' permissions away from an existing file; a missing one is left
// missing.
void narrow(const std::string &path);

} // namespace private_file
