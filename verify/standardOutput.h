#pragma once

// Standard output for a file's bytes rather than for lines of text.
namespace standard_output {

// What is written next reaches standard output byte for byte: on Windows, whose C library writes
// each "\n" of a text stream as "\r\n", the report's CSV would otherwise end its rows "\r\r\n";
// elsewhere nothing changes.
void writeBytesAsTheyAre();

} // namespace standard_output
