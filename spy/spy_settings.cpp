/*
 * Fills a SpySettings from named variables fetched through the caller's lookup, and converts word
 * lists to a single comma-separated value and back. The port and type values go through SplitList,
 * and each type word then through ParseType, which sorts it into types or badTypes. JoinList adds
 * the escapes that SplitList removes, so the two must change together.
 */
#include "spy_settings.h"

#include <string_view>
#include <utility>

#include "type_names.h"

namespace orvane::spy {
namespace {

constexpr char kSeparator = ',';
constexpr char kEscape = '\\';

// Null, empty and "0" are off; anything else is on, even "false".
bool IsOn(const char* value) {
    return value != nullptr && std::string_view(value) != "0" && value[0] != '\0';
}

}  // namespace

SpySettings ReadSpySettings(const std::function<const char*(const char*)>& lookup) {
    SpySettings settings;
    if (const char* value = lookup(kOutputVariable); value != nullptr) {
        settings.output = value;
    }
    settings.json = IsOn(lookup(kJsonVariable));
    settings.ticks = IsOn(lookup(kTicksVariable));
    // Lines default to on, so an unset variable must not reach IsOn, which would turn them off.
    if (const char* value = lookup(kLinesVariable); value != nullptr) {
        settings.lines = IsOn(value);
    }
    if (const char* value = lookup(kPortVariable); value != nullptr) {
        settings.ports = SplitList(value);
    }
    if (const char* value = lookup(kTypeVariable); value != nullptr) {
        for (const std::string& word : SplitList(value)) {
            if (const std::optional<uint16_t> type = ParseType(word)) {
                settings.types.push_back(*type);
            } else {
                settings.badTypes.push_back(word);
            }
        }
    }
    if (const char* value = lookup(kPcapVariable); value != nullptr) {
        settings.pcap = value;
    }
    if (const char* value = lookup(kSequenceVariable); value != nullptr) {
        settings.sequence = value;
    }
    return settings;
}

std::string JoinList(const std::vector<std::string>& words) {
    std::string value;
    for (const std::string& word : words) {
        // Compares addresses, not text, so a repeated word still gets its separator.
        if (&word != &words.front()) {
            value += kSeparator;
        }
        for (const char c : word) {
            if (c == kSeparator || c == kEscape) {
                value += kEscape;
            }
            value += c;
        }
    }
    return value;
}

std::vector<std::string> SplitList(std::string_view value) {
    std::vector<std::string> words;
    if (value.empty()) {
        return words;
    }
    std::string word;
    for (size_t i = 0; i < value.size(); ++i) {
        // A backslash takes the next character literally: a\,b,c splits into "a,b" and "c". One at
        // the very end stands for itself.
        if (value[i] == kEscape && i + 1 < value.size()) {
            word += value[++i];
        } else if (value[i] == kSeparator) {
            words.push_back(std::move(word));
            // A moved-from string has unspecified contents, so it is cleared before reuse.
            word.clear();
        } else {
            word += value[i];
        }
    }
    words.push_back(std::move(word));
    return words;
}

}  // namespace orvane::spy
