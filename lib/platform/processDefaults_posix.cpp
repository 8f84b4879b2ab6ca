#include "platform/processDefaults.h"

#include <sys/stat.h>

namespace process_defaults {

void makeNewFilesPrivate()
{
    ::umask(0077);
}

} // namespace process_defaults
