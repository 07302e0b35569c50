// The pacing of writes to the device: at most one buffer per quarter of a buffer's duration.
#ifndef ORVANE_SOUND_WRITE_PACING_H
#define ORVANE_SOUND_WRITE_PACING_H

#include <cstdint>

#include "rules.h"

namespace ovaudio {

// Library-wide: the duration and interval are computed once, at the first tick of the
// library's lifetime, from the buffer size in force then, and kept even when a later start
// changes the size.
struct WritePacing {
    uint32_t bufferDuration = 0;  // milliseconds one buffer plays
    uint32_t writeInterval = 0;   // milliseconds between writes: a quarter of the duration
    uint32_t lastWrite = 0;       // timeGetTime() of the last tick that was due to write
    bool computed = false;

    // Computes duration and interval unless done before. Cannot fail.
    void ComputeOnce(uint32_t bufferSize, uint32_t samplesPerSecond) {
        if (!computed) {
            bufferDuration = BufferMs(bufferSize, samplesPerSecond);
            writeInterval = WriteIntervalMs(bufferSize, samplesPerSecond);
            computed = true;
        }
    }
    // True when a tick at now writes (WriteDue).
    bool Due(uint32_t now) const { return WriteDue(now, lastWrite, writeInterval); }
};

}  // namespace ovaudio

#endif
