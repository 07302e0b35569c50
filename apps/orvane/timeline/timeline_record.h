// What the timeline picture draws of a run, in run milliseconds: plain records that the run
// fills at its end from what it knows of the service and the device, so that the picture
// needs nothing of the run itself.
#ifndef ORVANE_APPS_TIMELINE_RECORD_H
#define ORVANE_APPS_TIMELINE_RECORD_H

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "timeline/queue_trace.h"

namespace orvane {
namespace timeline {

// How a sound's time on its channel ended, which gives its bar's colour.
enum class Ending { kPlaying, kEnded, kReplaced, kStopped };

struct Span {
    uint32_t from = 0;
    uint32_t to = 0;
};

// One sound that took a channel: its bar and its held line.
struct Sound {
    std::string alias;
    std::string label;  // the bar's text: the alias given, else the file name
    std::string file;
    int channel = 0;
    int priority = 0;
    int loop = 0;
    uint32_t heldFrom = 0;  // the request
    uint32_t heldTo = 0;    // when its channel became free (the run's end while kPlaying)
    Ending how = Ending::kPlaying;
    std::vector<Span> heard;  // when its samples played, in order; gaps between the spans
};

// A request that got no channel, marked on its pair.
struct Refusal {
    uint32_t at = 0;
    int pair = 0;
    std::string alias;
    std::string file;
    std::string reason;
};

struct Underrun {
    Span gap;           // the device played silence from to
    std::string sound;  // a sound it cut short
};

}  // namespace timeline

struct TimelineRecord {
    std::vector<timeline::Sound> sounds;
    std::vector<timeline::Refusal> refused;
    QueueTrace queued;
    std::vector<timeline::Underrun> underruns;
    std::vector<std::pair<uint32_t, uint32_t>> released;  // device released from, to
    std::vector<uint8_t> levels;  // the output's peak in each of the plot's pixel columns
    std::vector<bool> clipped;    // whether the mix clipped in each of them
    uint32_t endMs = 0;
    int buffers = 4;
    std::string title;
};

}  // namespace orvane

#endif
