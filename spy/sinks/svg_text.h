// Text for an SVG picture from bytes the host chose: what XML cannot carry shown as \xNN, the
// rest escaped, and a width estimate to cut a label to its room.
#ifndef ORVANE_SPY_SINKS_SVG_TEXT_H
#define ORVANE_SPY_SINKS_SVG_TEXT_H

#include <string>
#include <string_view>

namespace orvane::spy {

// bytes as valid UTF-8 without control characters: each byte of an invalid or overlong
// sequence, of a control character (C0, DEL, C1) and of U+FFFE/U+FFFF becomes the four
// characters \xNN; a backslash becomes \\ so that the form reads back unambiguously.
std::string PrintableText(std::string_view bytes);

// text (already printable) with &, <, >, " and ' as entities, for element text and
// attribute values alike. Newlines are kept.
std::string EscapeXml(std::string_view text);

// Pixels text takes at fontSize in a common sans-serif font, estimated on the generous side.
double TextWidth(std::string_view text, double fontSize);

// The longest start of text (whole characters) that fits width, with "..." when cut; empty
// when not even one character does.
std::string FitText(std::string_view text, double width, double fontSize);

}  // namespace orvane::spy

#endif
