// The timeline picture's text: names from outside escaped for its XML and cut to fit their room
// (the estimate of text/svg_text.h), and times in seconds.
#ifndef ORVANE_APPS_TIMELINE_TEXT_H
#define ORVANE_APPS_TIMELINE_TEXT_H

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "text/svg_text.h"
#include "timeline/timeline_record.h"

namespace orvane::timeline {

// Text for the picture's XML: names from outside shown as on the terminal (printable_text.h),
// which leaves only characters XML allows, and the markup characters as entities.
std::string Escape(std::string_view text);

// The longest start of text, as Escape shows it, that fits width, with "..." when cut; empty
// when not even one character does.
std::string Fit(const std::string& raw, double width, double fontSize);

// ms as seconds with three decimals, "2.500".
std::string Seconds(uint32_t ms);

// Spans as "0.100-0.200 s and 0.300-0.400 s", or from the first to the last and a count when
// there are many.
std::string Spans(const std::vector<Span>& spans);

}  // namespace orvane::timeline

#endif
