// The steps of a run of orvane play and the waits between them.
#include "play/tick_schedule.h"

#include <algorithm>

#include "sound/rules.h"

namespace orvane {

uint32_t BufferMs(int bufferSize) {
    return ovaudio::BufferMs(static_cast<uint32_t>(bufferSize));
}

uint32_t WriteIntervalMs(int bufferSize) {
    return ovaudio::WriteIntervalMs(static_cast<uint32_t>(bufferSize));
}

uint32_t IdleSpanMs(int bufferSize) {
    return BufferMs(bufferSize) + WriteIntervalMs(bufferSize);
}

TickSchedule::TickSchedule(const RunSettings& settings, SoundHost& host,
                           const CueSequence& sequence,
                           const volatile std::sig_atomic_t& interrupted)
    : settings_(settings),
      host_(host),
      sequence_(sequence),
      interrupted_(interrupted),
      idleSpanMs_(IdleSpanMs(settings.host.bufferSize)),
      writeIntervalMs_(WriteIntervalMs(settings.host.bufferSize)) {}

// A tick does nothing but keep the write pacing while the device holds every buffer (until one
// comes back), and while the service has nothing to fill (no sound playing on an open device,
// nothing queued): then only the ticks due to write, those of a cue and those where the run may
// end are stepped, and the host sleeps in between. On a real device it also sleeps until a
// buffer comes back while the device holds every buffer but one (AwaitingReturn).
void TickSchedule::Loop(const Step& step, const QuietTick& quietTick) {
    pullBytes_ = host_.PullBytes();
    uint32_t next = 0;
    for (;;) {
        const uint32_t now = host_.Now();
        if (step(now)) {
            break;
        }
        next += settings_.tickMs;
        if (next + 10 * settings_.tickMs < now) {
            next = now;  // fell far behind the real clock: do not burst
        }
        if (AwaitingReturn()) {
            next = WaitForReturn(next);
        } else if (Quiet()) {
            next = SkipQuietTicks(next, quietTick);
        }
        host_.WaitUntil(next);
    }
}

bool TickSchedule::Due(uint32_t now) {
    const uint32_t clock = host_.Clock(now);
    if (ovaudio::WriteDue(clock, lastDueClock_, writeIntervalMs_)) {
        lastDueClock_ = clock;
        return true;
    }
    return false;
}

bool TickSchedule::Full() const {
    return queued_ == static_cast<unsigned>(settings_.host.buffers);
}

bool TickSchedule::DueAt(uint32_t at) const {
    return ovaudio::WriteDue(host_.Clock(at), lastDueClock_, writeIntervalMs_);
}

// Whether the ticks up to the next one due to write change nothing: the device holding every
// buffer leaves none to fill or write. The service has nothing to fill when two ticks due to
// write in a row, with no request from the first on, found the device empty: no buffer was
// filled in between although all were free.
void TickSchedule::Settle(bool issued, bool due) {
    const unsigned queued = host_.QueuedBuffers();
    queued_ = queued;
    issuedLastStep_ = issued;
    if (issued) {
        emptyDues_ = 0;
        issuedSinceDue_ = true;
    }
    if (due) {
        emptyDues_ = queued == 0 && !issuedSinceDue_ ? emptyDues_ + 1 : 0;
        issuedSinceDue_ = false;
    }
}

// A step that issued requests may have had the service post SOUND_DONEs (a short sound mixed
// into the buffers waiting to be written can end at once), which the next step delivers.
bool TickSchedule::Quiet() const {
    return (Full() || emptyDues_ >= 2) && !issuedLastStep_ && !sequence_.SequenceReady() &&
           !Interrupted();
}

// On the real clock, with the device holding every buffer but one (every one, with a single
// buffer), the service has at most that one to fill and write, and nothing to do until the
// device gives a buffer back: the step at the return writes the buffer waiting, in time for the
// device's next pull (a buffer's duration after the return), and fills the one that came back.
// Ticking before the return would only write the waiting buffer earlier, at the cost of a
// wakeup per write interval.
// That holds while a buffer ends where a pull ends, or while the device holds a second buffer
// to go on into. Else a device holding just one buffer would run dry inside the pull that ends
// it: then the host ticks on, and the service writes the waiting buffer at its next write, long
// before the one playing ends.
bool TickSchedule::AwaitingReturn() const {
    if (host_.VirtualClock() || issuedLastStep_ || sequence_.SequenceReady() || Interrupted()) {
        return false;
    }
    const unsigned buffers = static_cast<unsigned>(settings_.host.buffers);
    const unsigned size = static_cast<unsigned>(settings_.host.bufferSize);
    if (buffers <= 2 && pullBytes_ != 0 && size % pullBytes_ != 0) {
        return false;
    }
    return queued_ >= std::max(1u, buffers - 1);
}

// Sleeps until a buffer's return, the next cue or the limit, whichever comes first; the time to
// step next, at least the tick after the last step (next). A device that gives nothing back for
// longer than it can play is stepped all the same.
uint32_t TickSchedule::WaitForReturn(uint32_t next) {
    const uint32_t now = host_.Now();
    uint32_t target =
        now + idleSpanMs_ * static_cast<uint32_t>(std::max(1, settings_.host.buffers));
    if (const auto cue = sequence_.NextCueMs()) {
        target = std::min(target, std::max(*cue, next));
    }
    if (settings_.maxMs != 0) {
        target = std::min(target, std::max(settings_.maxMs, next));
    }
    if (host_.WaitUntil(target, true)) {
        return std::max(host_.Now(), next);  // never sooner than the tick allows
    }
    return target;
}

// The first tick from next on that must be stepped: one due to write, a cue's, the limit's, or
// one where the run may end.
uint32_t TickSchedule::FirstStepFrom(uint32_t next) const {
    const auto cue = sequence_.NextCueMs();
    for (;; next += settings_.tickMs) {
        if (DueAt(next) || (cue && *cue <= next) ||
            (settings_.maxMs != 0 && next >= settings_.maxMs) ||
            (!Full() && next - lastBusyMs_ >= idleSpanMs_)) {
            return next;
        }
    }
}

// Passes over the quiet ticks from next on; the tick to step next. With the device full, the
// device giving a buffer back ends the quiet: on the virtual clock each tick passed over asks
// the device (and is observed as a step would), on the real clock the wait ends when the
// buffer's message comes.
uint32_t TickSchedule::SkipQuietTicks(uint32_t next, const QuietTick& quietTick) {
    const uint32_t target = FirstStepFrom(next);
    const uint32_t tick = settings_.tickMs;
    if (!host_.VirtualClock()) {
        if (host_.WaitUntil(target, Full())) {
            const uint32_t now = host_.Now();  // the first tick at or after now
            return now <= next ? next : next + (now - next + tick - 1) / tick * tick;
        }
        return target;
    }
    for (; next < target; next += tick) {
        host_.WaitUntil(next);
        const unsigned queued = host_.QueuedBuffers();
        if (Full() && queued != static_cast<unsigned>(settings_.host.buffers)) {
            return next;
        }
        quietTick(next, queued);
    }
    return target;
}

}  // namespace orvane
