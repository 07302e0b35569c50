#include "fresh_names.h"

#include <cstdio>

namespace orvane::spy {

std::string FreshNames::Next(const std::function<bool(std::string_view)>& registered) {
    while (letter_ < kLetters) {
        char text[8];
        std::snprintf(text, sizeof text, "%c%x", '@' + letter_, static_cast<unsigned>(number_));
        if (!registered(text)) {
            return text;  // the counters stay: the next call finds this one taken
        }
        if (++number_ == kNumbers) {
            number_ = 0;
            ++letter_;
        }
    }
    return {};
}

}  // namespace orvane::spy
