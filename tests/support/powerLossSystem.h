#pragma once

// What the power-cut harness needs of each system (powerLossSystem_posix.cpp, _windows.cpp).

#include <optional>
#include <string>

namespace power_loss::system {

// The identity of the regular file at `path` on its disk, the same under each of its names;
// none when there is no such file.
std::optional<std::string> fileKey(const std::string &path);
// A second name `name` for the file `existing` (a hard link).
bool link(const std::string &existing, const std::string &name);
// Ends this process at once, as a power cut ends a program: no clean-up, no further call. Where
// the system has no signal for it the process ends with this status.
[[noreturn]] void endProcess();
inline constexpr int endedByCutStatus = 137;

} // namespace power_loss::system
