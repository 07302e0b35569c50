// Printable text, XML escapes and the width estimate of the spy's sequence picture.
#include "spy/sinks/svg_text.h"

#include <cstdint>
#include <cstdio>
#include <cstring>

namespace orvane::spy {
namespace {

// Lies above U+10FFFF, so it can never equal a decoded character.
constexpr char32_t kNoCharacter = 0xFFFFFFFF;

// The length of the valid UTF-8 sequence at the start of bytes and its code point, or 0 when
// the first byte starts none (a stray continuation, an overlong form, a surrogate, too large).
size_t DecodeUtf8(std::string_view bytes, char32_t& point) {
    // Reads the first byte unchecked, so bytes must not be empty; the callers loop only while text
    // remains.
    const auto lead = static_cast<unsigned char>(bytes[0]);
    size_t length = 0;
    char32_t min = 0;
    if (lead < 0x80) {
        point = lead;
        return 1;
    }
    if ((lead & 0xE0) == 0xC0) {
        // min is the smallest code point that needs this length; the check at the end uses it to
        // refuse overlong forms, such as C0 80 for U+0000.
        length = 2, point = lead & 0x1Fu, min = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 3, point = lead & 0x0Fu, min = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
        length = 4, point = lead & 0x07u, min = 0x10000;
    } else {
        return 0;
    }
    if (bytes.size() < length) {
        return 0;
    }
    for (size_t i = 1; i < length; ++i) {
        const auto next = static_cast<unsigned char>(bytes[i]);
        if ((next & 0xC0) != 0x80) {
            return 0;
        }
        // Each continuation byte adds six bits: C3 A9 gives 3 << 6 | 0x29 = 0xE9.
        point = point << 6 | (next & 0x3Fu);
    }
    const bool surrogate = point >= 0xD800 && point <= 0xDFFF;
    return point < min || point > 0x10FFFF || surrogate ? 0 : length;
}

// Tab and newline count as unprintable too, although XML allows them, so printable text stays on
// one line.
bool Unprintable(char32_t point) {
    return point < 0x20 || (point >= 0x7F && point <= 0x9F) || point == 0xFFFE || point == 0xFFFF;
}

void AppendHex(std::string& out, unsigned char byte) {
    // Four characters and the terminating null.
    char hex[5];
    std::snprintf(hex, sizeof hex, "\\x%02x", byte);
    out += hex;
}

// A character's advance in em, rounded up from the wider common sans-serif fonts.
double CharEm(char32_t point) {
    // Also takes kNoCharacter, and leaves only ASCII for the cast to char below.
    if (point >= 0x80) {
        return 1.1;  // accented letters, CJK, symbols: none is much wider than an em
    }
    const auto c = static_cast<char>(point);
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

std::string PrintableText(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    while (!bytes.empty()) {
        char32_t point = kNoCharacter;
        const size_t length = DecodeUtf8(bytes, point);
        if (length == 0 || Unprintable(point)) {
            // An invalid sequence gives up one byte and decoding resumes at the next, so a valid
            // character after it survives. A valid but unprintable one is written out whole:
            // U+0085 becomes \xc2\x85.
            for (size_t i = 0; i < (length == 0 ? 1 : length); ++i) {
                AppendHex(out, static_cast<unsigned char>(bytes[i]));
            }
            bytes.remove_prefix(length == 0 ? 1 : length);
            continue;
        }
        // Without the doubling, a literal \x41 in the input would look like an escaped byte.
        if (point == '\\') {
            out += '\\';
        }
        out.append(bytes.substr(0, length));
        bytes.remove_prefix(length);
    }
    return out;
}

// Works byte by byte, which is sound for UTF-8 because the bytes of multibyte characters are all
// 0x80 or above and match no case here.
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
        char32_t point = kNoCharacter;
        const size_t length = DecodeUtf8(text, point);
        // A failed decode may leave a partial value in point, so kNoCharacter is passed instead
        // and the byte counts as 1.1 em.
        em += CharEm(length == 0 ? kNoCharacter : point);
        text.remove_prefix(length == 0 ? 1 : length);
    }
    return em * fontSize;
}

std::string FitText(std::string_view text, double width, double fontSize) {
    if (TextWidth(text, fontSize) <= width) {
        return std::string(text);
    }
    // Room for the dots is set aside first. For "abcdef" at size 10 and width 30 they take 9.6,
    // leaving 20.4: three letters of 6.6 fit and the result is "abc...". A negative room stops the
    // loop at the first character.
    const double room = width - TextWidth("...", fontSize);
    double used = 0;
    size_t kept = 0;
    while (kept < text.size()) {
        char32_t point = kNoCharacter;
        size_t length = DecodeUtf8(text.substr(kept), point);
        length = length == 0 ? 1 : length;
        const double w = CharEm(point) * fontSize;
        if (used + w > room) {
            break;
        }
        used += w;
        kept += length;
    }
    return kept == 0 ? std::string() : std::string(text.substr(0, kept)) + "...";
}

}  // namespace orvane::spy
