// The timeline picture of a run: a lane per channel with each sound's bar, the device's
// queued buffers over time, underruns and the times the device was released.
#ifndef ORVANE_APPS_TIMELINE_SVG_H
#define ORVANE_APPS_TIMELINE_SVG_H

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "channel_model.h"

namespace orvane {

struct TimelineRecord {
    std::vector<SoundBar> bars;
    std::vector<std::pair<uint32_t, unsigned>> queued;    // (ms, buffers) at each change
    std::vector<uint32_t> underruns;                      // ms of each underrun seen
    std::vector<std::pair<uint32_t, uint32_t>> released;  // device released from, to
    uint32_t endMs = 0;
    int buffers = 4;
    std::string title;
};

// Writes the picture as SVG; false with error set when the file cannot be written.
bool WriteTimelineSvg(const std::string& path, const TimelineRecord& record, std::string& error);

}  // namespace orvane

#endif
