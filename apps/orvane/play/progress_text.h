// The text of orvane play's progress line: what plays, the time played and the whole, the
// share and the time left, a peak meter, the clipped samples and the device's state, shortened
// to a terminal's width by leaving out the least needed parts first.
#ifndef ORVANE_APPS_PROGRESS_TEXT_H
#define ORVANE_APPS_PROGRESS_TEXT_H

#include <cstdint>
#include <optional>
#include <string>

namespace orvane {

struct ProgressFields {
    std::string playing;              // "2/4 speech.wav", or the sounds on channels; printable
    uint32_t playedMs = 0;            // time since the run's start
    std::optional<uint32_t> wholeMs;  // the run's expected length, when known
    uint8_t peak = 0;                 // 0 silence to 128 full scale
    uint64_t clipped = 0;
    int channels = 0;
    unsigned queued = 0;
    int buffers = 0;
    unsigned long underruns = 0;
};

// The line for fields in at most columns - 1 columns (the last one is left free, so that the
// terminal never wraps).
std::string ProgressText(const ProgressFields& fields, int columns);

// ms as m:ss.cc, or h:mm:ss.cc from an hour on: "0:05.02", "1:02:03.40".
std::string ClockText(uint32_t ms);

}  // namespace orvane

#endif
