// FreshNames: formatting and advancing the fresh-name counters.
#include "names/fresh_names.h"

#include <charconv>

namespace zm {
namespace {

constexpr int kHexBase = 16;

}  // namespace

void FreshNames::Candidate(char (&out)[kCandidateSize]) const {
    out[0] = static_cast<char>(kFirstLeader + letter_);
    // Four hex digits always fit: the number stays below 0x10000.
    char* end = std::to_chars(out + 1, out + kCandidateSize - 1, number_, kHexBase).ptr;
    *end = '\0';
}

void FreshNames::Advance() {
    if (Exhausted()) {
        return;
    }
    ++number_;
    if (number_ == kNumbersPerLeader) {
        ++letter_;
        number_ = 0;
    }
}

}  // namespace zm
