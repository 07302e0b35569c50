// The timeline picture's text.
#include "timeline/timeline_text.h"

#include <cstring>
#include <sstream>

#include "text/printable_text.h"
#include "timeline/timeline_layout.h"

namespace orvane::timeline {
namespace {

// A character's advance in em, rounded up from the wider common sans-serif fonts.
double CharEm(unsigned char c) {
    if (c >= 0x80) {
        return 1.0;  // a byte of a multi-byte character: counted as if each were one
    }
    if (std::strchr("iljI.,:;|!'", c) != nullptr) {
        return 0.32;
    }
    if (std::strchr("frt ()-[]/", c) != nullptr) {
        return 0.45;
    }
    if (std::strchr("mwMW@%", c) != nullptr) {
        return 1.02;
    }
    if ((c >= 'A' && c <= 'Z') || c == '#' || c == '&' || c == '_') {
        return 0.86;
    }
    return 0.66;
}

constexpr size_t kSpansNamed = 4;  // more are told as a count

}  // namespace

std::string Escape(std::string_view text) {
    std::string out;
    for (char c : Printable(text)) {
        switch (c) {
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '&':
                out += "&amp;";
                break;
            case '"':
                out += "&quot;";
                break;
            default:
                out += c;
        }
    }
    return out;
}

double TextWidth(std::string_view text, double fontSize) {
    double em = 0;
    for (char c : text) {
        em += CharEm(static_cast<unsigned char>(c));
    }
    return em * fontSize;
}

std::string Fit(const std::string& raw, double width, double fontSize) {
    const std::string text = Printable(raw);
    if (TextWidth(text, fontSize) <= width) {
        return text;
    }
    const double dots = TextWidth("...", fontSize);
    std::string cut;
    double used = 0;
    for (char c : text) {
        const double w = CharEm(static_cast<unsigned char>(c)) * fontSize;
        if (used + w + dots > width) {
            break;
        }
        cut += c;
        used += w;
    }
    while (!cut.empty() && (static_cast<unsigned char>(cut.back()) & 0xC0) == 0x80) {
        cut.pop_back();  // no half of a multi-byte character
    }
    if (!cut.empty() && (static_cast<unsigned char>(cut.back()) & 0xC0) == 0xC0) {
        cut.pop_back();
    }
    return cut.empty() ? std::string() : cut + "...";
}

std::string Seconds(uint32_t ms) {
    std::ostringstream out;
    out.precision(3);
    out << std::fixed << ms / kMsPerSecond;
    return out.str();
}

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
