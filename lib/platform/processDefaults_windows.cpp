#include "platform/processDefaults.h"

namespace process_defaults {

// A new file takes its DACL from its folder; the counter's folders pass on only their user's,
// SYSTEM's and the Administrators' access (filePermissions_windows.cpp).
void makeNewFilesPrivate() { }

// Nothing beyond the platform's default: another user's process cannot open this one.
void keepMemoryPrivate() { }

} // namespace process_defaults
