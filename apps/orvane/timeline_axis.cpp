// The timeline picture's time scale and axis.
#include "timeline_axis.h"

#include <cmath>
#include <cstdio>

#include "timeline_svg.h"

namespace orvane {
namespace {

using timeline::kMsPerSecond;

constexpr double kPixelsPerSecond = 40;
constexpr int kMinPlotWidth = 1000;
constexpr int kMaxPlotWidth = 3000;

}  // namespace

int TimelinePlotWidth(uint32_t endMs) {
    const double wanted = std::round(kPixelsPerSecond * endMs / kMsPerSecond);
    return static_cast<int>(std::clamp(wanted, double{kMinPlotWidth}, double{kMaxPlotWidth}));
}

namespace timeline {
namespace {

constexpr int kMaxAxisLabels = 15;

// Runs longer than this are labelled on a clock (m:ss, or h:mm:ss past an hour).
constexpr uint32_t kClockAxisMs = 120'000;
constexpr uint32_t kHourMs = 3'600'000;

// The axis step in milliseconds, for at most kMaxAxisLabels labels: 1, 2 or 5 times a power
// of ten, or on a clock a step a clock reads easily (10 s, 15 s, 30 s, 1, 2, 5, 10, 15, 30
// minutes, hours).
uint32_t AxisStep(uint32_t spanMs) {
    if (spanMs > kClockAxisMs) {
        constexpr uint64_t kSecond = 1000;
        constexpr uint64_t kMinute = 60 * kSecond;
        for (const uint64_t step : {10 * kSecond, 15 * kSecond, 30 * kSecond, kMinute, 2 * kMinute,
                                    5 * kMinute, 10 * kMinute, 15 * kMinute, 30 * kMinute}) {
            if (spanMs / step + 1 <= kMaxAxisLabels) {
                return static_cast<uint32_t>(step);
            }
        }
        for (uint64_t hours = 1;; ++hours) {
            if (spanMs / (hours * kHourMs) + 1 <= kMaxAxisLabels) {
                return static_cast<uint32_t>(hours * kHourMs);
            }
        }
    }
    for (uint64_t power = 1;; power *= 10) {
        for (uint64_t factor : {1, 2, 5}) {
            const uint64_t step = factor * power;
            if (spanMs / step + 1 <= kMaxAxisLabels) {
                return static_cast<uint32_t>(step);
            }
        }
    }
}

// A label at ms: seconds ("2.5 s") on a short run's axis, m:ss or h:mm:ss on a long one's.
std::string AxisLabel(uint32_t ms, uint32_t step, uint32_t spanMs) {
    if (spanMs > kClockAxisMs) {
        const uint32_t seconds = ms / 1000;
        char text[32];
        if (spanMs > kHourMs) {
            std::snprintf(text, sizeof text, "%u:%02u:%02u", seconds / 3600, seconds % 3600 / 60,
                          seconds % 60);
        } else {
            std::snprintf(text, sizeof text, "%u:%02u", seconds / 60, seconds % 60);
        }
        return text;
    }
    const int decimals = step >= 1000 ? 0 : step >= 100 ? 1 : step >= 10 ? 2 : 3;
    std::ostringstream out;
    out.precision(decimals);
    out << std::fixed << ms / kMsPerSecond << " s";
    return out.str();
}

}  // namespace

void DrawAxis(std::ostringstream& out, const TimeScale& scale, double bottom) {
    const uint32_t step = AxisStep(scale.spanMs());
    for (uint64_t ms = 0; ms <= scale.spanMs(); ms += step) {
        const auto at = static_cast<uint32_t>(ms);
        out << "<line x1=\"" << scale.X(at) << "\" y1=\"" << kTop << "\" x2=\"" << scale.X(at)
            << "\" y2=\"" << bottom << "\" stroke=\"#dddddd\"/>\n";
        out << "<text class=\"axis\" x=\"" << scale.X(at) << "\" y=\"" << bottom + 14
            << "\" text-anchor=\"middle\">" << AxisLabel(at, step, scale.spanMs()) << "</text>\n";
    }
}

}  // namespace timeline
}  // namespace orvane
