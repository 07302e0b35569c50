// One run of orvane play: its parts put together. The cues and the sequence are issued by
// CueSequence, the ticks and waits are TickSchedule's, the lines RunReport's; the run keeps the
// service model from every request, tick and report, decides the run's end, and draws the
// timeline.
#include "play/play_run.h"

#include <algorithm>
#include <csignal>
#include <stdexcept>

#include "cli/commands.h"
#include "play/cue_sequence.h"
#include "play/progress_text.h"
#include "play/run_report.h"
#include "play/service_model.h"
#include "play/tick_schedule.h"
#include "play/timeline_fill.h"
#include "text/printable_text.h"
#include "timeline/timeline_svg.h"

namespace orvane {
namespace {

volatile std::sig_atomic_t gInterrupted = 0;

// The line for a sound the service took and did not play whole. A SOUND_DONE that never came
// may have been lost after the sound played: the line says both.
std::string NotPlayedWhole(const LostSound& lost) {
    const PlayedSound& sound = lost.request;
    const std::string name =
        sound.said == sound.file ? sound.file : sound.said + " (" + sound.file + ")";
    if (lost.how == Loss::kSilent) {
        return name +
               " was not played whole: the sound service could not read it and played silence "
               "in its place";
    }
    return name +
           " may not have been played whole: the sound service dropped it or its SOUND_DONE "
           "(out of memory)";
}

extern "C" void OnInterrupt(int) {
    gInterrupted = 1;
}

class PlayRun {
  public:
    explicit PlayRun(const RunSettings& settings)
        : settings_(settings),
          report_(settings),
          model_(settings.host.buffers, settings.host.bufferSize),
          sequence_(settings, host_, model_, report_),
          schedule_(settings, host_, sequence_, gInterrupted),
          wholeMs_(ExpectedRunMs(settings)) {
        record_.buffers = settings.host.buffers;
        record_.title = settings.title;
        if (settings.verbose) {
            model_.OnLine(
                [this](const std::string& line) { report_.console().Event("%s", line.c_str()); });
        }
        if (settings.timelinePath.empty()) {
            model_.ForgetFinished();
        } else if (settings.host.outPath.empty()) {
            // A render's level strip is read from its file instead.
            model_.TapLevels(settings.host.device == kDryRunBackend);
        }
        host_.Listen(&model_);
    }

    int Run() {
        std::string error;
        if (!host_.Start(
                settings_.host, [this](const std::string& alias) { OnDone(alias); }, error)) {
            throw std::runtime_error(error);  // nothing has run: a render is not placed
        }
        report_.Open();
        // Ctrl-C during the run stops the sounds; before and after it, it ends orvane as the
        // handler in place has it.
        struct sigaction interrupt {};
        interrupt.sa_handler = OnInterrupt;
        interrupt.sa_flags = SA_RESTART;
        sigemptyset(&interrupt.sa_mask);
        struct sigaction before {};
        sigaction(SIGINT, &interrupt, &before);
        schedule_.Loop([this](uint32_t now) { return Step(now); },
                       [this](uint32_t at, unsigned queued) {
                           Observe(at, queued);
                           ShowProgress(at);
                       });
        sigaction(SIGINT, &before, nullptr);
        host_.Slice();  // the SOUND_DONEs the last tick posted
        model_.DonesDelivered();
        const uint32_t end = host_.Now();
        host_.Shutdown();
        Finish(end);
        ReadLevels();
        const int timeline = WriteTimeline();
        return report_.AnyUnsent() ? kExitRefused : timeline;
    }

  private:
    // The step at now; true when the run is over.
    bool Step(uint32_t now) {
        host_.Pump();
        host_.Slice();  // SOUND_DONEs of the last tick, before this step's requests
        model_.DonesDelivered();
        if (gInterrupted != 0) {
            host_.StopAll();
            model_.StopAll(now);
            host_.Tick();
            model_.Ticked(now);
            return true;
        }
        const bool issued = sequence_.IssueDue(now);
        if (issued) {
            schedule_.Busy(now);
        }
        const bool due = schedule_.Due(now);
        host_.Tick();
        model_.Ticked(now);
        Observe(now, host_.QueuedBuffers());
        schedule_.Settle(issued, due);
        if (WaveFileError() != 0) {
            return true;  // the render cannot be completed: the caller says so
        }
        if (Finished(now)) {
            return true;
        }
        ShowProgress(now);
        return false;
    }

    void OnDone(const std::string& alias) { model_.Done(alias, host_.Now()); }

    void Observe(uint32_t now, unsigned queued) {
        if (!settings_.timelinePath.empty()) {
            record_.queued.Note(now, queued);  // only the timeline draws the queue
        }
        if (queued > 0) {
            schedule_.Busy(now);
        }
        report_.Underruns(model_.underrunCount());
    }

    bool Finished(uint32_t now) {
        // A lost sound fails the run with its line once the run has ended.
        if (model_.lost()) {
            return true;
        }
        if (sequence_.active() && !model_.Empty() && Idle(now)) {
            model_.NotHeld();
            return true;
        }
        if (Ended(now)) {
            return true;
        }
        if (settings_.maxMs != 0 && now >= settings_.maxMs) {
            cutShort_ = true;
            return true;
        }
        return false;
    }

    // Whether the run has come to its own end: every cue and sound of the sequence issued and
    // the device idle for the idle span. A released device holds its sounds: the run goes on
    // until they end or the limit.
    bool Ended(uint32_t now) {
        if (sequence_.CuesLeft() || sequence_.SequenceLeft() || !Idle(now)) {
            return false;
        }
        return sequence_.active() || model_.Empty();
    }

    // Whether the device has been idle for the idle span: nothing issued, no buffer queued.
    bool Idle(uint32_t now) const { return now - schedule_.lastBusyMs() >= schedule_.idleSpanMs(); }

    void ShowProgress(uint32_t now) {
        if (!report_.ProgressDue()) {
            return;
        }
        ProgressFields fields;
        fields.playing = Printable(sequence_.Playing());
        fields.playedMs = now;
        fields.wholeMs = wholeMs_;
        fields.peak = model_.recentPeak();
        fields.clipped = model_.clippedCount();
        fields.channels = model_.Occupied();
        fields.queued = host_.QueuedBuffers();
        fields.buffers = settings_.host.buffers;
        fields.underruns = report_.underruns();
        report_.Progress(fields);
    }

    void Finish(uint32_t end) {
        record_.endMs = end;
        record_.released = sequence_.ReleasedUntil(end);
        model_.Finish(end);
        if (const auto& lost = model_.lost()) {
            throw std::runtime_error(NotPlayedWhole(*lost));  // no render or timeline is placed
        }
        if (!settings_.timelinePath.empty()) {
            FillTimeline(model_, record_);
        }
        RunEnd how;
        how.endMs = end;
        how.consistent = model_.consistent();
        how.cutShort = cutShort_;
        how.cuesLeft = sequence_.CuesLeft() || sequence_.SequenceLeft();
        how.interrupted = gInterrupted != 0;
        how.played = model_.PlayedCount();
        how.clipped = model_.clippedCount();
        report_.Close(how);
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
    RunReport report_;
    ServiceModel model_;
    TimelineRecord record_;
    CueSequence sequence_;
    TickSchedule schedule_;
    std::optional<uint32_t> wholeMs_;  // how long the run is to last, when known
    bool cutShort_ = false;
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
    uint64_t longest = settings.cues.empty() ? 0 : settings.cues.TimeMs(settings.cues.size() - 1);
    longest += slack;
    for (const auto* timed : {&settings.sequence, &settings.cues}) {
        for (const TimedCue& one : *timed) {
            if (one.cue.kind == CueKind::kPlay) {
                longest += PlayMs(one.sound->dataBytes, bufferSize, one.cue.loop) + slack;
            }
        }
    }
    return settings.maxMs == 0 ? longest : std::min(longest, limit);
}

int RunCues(const RunSettings& settings) {
    return PlayRun(settings).Run();
}

}  // namespace orvane
