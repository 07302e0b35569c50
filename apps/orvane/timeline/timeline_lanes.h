// The timeline picture's lanes: one per channel, each sound's bar on a row of its lane (when
// it was heard, lighter between the spans, with a line for the time it held its channel), and
// the refused requests on their pair.
#ifndef ORVANE_APPS_TIMELINE_LANES_H
#define ORVANE_APPS_TIMELINE_LANES_H

#include <sstream>
#include <vector>

#include "timeline/timeline_axis.h"
#include "timeline/timeline_record.h"

namespace orvane::timeline {

// The colour of the bar of a sound that ended so, and the words for it.
const char* BarColour(Ending how);
const char* EndName(Ending how);

// Draws the four lanes with their names and the sounds' bars.
void DrawLanes(std::ostringstream& out, const TimeScale& scale, const std::vector<Sound>& sounds);

// Draws a mark for each refused request on the lane between its pair's two channels.
void DrawRefused(std::ostringstream& out, const TimeScale& scale,
                 const std::vector<Refusal>& refused);

}  // namespace orvane::timeline

#endif
