// The run loop of orvane play: one step per tick that can change anything, in the order a
// host's message loop has it.
#include "play/play_run.h"

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <stdexcept>

#include "cli/commands.h"
#include "orvane/sound.h"
#include "play/console.h"
#include "play/progress_text.h"
#include "play/service_model.h"
#include "sound/rules.h"
#include "text/printable_text.h"
#include "timeline/timeline_svg.h"

namespace orvane {
namespace {

constexpr uint32_t kMsPerSecond = 1000;
constexpr auto kProgressEvery = std::chrono::milliseconds(100);

volatile std::sig_atomic_t gInterrupted = 0;

extern "C" void OnInterrupt(int) {
    gInterrupted = 1;
}

// The service's pacing (sound/rules.h): a buffer's duration, and a quarter of it between
// writes.
uint32_t BufferMs(int bufferSize) {
    return ovaudio::BufferMs(static_cast<uint32_t>(bufferSize));
}

uint32_t WriteIntervalMs(int bufferSize) {
    return ovaudio::WriteIntervalMs(static_cast<uint32_t>(bufferSize));
}

// How long the device stays idle before a run counts as ended: a buffer's duration and a
// write interval.
uint32_t IdleSpanMs(int bufferSize) {
    return BufferMs(bufferSize) + WriteIntervalMs(bufferSize);
}

double Seconds(uint32_t ms) {
    return static_cast<double>(ms) / kMsPerSecond;
}

std::string FileName(const std::string& path) {
    return std::filesystem::path(path).filename().string();
}

class PlayRun {
  public:
    explicit PlayRun(const RunSettings& settings)
        : settings_(settings),
          idleSpanMs_(IdleSpanMs(settings.host.bufferSize)),
          writeIntervalMs_(WriteIntervalMs(settings.host.bufferSize)),
          progress_(isatty(STDERR_FILENO) != 0),
          console_(progress_, settings.eventsToStandardError ? stderr : stdout),
          model_(settings.host.buffers, settings.host.bufferSize) {
        record_.buffers = settings.host.buffers;
        record_.title = settings.title;
        if (settings.verbose) {
            model_.OnLine([this](const std::string& line) { console_.Event("%s", line.c_str()); });
        }
        if (settings.timelinePath.empty()) {
            model_.ForgetFinished();
        } else if (settings.host.outPath.empty()) {
            // A render's level strip is read from its file instead.
            model_.TapLevels(settings.host.device == kDryRunBackend);
        }
        host_.Listen(&model_);
        wholeMs_ = ExpectedMs();
    }

    int Run() {
        std::string error;
        if (!host_.Start(
                settings_.host, [this](const std::string& alias) { OnDone(alias); }, error)) {
            throw std::runtime_error(error);  // nothing has run: a render is not placed
        }
        pullBytes_ = host_.PullBytes();
        Announce();
        if (settings_.verbose) {
            console_.Event(
                "# seconds from the start: done, when the device had played the sound's first "
                "pass; replaced or refused, when it was requested");
        }
        // Ctrl-C during the run stops the sounds; before and after it, it ends orvane as the
        // handler in place has it.
        struct sigaction interrupt {};
        interrupt.sa_handler = OnInterrupt;
        interrupt.sa_flags = SA_RESTART;
        sigemptyset(&interrupt.sa_mask);
        struct sigaction before {};
        sigaction(SIGINT, &interrupt, &before);
        Loop();
        sigaction(SIGINT, &before, nullptr);
        const uint32_t end = host_.Now();
        host_.Shutdown();
        Finish(end);
        ReadLevels();
        const int timeline = WriteTimeline();
        return unsent_ > 0 ? kExitRefused : timeline;
    }

  private:
    // One step per tick that can change what the service does. A tick does nothing but keep
    // the write pacing while the device holds every buffer (until one comes back), and while
    // the service has nothing to fill (no sound playing on an open device, nothing queued):
    // then only the ticks due to write, those of a cue and those where the run may end are
    // stepped, and the host sleeps in between. On a real device it also sleeps until a buffer
    // comes back while the device holds every buffer but one (AwaitingReturn).
    void Loop() {
        uint32_t next = 0;
        for (;;) {
            const uint32_t now = host_.Now();
            if (Step(now)) {
                break;
            }
            next += settings_.tickMs;
            if (next + 10 * settings_.tickMs < now) {
                next = now;  // fell far behind the real clock: do not burst
            }
            if (AwaitingReturn()) {
                next = WaitForReturn(next);
            } else if (Quiet()) {
                next = SkipQuietTicks(next);
            }
            host_.WaitUntil(next);
        }
    }

    // The step at now; true when the run is over.
    bool Step(uint32_t now) {
        host_.Pump();
        host_.Slice();  // SOUND_DONEs of the last tick, before this step's requests
        if (gInterrupted != 0) {
            host_.StopAll();
            model_.StopAll(now);
            host_.Tick();
            model_.Ticked(now);
            return true;
        }
        bool issued = false;
        while (nextCue_ < settings_.cues.size() && settings_.cues[nextCue_].cue->timeMs <= now) {
            Issue(settings_.cues[nextCue_++], now);
            lastBusyMs_ = now;
            issued = true;
        }
        issued = ContinueSequence(now) || issued;
        const bool due = Due(now);
        host_.Tick();
        model_.Ticked(now);
        Observe(now);
        model_.Advance(now);
        Settle(issued, due);
        if (WaveFileError() != 0) {
            return true;  // the render cannot be completed: the caller says so
        }
        if (Finished(now)) {
            return true;
        }
        ShowProgress(now);
        return false;
    }

    // ---- Quiet ticks ---------------------------------------------------------------------

    // Whether the service writes at a tick at now, as its pacing has it: more than the write
    // interval after the last tick that was due.
    bool Due(uint32_t now) {
        const uint32_t clock = host_.Clock(now);
        if (ovaudio::WriteDue(clock, lastDueClock_, writeIntervalMs_)) {
            lastDueClock_ = clock;
            return true;
        }
        return false;
    }
    // Whether the device held every buffer after the last step.
    bool Full() const { return queued_ == static_cast<unsigned>(settings_.host.buffers); }

    bool DueAt(uint32_t at) const {
        return ovaudio::WriteDue(host_.Clock(at), lastDueClock_, writeIntervalMs_);
    }

    // After a step: whether the ticks up to the next one due to write change nothing.
    // The device holding every buffer leaves none to fill or write. The service has nothing to
    // fill when two ticks due to write in a row, with no request from the first on, found the
    // device empty: no buffer was filled in between although all were free.
    void Settle(bool issued, bool due) {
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

    // A step that issued requests may have had the service post SOUND_DONEs (a short sound
    // mixed into the buffers waiting to be written can end at once), which the next step
    // delivers.
    bool Quiet() const {
        return (Full() || emptyDues_ >= 2) && !issuedLastStep_ && !SequenceReady() &&
               gInterrupted == 0;
    }

    // On the real clock, with the device holding every buffer but one (every one, with a
    // single buffer), the service has at most that one to fill and write, and nothing to do
    // until the device gives a buffer back: the step at the return writes the buffer waiting,
    // in time for the device's next pull (a buffer's duration after the return), and fills
    // the one that came back. Ticking before the return would only write the waiting buffer
    // earlier, at the cost of a wakeup per write interval.
    // That holds while a buffer ends where a pull ends, or while the device holds a second
    // buffer to go on into. Else a device holding just one buffer would run dry inside the pull
    // that ends it: then the host ticks on, and the service writes the waiting buffer at its
    // next write, long before the one playing ends.
    bool AwaitingReturn() const {
        if (host_.VirtualClock() || issuedLastStep_ || SequenceReady() || gInterrupted != 0) {
            return false;
        }
        const unsigned buffers = static_cast<unsigned>(settings_.host.buffers);
        const unsigned size = static_cast<unsigned>(settings_.host.bufferSize);
        if (buffers <= 2 && pullBytes_ != 0 && size % pullBytes_ != 0) {
            return false;
        }
        return queued_ >= std::max(1u, buffers - 1);
    }

    // Sleeps until a buffer's return, the next cue, a repeating sound's estimated end or the
    // limit, whichever comes first; the time to step next, at least the tick after the last
    // step (next). A device that gives nothing back for longer than it can play is stepped
    // all the same.
    uint32_t WaitForReturn(uint32_t next) {
        const uint32_t now = host_.Now();
        uint32_t target =
            now + idleSpanMs_ * static_cast<uint32_t>(std::max(1, settings_.host.buffers));
        if (const auto passEnd = model_.NextPassEnd()) {
            target = std::min(target, std::max(*passEnd, next));
        }
        if (nextCue_ < settings_.cues.size()) {
            target = std::min(target, std::max(settings_.cues[nextCue_].cue->timeMs, next));
        }
        if (settings_.maxMs != 0) {
            target = std::min(target, std::max(settings_.maxMs, next));
        }
        if (host_.WaitUntil(target, true)) {
            return std::max(host_.Now(), next);  // never sooner than the tick allows
        }
        return target;
    }

    // The first tick from next on that must be stepped: one due to write, a cue's, a repeating
    // sound's estimated end, the limit's, or one where the run may end.
    uint32_t FirstStepFrom(uint32_t next) const {
        const auto passEnd = model_.NextPassEnd();
        for (;; next += settings_.tickMs) {
            if (DueAt(next) || (passEnd && *passEnd <= next) ||
                (nextCue_ < settings_.cues.size() &&
                 settings_.cues[nextCue_].cue->timeMs <= next) ||
                (settings_.maxMs != 0 && next >= settings_.maxMs) ||
                (!Full() && next - lastBusyMs_ >= idleSpanMs_)) {
                return next;
            }
        }
    }

    // Passes over the quiet ticks from next on; the tick to step next. With the device full,
    // the device giving a buffer back ends the quiet: on the virtual clock each tick passed
    // over asks the device (and is observed as a step would), on the real clock the wait ends
    // when the buffer's message comes.
    uint32_t SkipQuietTicks(uint32_t next) {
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
            Observe(next, queued);
            ShowProgress(next);
        }
        return target;
    }

    // ---- Requests ------------------------------------------------------------------------

    // Sends a play request and applies it to the model; false when the sound got no channel
    // or could not be sent.
    bool Play(const TimedCue& timed, uint32_t now) {
        const Cue& cue = *timed.cue;
        const std::string file = FileName(cue.path);
        std::string reason;
        if (!host_.Play(MakeRequest(cue, *timed.sound), reason)) {
            char time[32];
            std::snprintf(time, sizeof time, "%.3f", Seconds(now));
            console_.Error(std::string(time) + " " + cue.alias + " (" + cue.path +
                           ") not sent: " + reason);
            ++unsent_;
            return false;
        }
        // A done line names a command-line sound by its file; a cue's by its alias.
        const std::string& said = cue.line == 0 ? timed.sound->label : cue.alias;
        const auto channel = model_.Play({cue.alias, timed.sound->label, file, said, cue.pair,
                                          cue.priority, cue.loop, timed.sound->dataBytes},
                                         now);
        if (!channel) {
            ++refused_;
            if (settings_.verbose) {
                console_.Warning(
                    "%.3f refused %s (%s): pair %d has no channel free or at priority %d or "
                    "less important",
                    Seconds(now), cue.alias.c_str(), file.c_str(), cue.pair, cue.priority);
            }
            return false;
        }
        for (size_t sound : model_.replaced()) {
            ++replaced_;
            if (settings_.verbose) {
                console_.Warning("%.3f replaced %s (%s) by %s", Seconds(now),
                                 model_.sound(sound).alias.c_str(),
                                 model_.sound(sound).file.c_str(), cue.alias.c_str());
            }
        }
        return true;
    }

    void Issue(const TimedCue& timed, uint32_t now) {
        const Cue& cue = *timed.cue;
        switch (cue.kind) {
            case CueKind::kPlay:
                Play(timed, now);
                break;
            case CueKind::kStop:
                model_.Stop(cue.alias, now);
                host_.Stop(cue.alias);
                break;
            case CueKind::kStopAll:
                model_.StopAll(now);
                host_.StopAll();
                break;
            case CueKind::kActive:
                SetActive(cue.active, now);
                break;
        }
    }

    // The sequence's next sound may start: the one before it has left its channel (ended,
    // stopped or replaced), or there was none.
    bool SequenceReady() const {
        return nextInSequence_ < settings_.sequence.size() &&
               (!sequenceSound_ || !model_.Holds(*sequenceSound_));
    }

    // Starts the sequence's next sound when it may; one that is refused or cannot be sent is
    // passed over for the one after it. True when a request was sent.
    bool ContinueSequence(uint32_t now) {
        bool issued = false;
        while (SequenceReady()) {
            const TimedCue& timed = settings_.sequence[nextInSequence_++];
            sequenceSound_.reset();
            if (Play(timed, now)) {
                sequenceSound_ = model_.LastPlayed();
            }
            issued = true;
            lastBusyMs_ = now;
        }
        return issued;
    }

    void SetActive(bool active, uint32_t now) {
        if (active != active_) {
            if (!active) {
                record_.released.push_back({now, now});
            } else {
                record_.released.back().second = now;
            }
        }
        active_ = active;
        model_.SetActive(active);
        host_.SetActive(active);
    }

    void OnDone(const std::string& alias) { model_.Done(alias, host_.Now()); }

    // ---- The run's course ----------------------------------------------------------------

    void Observe(uint32_t now) { Observe(now, host_.QueuedBuffers()); }
    void Observe(uint32_t now, unsigned queued) {
        if (!settings_.timelinePath.empty()) {
            record_.queued.Note(now, queued);  // only the timeline draws the queue
        }
        if (queued > 0) {
            lastBusyMs_ = now;
        }
        underruns_ = model_.underrunCount();
    }

    bool Finished(uint32_t now) {
        if (Ended(now)) {
            return true;
        }
        if (settings_.maxMs != 0 && now >= settings_.maxMs) {
            cutShort_ = true;
            return true;
        }
        return false;
    }

    // Whether the run has come to its own end: every cue issued and the device idle for the
    // idle span. An open device that ran dry plays nothing more: what the model still holds has
    // ended, and the sequence's next sound starts.
    bool Ended(uint32_t now) {
        if (nextCue_ < settings_.cues.size() || now - lastBusyMs_ < idleSpanMs_) {
            return false;
        }
        if (nextInSequence_ < settings_.sequence.size()) {
            if (active_) {
                model_.EndAll(lastBusyMs_);
            }
            return false;
        }
        if (active_) {
            model_.EndAll(lastBusyMs_);
            return true;
        }
        return model_.Empty();
    }

    void Announce() {
        if (!progress_) {
            return;
        }
        const size_t cues = settings_.cues.size() + settings_.sequence.size();
        size_t sounds = settings_.sequence.size();
        for (const TimedCue& timed : settings_.cues) {
            sounds += timed.cue->kind == CueKind::kPlay ? 1 : 0;
        }
        std::string where = "into " + settings_.outName;
        if (settings_.host.outPath.empty()) {
            where = settings_.host.device == kDryRunBackend
                        ? "on no device (a dry run)"
                        : "on the " + settings_.host.device + " device";
        }
        std::fprintf(stderr, "orvane: %zu sound%s, %zu cue%s, %d buffers of %d bytes, %s\n", sounds,
                     sounds == 1 ? "" : "s", cues, cues == 1 ? "" : "s", settings_.host.buffers,
                     settings_.host.bufferSize, where.c_str());
    }

    // How long the run is to last, when the command line alone says: its sounds one after
    // another (or with --mix together), none looping for ever, or the --max-seconds limit.
    // A cue file can stop and replace sounds, so with one only the limit is known.
    std::optional<uint32_t> ExpectedMs() const {
        std::optional<uint64_t> sounds = 0;
        const auto length = [this](const TimedCue& timed) -> std::optional<uint64_t> {
            if (timed.cue->kind != CueKind::kPlay || timed.cue->line != 0 || timed.cue->loop < 0) {
                return std::nullopt;
            }
            return uint64_t{PassMs(timed.sound->dataBytes, settings_.host.bufferSize)} *
                   (static_cast<uint64_t>(timed.cue->loop) + 1);
        };
        for (const TimedCue& timed : settings_.sequence) {
            const auto one = length(timed);
            sounds = sounds && one ? std::optional<uint64_t>(*sounds + *one) : std::nullopt;
        }
        for (const TimedCue& timed : settings_.cues) {  // --mix: together from time 0
            const auto one = length(timed);
            sounds =
                sounds && one ? std::optional<uint64_t>(std::max(*sounds, *one)) : std::nullopt;
        }
        std::optional<uint32_t> whole;
        if (sounds && *sounds > 0) {
            whole = static_cast<uint32_t>(std::min<uint64_t>(*sounds, UINT32_MAX));
        }
        if (settings_.maxMs != 0) {
            whole = std::min(whole.value_or(settings_.maxMs), settings_.maxMs);
        }
        return whole;
    }

    // What plays: the sequence's sound with its place in it, else the sounds on a channel.
    std::string Playing() const {
        if (sequenceSound_ && model_.Holds(*sequenceSound_)) {
            return std::to_string(nextInSequence_) + "/" +
                   std::to_string(settings_.sequence.size()) + " " +
                   model_.sound(*sequenceSound_).label;
        }
        std::string names;
        for (const size_t sound : model_.OnChannels()) {
            names += (names.empty() ? "" : ", ") + model_.sound(sound).label;
        }
        return names;
    }

    void ShowProgress(uint32_t now) {
        if (!progress_) {
            return;
        }
        const auto wall = std::chrono::steady_clock::now();
        if (wall - lastProgress_ < kProgressEvery) {
            return;
        }
        lastProgress_ = wall;
        ProgressFields fields;
        fields.playing = Printable(Playing());
        fields.playedMs = now;
        fields.wholeMs = wholeMs_;
        fields.peak = model_.recentPeak();
        fields.clipped = model_.clippedCount();
        fields.channels = model_.Occupied();
        fields.queued = host_.QueuedBuffers();
        fields.buffers = settings_.host.buffers;
        fields.underruns = underruns_;
        console_.Progress(ProgressText(fields, TerminalColumns()));
    }

    void Finish(uint32_t end) {
        record_.endMs = end;
        if (!record_.released.empty() && !active_) {
            record_.released.back().second = end;
        }
        model_.Finish(end);
        if (!settings_.timelinePath.empty()) {
            record_.sounds = model_.sounds();
            record_.refused = model_.refused();
            record_.underruns = model_.underruns();
        }
        if (!model_.consistent() && settings_.verbose) {
            console_.Event(
                "# the device's buffers did not match the host's mirror of the service: "
                "heard times may be wrong");
        }
        console_.End();
        if (cutShort_) {
            const bool cuesLeft =
                nextCue_ < settings_.cues.size() || nextInSequence_ < settings_.sequence.size();
            std::fprintf(stderr, "orvane: stopped at the --max-seconds limit of %g s; %s\n",
                         settings_.maxSeconds,
                         cuesLeft ? "cues were still to come" : "sounds were still playing");
        }
        if (progress_) {
            if (gInterrupted != 0) {
                std::fprintf(stderr, "orvane: stopped at %.2f s\n", Seconds(end));
            }
            const size_t played = model_.PlayedCount();
            std::fprintf(stderr,
                         "orvane: %zu sound%s played, %lu replaced, %lu refused, %lu "
                         "underrun%s\n",
                         played, played == 1 ? "" : "s", replaced_, refused_ + unsent_, underruns_,
                         underruns_ == 1 ? "" : "s");
        }
        // As sox warns: said whether or not a terminal watches.
        if (const uint64_t clipped = model_.clippedCount(); clipped > 0) {
            std::fprintf(stderr, "orvane: %llu sample%s clipped\n",
                         static_cast<unsigned long long>(clipped), clipped == 1 ? "" : "s");
        }
    }

    // The level strip: in a render from the file, on a device from the buffers written to it.
    void ReadLevels() {
        if (settings_.timelinePath.empty()) {
            return;
        }
        record_.levels = model_.levels().Columns(record_.endMs, TimelinePlotWidth(record_.endMs));
        record_.clipped =
            model_.clipMarks().Columns(record_.endMs, TimelinePlotWidth(record_.endMs));
        std::string error;
        if (!settings_.host.outPath.empty() &&
            !AddWaveFileLevels(settings_.host.outPath, record_.endMs, record_.levels, error)) {
            Refuse(settings_.outName + ": " + error);
        }
    }

    int WriteTimeline() {
        if (settings_.timelinePath.empty()) {
            return kExitDone;
        }
        std::string error;
        if (!WriteTimelineSvg(*settings_.timeline, record_, error)) {
            return Refuse(settings_.timelinePath + ": " + error);
        }
        return kExitDone;
    }

    const RunSettings& settings_;
    const uint32_t idleSpanMs_;
    const uint32_t writeIntervalMs_;
    const bool progress_;
    Console console_;
    ServiceModel model_;
    TimelineRecord record_;
    size_t nextCue_ = 0;
    size_t nextInSequence_ = 0;
    std::optional<size_t> sequenceSound_;  // the sequence's sound last sent, in the model
    std::optional<uint32_t> wholeMs_;      // how long the run is to last, when known
    uint32_t lastBusyMs_ = 0;
    uint32_t lastDueClock_ = 0;  // the service's last tick due to write, on its clock
    unsigned queued_ = 0;        // buffers the device held after the last step
    unsigned pullBytes_ = 0;     // what the device takes at a time; 0: whole buffers
    int emptyDues_ = 0;
    bool issuedSinceDue_ = false;
    bool issuedLastStep_ = false;
    bool active_ = true;
    bool cutShort_ = false;
    unsigned long underruns_ = 0;
    unsigned long replaced_ = 0;
    unsigned long refused_ = 0;
    unsigned long unsent_ = 0;
    std::chrono::steady_clock::time_point lastProgress_{};
    // Last, so destroyed first: a run that ends by an exception shuts the host down in its
    // destructor, which still hands buffers to model_ and SOUND_DONEs to OnDone.
    SoundHost host_;
};

}  // namespace

uint64_t LongestRunMs(const RunSettings& settings, bool endless) {
    const uint64_t limit = uint64_t{settings.maxMs} + settings.tickMs;
    if (endless) {
        return limit;
    }
    const int bufferSize = settings.host.bufferSize;
    const uint64_t slack =
        uint64_t{BufferMs(bufferSize)} * static_cast<uint64_t>(settings.host.buffers) +
        IdleSpanMs(bufferSize) + settings.tickMs;
    uint64_t longest = settings.cues.empty() ? 0 : settings.cues.back().cue->timeMs;
    longest += slack;
    for (const auto* timed : {&settings.sequence, &settings.cues}) {
        for (const TimedCue& one : *timed) {
            if (one.cue->kind == CueKind::kPlay) {
                const uint64_t passes =
                    one.cue->loop < 0 ? 0 : uint64_t{1} + static_cast<uint64_t>(one.cue->loop);
                longest += passes * PassMs(one.sound->dataBytes, bufferSize) + slack;
            }
        }
    }
    return settings.maxMs == 0 ? longest : std::min(longest, limit);
}

int RunCues(const RunSettings& settings) {
    return PlayRun(settings).Run();
}

}  // namespace orvane
