// The options of orvane play.
#include "cli/play_options.h"

#include <algorithm>
#include <cmath>

namespace orvane {
namespace {

// Cue lines read from standard input are refused as "<stdin>:LINE: ...".
constexpr const char* kStandardInputName = "<stdin>";

}  // namespace

uint32_t LimitMs(double seconds) {
    if (seconds <= 0) {
        return 0;
    }
    constexpr double kMsPerSecond = 1000;
    const double ms = std::min(std::round(seconds * kMsPerSecond), double{UINT32_MAX});
    return std::max<uint32_t>(1, static_cast<uint32_t>(ms));
}

std::string CuesName(const PlayOptions& options) {
    return options.cues == "-" ? kStandardInputName : options.cues;
}

}  // namespace orvane
