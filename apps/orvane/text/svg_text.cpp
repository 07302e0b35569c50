// XML escapes and the width estimate of the pictures' text.
#include "text/svg_text.h"

#include <cstring>

#include "text/printable_text.h"

namespace orvane {
namespace {

// The bytes of the character text starts with (text is printable, so each is whole).
size_t CharLength(std::string_view text) {
    const size_t length = PrintableLength(text);
    return length == 0 ? 1 : length;
}

// A character's advance in em, rounded up from the wider common sans-serif fonts.
double CharEm(std::string_view character) {
    const auto c = character[0];
    if (static_cast<unsigned char>(c) >= 0x80) {
        return 1.1;  // accented letters, CJK, symbols: none is much wider than an em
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

}  // namespace

std::string EscapeXml(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        switch (c) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '"':
                out += "&quot;";
                break;
            case '\'':
                out += "&apos;";
                break;
            default:
                out += c;
        }
    }
    return out;
}

double TextWidth(std::string_view text, double fontSize) {
    double em = 0;
    while (!text.empty()) {
        const size_t length = CharLength(text);
        em += CharEm(text.substr(0, length));
        text.remove_prefix(length);
    }
    return em * fontSize;
}

std::string FitText(std::string_view text, double width, double fontSize) {
    if (TextWidth(text, fontSize) <= width) {
        return std::string(text);
    }
    const double room = width - TextWidth("...", fontSize);
    double used = 0;
    size_t kept = 0;
    while (kept < text.size()) {
        const size_t length = CharLength(text.substr(kept));
        const double w = CharEm(text.substr(kept, length)) * fontSize;
        if (used + w > room) {
            break;
        }
        used += w;
        kept += length;
    }
    return kept == 0 ? std::string() : std::string(text.substr(0, kept)) + "...";
}

}  // namespace orvane
