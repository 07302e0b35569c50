// The timeline picture of a run: a lane per channel with each sound's bar (when it was heard,
// with a line for the time it held its channel), refused requests on their pair, the output's
// level, the device's queued buffers over time, underruns and the times the device was
// released.
#ifndef ORVANE_APPS_TIMELINE_SVG_H
#define ORVANE_APPS_TIMELINE_SVG_H

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "files/output_file.h"
#include "play/queue_trace.h"
#include "play/service_model.h"

namespace orvane {

struct TimelineRecord {
    std::vector<HeardSound> sounds;
    std::vector<RefusedRequest> refused;
    QueueTrace queued;
    std::vector<Underrun> underruns;
    std::vector<std::pair<uint32_t, uint32_t>> released;  // device released from, to
    std::vector<uint8_t> levels;  // the output's peak in each of the plot's pixel columns
    std::vector<bool> clipped;    // whether the mix clipped in each of them
    uint32_t endMs = 0;
    int buffers = 4;
    std::string title;
};

// Pixels the time axis takes for a run of endMs: more for longer runs, within bounds.
int TimelinePlotWidth(uint32_t endMs);

// The picture as SVG text.
std::string TimelineSvg(const TimelineRecord& record);
// Writes the picture into out, opened on the target, and commits it: the target gets the whole
// picture or stays as it was. False with error set when the file cannot be written.
bool WriteTimelineSvg(OutputFile& out, const TimelineRecord& record, std::string& error);

}  // namespace orvane

#endif
