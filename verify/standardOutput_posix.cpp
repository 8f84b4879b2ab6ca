#include "standardOutput.h"

namespace standard_output {

// POSIX streams do not translate line ends.
void writeBytesAsTheyAre() { }

} // namespace standard_output
