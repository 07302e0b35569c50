// The timeline picture's time scale: how wide the plot is for a run, where a time lies on it,
// and the axis under it, labelled in steps that read easily.
#ifndef ORVANE_APPS_TIMELINE_AXIS_H
#define ORVANE_APPS_TIMELINE_AXIS_H

#include <algorithm>
#include <cstdint>
#include <sstream>

#include "timeline/timeline_layout.h"

namespace orvane::timeline {

// The plot's time scale: 0 to spanMs over plotWidth pixels from the left margin.
class TimeScale {
  public:
    TimeScale(uint32_t endMs, int plotWidth)
        : spanMs_(std::max<uint32_t>(endMs, 1)), plotWidth_(plotWidth) {}

    // Where ms lies, in pixels from the picture's left edge; past the span at its end.
    double X(uint32_t ms) const {
        return kLeft + plotWidth_ * static_cast<double>(std::min(ms, spanMs_)) / spanMs_;
    }

    uint32_t spanMs() const { return spanMs_; }
    int plotWidth() const { return plotWidth_; }

  private:
    uint32_t spanMs_;
    int plotWidth_;
};

// Draws the axis: a grid line from kTop to bottom at every step, its label under it.
void DrawAxis(std::ostringstream& out, const TimeScale& scale, double bottom);

}  // namespace orvane::timeline

#endif
