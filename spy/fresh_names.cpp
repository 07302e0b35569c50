#include "fresh_names.h"

namespace orvane::spy {

std::string FreshNames::Next(const std::function<bool(std::string_view)>& registered) {
    while (!sequence_.Exhausted()) {
        char text[zm::FreshNames::kCandidateSize];
        sequence_.Candidate(text);
        if (!registered(text)) {
            return text;  // the sequence stays: the next call finds this one taken
        }
        sequence_.Advance();
    }
    return {};
}

}  // namespace orvane::spy
