// The options of orvane play as the command line gives them, with their bounds.
#ifndef ORVANE_APPS_PLAY_OPTIONS_H
#define ORVANE_APPS_PLAY_OPTIONS_H

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "play/sound_host.h"

namespace orvane {

constexpr int kTickMin = 1;
constexpr int kTickMax = 1000;
// --max-seconds: no more than the 32-bit millisecond clock counts (less than a millisecond is one).
constexpr double kMaxLimitSeconds = 4294967;
// --mix gives every sound a channel of its own.
constexpr size_t kMixMax = 4;
// --max-memory: what the run holds of its sounds in memory together (converted sounds and
// from=memory blocks), in MiB. The default holds 13 hours of sound in the device format.
constexpr int kDefaultMaxMemoryMib = 512;
constexpr int kMaxMemoryMib = 1 << 20;
constexpr int kPairs = 2;

struct PlayOptions {
    std::vector<std::string> sounds;
    std::string out;
    int buffers = kHostBuffers;
    int bufferSize = kHostBufferSize;
    std::string device;
    int tick = 10;
    std::string cues;
    bool verbose = false;
    std::string timeline;
    std::optional<double> maxSeconds;
    bool mix = false;
    int loop = 0;
    std::optional<int> pair;
    int priority = 0;
    int maxMemoryMib = kDefaultMaxMemoryMib;
};

// A --max-seconds limit in milliseconds of the run's clock: rounded to the nearest one but at
// least 1, since 0 means no limit, and no more than the 32-bit clock counts.
uint32_t LimitMs(double seconds);

// The cue file's name in refusals: cue lines read from standard input are refused as
// "<stdin>:LINE: ...".
std::string CuesName(const PlayOptions& options);

}  // namespace orvane

#endif
