// Printable text: a strict UTF-8 decoder and the escapes built on it.
#include "text/printable_text.h"

#include <cstdint>

namespace orvane {
namespace {

// Walks text one character at a time through DecodeFirst, which gives a code point with its
// length, or length 0 when the first byte starts nothing valid. PrintableLength adds the ban on
// controls and noncharacters, and Printable escapes what it refuses. IsUtf8 and ValidUtf8 use the
// decoder directly, so controls pass there. A loop that goes on after a refusal drops one byte, so
// decoding resumes at the very next one.
constexpr char kHexDigits[] = "0123456789abcdef";
constexpr char32_t kMaxCodePoint = 0x10FFFF;
constexpr std::string_view kReplacement = "\xEF\xBF\xBD";  // U+FFFD

struct Decoded {
    char32_t point = 0;
    size_t length = 0;  // 0: the first byte starts no valid sequence
};

// The first character of text (not empty), by the rules of RFC 3629.
Decoded DecodeFirst(std::string_view text) {
    const auto byte = [&text](size_t i) { return static_cast<uint8_t>(text[i]); };
    const uint8_t lead = byte(0);
    if (lead < 0x80) {
        return {lead, 1};
    }
    size_t length = 0;
    char32_t point = 0;
    char32_t lowest = 0;  // below it the form is overlong
    if ((lead & 0xE0) == 0xC0) {
        length = 2;
        point = lead & 0x1Fu;
        lowest = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 3;
        point = lead & 0x0Fu;
        lowest = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
        length = 4;
        point = lead & 0x07u;
        lowest = 0x10000;
    } else {
        return {};
    }
    // A sequence cut off by the end of text is refused here, which also keeps byte(i) below in
    // bounds.
    if (text.size() < length) {
        return {};
    }
    for (size_t i = 1; i < length; ++i) {
        if ((byte(i) & 0xC0) != 0x80) {
            return {};
        }
        // Each continuation byte adds six bits: E2 82 AC goes 0x2, 0x82, 0x20AC.
        point = (point << 6) | (byte(i) & 0x3Fu);
    }
    const bool surrogate = point >= 0xD800 && point <= 0xDFFF;
    // Only the whole value shows these: C0 AF is well formed but gives 0x2F, below 0x80, and F4 90
    // 80 80 gives 0x110000.
    if (point < lowest || point > kMaxCodePoint || surrogate) {
        return {};
    }
    return {point, length};
}

bool IsControl(char32_t point) {
    return point < 0x20 || (point >= 0x7F && point <= 0x9F);
}

bool IsNoncharacter(char32_t point) {
    return point == 0xFFFE || point == 0xFFFF;
}

}  // namespace

size_t PrintableLength(std::string_view text) {
    const Decoded first = DecodeFirst(text);
    if (first.length == 0 || IsControl(first.point) || IsNoncharacter(first.point)) {
        return 0;
    }
    return first.length;
}

std::string Printable(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    while (!text.empty()) {
        size_t length = PrintableLength(text);
        if (length == 0) {
            const auto byte = static_cast<uint8_t>(text[0]);
            out += "\\x";
            out += kHexDigits[byte >> 4];
            out += kHexDigits[byte & 0xF];
            length = 1;
        } else {
            out.append(text.substr(0, length));
        }
        text.remove_prefix(length);
    }
    return out;
}

bool IsUtf8(std::string_view text) {
    while (!text.empty()) {
        const size_t length = DecodeFirst(text).length;
        if (length == 0) {
            return false;
        }
        text.remove_prefix(length);
    }
    return true;
}

std::string ValidUtf8(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    while (!text.empty()) {
        const Decoded first = DecodeFirst(text);
        if (first.length == 0) {
            out += kReplacement;
            // One byte, not the length its lead announced: a lone E2 82 becomes two U+FFFD, and a
            // valid character right after a broken lead is kept.
            text.remove_prefix(1);
        } else {
            out.append(text.substr(0, first.length));
            text.remove_prefix(first.length);
        }
    }
    return out;
}

}  // namespace orvane
