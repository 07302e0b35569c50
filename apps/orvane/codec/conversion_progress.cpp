// The progress line of a conversion.
#include "codec/conversion_progress.h"

#include <unistd.h>

#include <cmath>
#include <cstdio>

#include "text/printable_text.h"

namespace orvane {
namespace {

// The line appears once a conversion has run this long, and changes at most this often: short
// conversions print nothing.
constexpr auto kProgressDelay = std::chrono::milliseconds(500);
constexpr auto kProgressInterval = std::chrono::milliseconds(100);

}  // namespace

ConversionProgress::ConversionProgress(const std::string& in)
    : in_(Printable(in)), shown_(isatty(STDERR_FILENO) != 0), start_(Clock::now()) {}

ConversionProgress::~ConversionProgress() {
    if (printed_) {
        std::fprintf(stderr, "\r\033[K");
        std::fflush(stderr);
    }
}

void ConversionProgress::Show(double done) {
    if (!shown_) {
        return;
    }
    const Clock::time_point now = Clock::now();
    if (now - start_ < kProgressDelay || (printed_ && now - last_ < kProgressInterval)) {
        return;
    }
    last_ = now;
    printed_ = true;
    std::fprintf(stderr, "\rorvane: converting %s: %3d%%", in_.c_str(),
                 static_cast<int>(std::floor(done * 100)));
    std::fflush(stderr);
}

}  // namespace orvane
