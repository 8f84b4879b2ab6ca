/*
 * Limits new files to their owner and, on Linux, marks the process non-dumpable.
 */
#include "platform/processDefaults.h"

#include <sys/stat.h>
#if defined(__linux__)
#include <sys/prctl.h>
#endif

namespace process_defaults {

// The mask applies process-wide: a file requested as 0666 is created as 0600.
void makeNewFilesPrivate()
{
    ::umask(0077);
}

void keepMemoryPrivate()
{
#if defined(__linux__)
    ::prctl(PR_SET_DUMPABLE, 0, 0, 0, 0);
#endif
}

} // namespace process_defaults
