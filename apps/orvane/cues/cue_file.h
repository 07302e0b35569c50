// Cue files: a soundscape scripted one request a line, parsed into time-ordered cues.
//
//   TIME PATH [pair=0|1] [priority=N] [alias=NAME] [loop=N] [from=file|memory|handle]
//             [offset=N] [length=N]
//   TIME stop ALIAS
//   TIME stopall
//   TIME active 0|1
//
// TIME is decimal seconds, rounded to the nearest millisecond. '#' outside double quotes
// starts a comment; a token may hold double-quoted parts (a path with spaces), in which \"
// stands for a double quote and \\ for a backslash. A UTF-8 byte-order mark before the first
// line is skipped. A relative PATH is taken from the cue file's folder. Parsing touches no
// file. The cues are held in a CueTable (cue_table.h).
#ifndef ORVANE_APPS_CUE_FILE_H
#define ORVANE_APPS_CUE_FILE_H

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cues/cue_table.h"

namespace orvane {

// The longest alias the name service registers; a longer one would name no sound.
constexpr size_t kAliasMaxBytes = 2048;
// Times and byte counts travel in 32-bit signed fields.
constexpr uint64_t kCueValueMax = 0x7FFFFFFF;

struct CueError {
    int line = 0;
    std::string reason;
};

struct CueList {
    CueTable cues;  // in file order
    std::vector<CueError> errors;
};

// Parses a cue file's text; folder is the cue file's folder (may be empty). Every line that
// does not parse gives one error and no cue. Cannot fail otherwise.
CueList ParseCues(std::string_view text, const std::string& folder);
// The same, appending to list: its cues after those it holds, its errors after its errors.
void ParseCues(std::string_view text, const std::string& folder, CueList& list);

// The most a cue file read from a stream may hold: far more than any soundscape needs.
constexpr size_t kCueStreamMaxBytes = size_t{16} << 20;

// Reads a cue file's text from in (standard input for `--cues -`) up to its end; nullopt with
// error set when the read fails or the text is longer than kCueStreamMaxBytes.
std::optional<std::string> ReadCueStream(std::FILE* in, std::string& error);

// Parses one TIME token into milliseconds; nullopt when it is not decimal seconds or too big.
std::optional<uint32_t> ParseCueTime(std::string_view token);

}  // namespace orvane

#endif
