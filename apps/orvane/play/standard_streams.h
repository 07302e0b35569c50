// Sounds through the standard streams, as sox takes "-": a render sent to standard output,
// and one sound read from standard input.
#ifndef ORVANE_APPS_STANDARD_STREAMS_H
#define ORVANE_APPS_STANDARD_STREAMS_H

#include <string>

namespace orvane {

// What names standard input or output where a file is expected.
constexpr const char* kStandardStream = "-";

// Whether standard output can take a WAVE stream: not a terminal, which would show the bytes.
// False with error set.
bool StandardOutputTakesSound(std::string& error);

// Writes the whole file at path to standard output. False with error set (the system's
// reason) when a write fails, the reader having gone away included.
bool CopyToStandardOutput(const std::string& path, std::string& error);

// Reads standard input to its end into a file of its own (in the folder for temporary files,
// with no name, so that nothing is left behind), once. Its path for opening it again,
// "/proc/self/fd/N", or "" with error set: standard input is a terminal, cannot be read, or
// the file cannot be written.
std::string ReadStandardInputIntoFile(std::string& error);

// The path of the file ReadStandardInputIntoFile made; "" before.
const std::string& StandardInputFile();

}  // namespace orvane

#endif
