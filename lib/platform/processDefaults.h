#pragma once

// What the counter's process sets for itself before it makes any file.
namespace process_defaults {

// Whatever the counter creates (store, backups, exports, printed PDFs) is its operator's only:
// on POSIX systems through the file mode mask; on Windows every such file is made in a folder the
// counter keeps private, whose protected DACL it inherits.
void makeNewFilesPrivate();

} // namespace process_defaults
