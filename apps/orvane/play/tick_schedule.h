// When a run of orvane play steps: a step per tick that can change what the service does, in
// the service's write pacing (sound/rules.h). Ticks that change nothing are passed over and the
// host sleeps in between: while the device holds every buffer, while the service has nothing
// to fill, and on a real device until a buffer comes back.
#ifndef ORVANE_APPS_TICK_SCHEDULE_H
#define ORVANE_APPS_TICK_SCHEDULE_H

#include <csignal>
#include <cstdint>
#include <functional>

#include "play/cue_sequence.h"
#include "play/play_run.h"
#include "play/sound_host.h"

namespace orvane {

// The service's pacing: a buffer's duration, and a quarter of it between writes.
uint32_t BufferMs(int bufferSize);
uint32_t WriteIntervalMs(int bufferSize);
// How long the device stays idle before a run counts as ended: a buffer's duration and a
// write interval.
uint32_t IdleSpanMs(int bufferSize);

class TickSchedule {
  public:
    // The step at a time; true when the run is over.
    using Step = std::function<bool(uint32_t now)>;
    // A tick passed over on the virtual clock, with the buffers the device held then.
    using QuietTick = std::function<void(uint32_t at, unsigned queued)>;

    // interrupted: set when Ctrl-C stops the run.
    TickSchedule(const RunSettings& settings, SoundHost& host, const CueSequence& sequence,
                 const volatile std::sig_atomic_t& interrupted);

    // Steps the run until a step says it is over.
    void Loop(const Step& step, const QuietTick& quietTick);

    // Whether the service writes at a tick at now, as its pacing has it: more than the write
    // interval after the last tick that was due.
    bool Due(uint32_t now);

    // After a step: notes what the device holds and whether requests were issued.
    void Settle(bool issued, bool due);

    // Something played or was issued at now.
    void Busy(uint32_t now) { lastBusyMs_ = now; }
    uint32_t lastBusyMs() const { return lastBusyMs_; }
    uint32_t idleSpanMs() const { return idleSpanMs_; }

  private:
    bool Interrupted() const { return interrupted_ != 0; }
    // Whether the device held every buffer after the last step.
    bool Full() const;
    bool DueAt(uint32_t at) const;
    bool Quiet() const;
    bool AwaitingReturn() const;
    uint32_t WaitForReturn(uint32_t next);
    uint32_t FirstStepFrom(uint32_t next) const;
    uint32_t SkipQuietTicks(uint32_t next, const QuietTick& quietTick);

    const RunSettings& settings_;
    SoundHost& host_;
    const CueSequence& sequence_;
    const volatile std::sig_atomic_t& interrupted_;
    const uint32_t idleSpanMs_;
    const uint32_t writeIntervalMs_;
    uint32_t lastBusyMs_ = 0;
    uint32_t lastDueClock_ = 0;  // the service's last tick due to write, on its clock
    unsigned queued_ = 0;        // buffers the device held after the last step
    unsigned pullBytes_ = 0;     // what the device takes at a time; 0: whole buffers
    int emptyDues_ = 0;
    bool issuedSinceDue_ = false;
    bool issuedLastStep_ = false;
};

}  // namespace orvane

#endif
