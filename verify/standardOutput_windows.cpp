/*
 * Flushes stdout, then makes it binary, so text already buffered keeps its translation.
 */
#include "standardOutput.h"

#include <cstdio>
#include <fcntl.h>
#include <io.h>

namespace standard_output {

void writeBytesAsTheyAre()
{
    std::fflush(stdout);
    _setmode(_fileno(stdout), _O_BINARY);
}

} // namespace standard_output
