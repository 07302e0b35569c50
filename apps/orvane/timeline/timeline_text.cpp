// The timeline picture's text.
#include "timeline/timeline_text.h"

#include <sstream>

#include "text/printable_text.h"
#include "text/svg_text.h"
#include "timeline/timeline_layout.h"

namespace orvane::timeline {
namespace {

// Prepares strings for the picture: outside names are made printable before they are escaped or
// measured, and times and lists of time spans become short readable text.
constexpr size_t kSpansNamed = 4;  // more are told as a count

}  // namespace

std::string Escape(std::string_view text) {
    return EscapeXml(Printable(text));
}

std::string Fit(const std::string& raw, double width, double fontSize) {
    return FitText(Printable(raw), width, fontSize);
}

std::string Seconds(uint32_t ms) {
    std::ostringstream out;
    out.precision(3);
    out << std::fixed << ms / kMsPerSecond;
    return out.str();
}

// More than four spans give only the outer limits, so the gaps are not told: five spans from 100
// to 900 ms read "0.100-0.900 s in 5 spans". An empty list gives an empty text.
std::string Spans(const std::vector<Span>& spans) {
    if (spans.size() > kSpansNamed) {
        return Seconds(spans.front().from) + "-" + Seconds(spans.back().to) + " s in " +
               std::to_string(spans.size()) + " spans";
    }
    std::string text;
    for (size_t i = 0; i < spans.size(); ++i) {
        text += (i == 0                  ? ""
                 : i + 1 == spans.size() ? " and "
                                         : ", ") +
                Seconds(spans[i].from) + "-" + Seconds(spans[i].to) + " s";
    }
    return text;
}

}  // namespace orvane::timeline
