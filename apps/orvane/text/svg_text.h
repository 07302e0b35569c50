// Text for an SVG picture (the timeline, the spy's sequence): XML's own characters escaped, and
// a width estimate to cut a label to its room. Names from outside are made printable first
// (printable_text.h), which leaves nothing XML refuses.
#ifndef ORVANE_APPS_TEXT_SVG_TEXT_H
#define ORVANE_APPS_TEXT_SVG_TEXT_H

#include <string>
#include <string_view>

namespace orvane {

// text (already printable) with &, <, >, " and ' as entities, for element text and
// attribute values alike. Newlines are kept. Cannot fail.
std::string EscapeXml(std::string_view text);

// Pixels printable text takes at fontSize in a common sans-serif font, estimated on the
// generous side.
double TextWidth(std::string_view text, double fontSize);

// The longest start of printable text (whole characters) that fits width, with "..." when
// cut; empty when not even one character does.
std::string FitText(std::string_view text, double width, double fontSize);

}  // namespace orvane

#endif
