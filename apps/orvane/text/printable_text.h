// Text from outside (file names, paths, cue lines, chunk ids) made safe to show: a terminal
// must not take a byte of a name for a control sequence, and an XML or JSON reader must get
// valid UTF-8.
#ifndef ORVANE_APPS_PRINTABLE_TEXT_H
#define ORVANE_APPS_PRINTABLE_TEXT_H

#include <cstddef>
#include <string>
#include <string_view>

namespace orvane {

// The length in bytes of the character text starts with when it is valid UTF-8 that may be
// shown as it is; 0 when the first byte must be escaped instead: a control character (C0,
// DEL, C1), the noncharacters U+FFFE and U+FFFF, or a byte that does not start a valid UTF-8
// sequence (overlong forms, surrogates and code points past U+10FFFF are not valid). text
// must not be empty.
size_t PrintableLength(std::string_view text);

// text with every byte PrintableLength refuses written as \xNN (ESC as \x1b), as ls -b and
// git show such names. Everything else, backslashes included, stays as it is, so that the
// result of Printable is its own Printable. Cannot fail.
std::string Printable(std::string_view text);

// Whether every character of text is valid UTF-8 (controls and noncharacters included).
bool IsUtf8(std::string_view text);

// text with every byte that is not part of a valid UTF-8 sequence replaced by U+FFFD.
std::string ValidUtf8(std::string_view text);

}  // namespace orvane

#endif
