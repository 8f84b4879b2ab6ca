#pragma once

// What the counter's process sets for itself before it makes any file.
namespace process_defaults {

// Whatever the counter creates (store, backups, exports, printed PDFs) is its operator's only:
// on POSIX systems through the file mode mask; on Windows every such file is made in a folder the
// counter keeps private, whose protected DACL it inherits.
void makeNewFilesPrivate();

// The counter's memory holds the service's keys and the operator's token in clear: on Linux the
// process is made non-dumpable, so a crash leaves no core file with them and no other process of
// the same user can read its memory (ptrace, /proc/PID/mem). On Windows a process of another user
// cannot read it anyway, and crash dumps are the machine's own setting.
void keepMemoryPrivate();

} // namespace process_defaults
