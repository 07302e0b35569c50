// Checks of the command line's option values. A value outside its documented range is a usage
// error: the check throws UsageError with one line naming the option, the value as given and
// the range, and main turns it into exit status 2. The checks read the text themselves, so
// "nan", "inf" and trailing characters never reach a conversion.
#ifndef ORVANE_APPS_CLI_CHECKS_H
#define ORVANE_APPS_CLI_CHECKS_H

#include <cctype>
#include <charconv>
#include <cmath>
#include <stdexcept>
#include <string>
#include <string_view>
#include <system_error>

#include <CLI/CLI.hpp>

namespace orvane {

// A mistake on the command line; what() is the line to print after "orvane: ".
class UsageError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// The shortest text that reads back as value: 0.001, 86400, 5512.5.
inline std::string NumberText(double value) {
    char text[32];
    const auto result = std::to_chars(text, text + sizeof text, value);
    return std::string(text, result.ptr);
}

// Whether the whole of text is a number; sets value.
template <typename Number>
bool ReadNumber(const std::string& text, Number& value) {
    const char* end = text.data() + text.size();
    const auto result = std::from_chars(text.data(), end, value);
    return result.ec == std::errc{} && result.ptr == end;
}

// option takes a finite number from low to high.
inline CLI::Option* FiniteRange(CLI::Option* option, double low, double high) {
    const std::string name = option->get_name();
    const std::string range = "from " + NumberText(low) + " to " + NumberText(high);
    auto check = [name, range, low, high](const std::string& text) -> std::string {
        double value = 0;
        if (!ReadNumber(text, value) || !std::isfinite(value) || value < low || value > high) {
            throw UsageError(name + " " + text + ": must be a finite number " + range);
        }
        return {};
    };
    return option->check(CLI::Validator(check, "", "finite range"));
}

// option takes a finite number above low, up to high.
inline CLI::Option* FiniteAbove(CLI::Option* option, double low, double high) {
    const std::string name = option->get_name();
    const std::string range = "above " + NumberText(low) + ", up to " + NumberText(high);
    auto check = [name, range, low, high](const std::string& text) -> std::string {
        double value = 0;
        if (!ReadNumber(text, value) || !std::isfinite(value) || value <= low || value > high) {
            throw UsageError(name + " " + text + ": must be a finite number " + range);
        }
        return {};
    };
    return option->check(CLI::Validator(check, "", "finite range above"));
}

// option takes a whole number from low to high.
inline CLI::Option* WholeRange(CLI::Option* option, long long low, long long high) {
    const std::string name = option->get_name();
    const std::string range = "from " + std::to_string(low) + " to " + std::to_string(high);
    auto check = [name, range, low, high](const std::string& text) -> std::string {
        long long value = 0;
        if (!ReadNumber(text, value) || value < low || value > high) {
            throw UsageError(name + " " + text + ": must be a whole number " + range);
        }
        return {};
    };
    return option->check(CLI::Validator(check, "", "whole range"));
}

// Whether name ends in extension (".wav"), in any case.
inline bool EndsIn(const std::string& name, std::string_view extension) {
    if (name.size() <= extension.size()) {
        return false;
    }
    const std::string_view end = std::string_view(name).substr(name.size() - extension.size());
    for (size_t i = 0; i < end.size(); ++i) {
        if (std::tolower(static_cast<unsigned char>(end[i])) != extension[i]) {
            return false;
        }
    }
    return true;
}

// option names a file to write whose name ends in extension (lower case, ".wav"), in any case:
// another name would promise a kind of file it is not. why ends the line ("convert writes only
// WAVE files"). With standardOutput, "-" (standard output) is taken too.
inline CLI::Option* OutputNamed(CLI::Option* option, const std::string& extension,
                                const std::string& why, bool standardOutput = false) {
    const std::string name = option->get_name();
    auto check = [name, extension, why, standardOutput](const std::string& text) -> std::string {
        if (standardOutput && text == "-") {
            return {};
        }
        if (!EndsIn(text, extension) || text.ends_with("/" + extension)) {
            throw UsageError(name + " '" + text + "' does not end in " + extension + ": " + why);
        }
        return {};
    };
    return option->check(CLI::Validator(check, "FILE" + extension, "output name"));
}

}  // namespace orvane

#endif
