// Shell words: single-quoted runs of printable text and $'...' runs of escaped bytes.
#include "text/shell_word.h"

#include "text/printable_text.h"

namespace orvane {

// Builds the word from adjacent quoted runs, which the shell joins into one. PrintableLength picks
// the run for each character, and a change of kind closes the open run first, so at most one flag
// is set. Thus a, ESC, b gives 'a'$'\x1b''b'.
std::string ShellWord(std::string_view text) {
    std::string word;
    bool quoted = false;   // inside '...'
    bool escaped = false;  // inside $'...'
    const auto close = [&] {
        if (quoted || escaped) {
            word += '\'';
        }
        quoted = escaped = false;
    };
    while (!text.empty()) {
        const size_t length = PrintableLength(text);
        if (length == 0) {
            if (!escaped) {
                close();
                word += "$'";
                escaped = true;
            }
            // A printable character ends this run, so a following hex digit cannot extend the
            // escape.
            word += Printable(text.substr(0, 1));
            text.remove_prefix(1);
            continue;
        }
        if (!quoted) {
            close();
            word += '\'';
            quoted = true;
        }
        if (text[0] == '\'') {
            word += "'\\''";
        } else {
            word.append(text.substr(0, length));
        }
        text.remove_prefix(length);
    }
    if (word.empty()) {
        return "''";
    }
    close();
    return word;
}

}  // namespace orvane
