// The timeline picture of a run: a lane per channel with each sound's bar (when it was heard,
// with a line for the time it held its channel), refused requests on their pair, the output's
// level, the device's queued buffers over time, underruns and the times the device was
// released.
#ifndef ORVANE_APPS_TIMELINE_SVG_H
#define ORVANE_APPS_TIMELINE_SVG_H

#include <cstdint>
#include <string>

#include "files/output_file.h"
#include "timeline/timeline_record.h"

namespace orvane {

// Pixels the time axis takes for a run of endMs: more for longer runs, within bounds.
int TimelinePlotWidth(uint32_t endMs);

// The picture as SVG text.
std::string TimelineSvg(const TimelineRecord& record);
// Writes the picture into out, opened on the target, and commits it: the target gets the whole
// picture or stays as it was. False with error set when the file cannot be written.
bool WriteTimelineSvg(OutputFile& out, const TimelineRecord& record, std::string& error);

}  // namespace orvane

#endif
