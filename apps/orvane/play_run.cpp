// The run loop of orvane play: one step per tick, in the order a host's message loop has it.
#include "play_run.h"

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>

#include "channel_model.h"
#include "commands.h"
#include "heard_times.h"
#include "orvane/sound.h"
#include "timeline_svg.h"

namespace orvane {
namespace {

// Plays a run's cues tick by tick and gathers what happened into a timeline record. Play and stop
// requests go to three members: model_, which tracks the channels and helps decide the end,
// heard_, which supplies the record's sounds, refusals and underruns, and host_, which carries
// them out. After each tick the queued buffers are noted, and they keep the run alive until the
// device has been idle long enough. Once the loop ends, the host is shut down, the record is
// completed and the timeline is written if a path was given.
constexpr uint32_t kMsPerSecond = 1000;
constexpr auto kProgressEvery = std::chrono::milliseconds(100);

volatile std::sig_atomic_t gInterrupted = 0;

// Only sets a flag, as little else is allowed in a signal handler; the loop looks at it once per
// step.
extern "C" void OnInterrupt(int) {
    gInterrupted = 1;
}

// The service's pacing: a buffer's duration, and a quarter of it between writes.
uint32_t BufferMs(int bufferSize) {
    // Multiplying before dividing keeps the loss below one millisecond; the 32-bit product holds
    // for sizes up to 4294967 bytes.
    return kMsPerSecond * static_cast<uint32_t>(bufferSize) / SOUND_SAMPLES_PER_SECOND;
}

uint32_t IdleSpanMs(int bufferSize) {
    // A buffer of 100 ms gives 100 + 25 = 125 ms.
    return BufferMs(bufferSize) + (BufferMs(bufferSize) >> 2);
}

// A pass of a sound takes a fill cycle for each block, one buffer's duration apiece.
uint32_t PassMs(uint64_t dataBytes, int bufferSize) {
    const uint64_t size = static_cast<uint64_t>(bufferSize);
    // Rounds up, as a part-filled block still takes a whole cycle: 10000 bytes in buffers of 4096
    // make 3 blocks. A sound with no data counts as one block.
    const uint64_t blocks = std::max<uint64_t>(1, (dataBytes + size - 1) / size);
    return static_cast<uint32_t>(std::min<uint64_t>(blocks * BufferMs(bufferSize), UINT32_MAX));
}

double Seconds(uint32_t ms) {
    return static_cast<double>(ms) / kMsPerSecond;
}

class PlayRun {
  public:
    explicit PlayRun(const RunSettings& settings)
        : settings_(settings),
          idleSpanMs_(IdleSpanMs(settings.host.bufferSize)),
          progress_(isatty(STDERR_FILENO) != 0),
          heard_(settings.host.buffers, settings.host.bufferSize, settings.host.device != "none") {
        record_.buffers = settings.host.buffers;
        record_.title = settings.title;
        if (settings.verbose) {
            heard_.OnLine([](const std::string& line) { std::printf("%s\n", line.c_str()); });
        }
        // Without an output file there is nothing to read the levels from afterwards, so they are
        // taken from the buffers as they go by.
        if (settings.host.outPath.empty()) {
            heard_.TapLevels();
        }
        host_.Listen(&heard_);
    }

    int Run() {
        std::string error;
        if (!host_.Start(
                settings_.host, [this](const std::string& alias) { OnDone(alias); }, error)) {
            return Refuse(error);
        }
        Announce();
        if (settings_.verbose) {
            std::printf(
                "# seconds from the start: done, when the device had played the sound's first "
                "pass; refused, when it was requested\n");
        }
        // The handler stands only while the loop polls its flag; afterwards Ctrl-C ends the
        // process as usual.
        std::signal(SIGINT, OnInterrupt);
        Loop();
        std::signal(SIGINT, SIG_DFL);
        // Taken before the shutdown, so that the time this takes does not count as part of the
        // run.
        const uint32_t end = host_.Now();
        host_.Shutdown();
        Finish(end);
        // Needs the record's endMs, which Finish sets.
        ReadLevels();
        return WriteTimeline();
    }

  private:
    void Loop() {
        uint32_t next = 0;
        for (;;) {
            const uint32_t now = host_.Now();
            host_.Pump();
            host_.Slice();  // SOUND_DONEs of the last tick, before this step's requests
            if (gInterrupted != 0) {
                host_.StopAll();
                model_.StopAll(now);
                heard_.StopAll(now);
                // One more tick after the stop requests, before the loop is left, with heard_ told
                // of it as after any other.
                host_.Tick();
                heard_.Ticked(now);
                break;
            }
            // Issues every cue that has come due, in list order. The list must be in time order: a
            // late cue holds back those behind it.
            while (nextCue_ < settings_.cues.size() && settings_.cues[nextCue_].cue.timeMs <= now) {
                Issue(settings_.cues[nextCue_++], now);
                lastBusyMs_ = now;
            }
            host_.Tick();
            heard_.Ticked(now);
            // Must come before Finished, which relies on the lastBusyMs_ updated here.
            Observe(now);
            model_.Advance(now);
            if (Finished(now)) {
                break;
            }
            ShowProgress(now);
            next += settings_.tickMs;
            // With ticks of 10 ms and next at 500, a step at 590 keeps the schedule and catches
            // up, while one at 650 restarts it from 650.
            if (next + 10 * settings_.tickMs < now) {
                next = now;  // fell far behind the real clock: do not burst
            }
            host_.WaitUntil(next);
        }
    }

    void Issue(const TimedCue& timed, uint32_t now) {
        const Cue& cue = timed.cue;
        switch (cue.kind) {
            case CueKind::kPlay: {
                const uint32_t passMs = PassMs(timed.sound->dataBytes, settings_.host.bufferSize);
                const auto channel = model_.Play(cue.alias, timed.sound->label, cue.pair,
                                                 cue.priority, cue.loop, passMs, now);
                // The model's answer only decides the message: the request goes on to heard_ and
                // the host either way.
                if (!channel && settings_.verbose) {
                    std::printf(
                        "%.3f refused %s (%s): pair %d has no channel free or at "
                        "priority %d or less important\n",
                        Seconds(now), cue.alias.c_str(), cue.path.c_str(), cue.pair, cue.priority);
                }
                heard_.Play(cue.alias, timed.sound->label,
                            std::filesystem::path(timed.sound->path).filename().string(), cue.pair,
                            cue.priority, cue.loop, timed.sound->dataBytes, now);
                host_.Play(MakeRequest(cue, *timed.sound));
                break;
            }
            case CueKind::kStop:
                model_.Stop(cue.alias, now);
                heard_.Stop(cue.alias, now);
                host_.Stop(cue.alias);
                break;
            case CueKind::kStopAll:
                model_.StopAll(now);
                heard_.StopAll(now);
                host_.StopAll();
                break;
            case CueKind::kActive:
                SetActive(cue.active, now);
                break;
        }
    }

    void SetActive(bool active, uint32_t now) {
        // Only a change of state opens or closes a released stretch, so repeated cues add none. As
        // active_ starts true, a stretch has been opened before back() is used.
        if (active != active_) {
            if (!active) {
                record_.released.push_back({now, now});
            } else {
                record_.released.back().second = now;
            }
        }
        active_ = active;
        heard_.SetActive(active);
        host_.SetActive(active);
    }

    void OnDone(const std::string& alias) {
        const uint32_t now = host_.Now();
        // The model is asked first, because its answer tells whether the alias was playing there;
        // if not, the verbose line says so.
        const bool known = model_.Done(alias, now);
        heard_.Done(alias, now, known ? "" : " (not playing in the host's channel model)");
    }

    void Observe(uint32_t now) {
        const unsigned queued = host_.QueuedBuffers();
        // Only changes are kept: counts of 0, 2, 2, 3 over four ticks leave three entries, each
        // with the time it was first seen.
        if (record_.queued.empty() || record_.queued.back().second != queued) {
            record_.queued.push_back({now, queued});
        }
        if (queued > 0) {
            lastBusyMs_ = now;
        }
        underruns_ = heard_.underruns().size();
    }

    bool Finished(uint32_t now) {
        // The limit ends the run even with cues left or sounds playing; 0 means no limit.
        if (settings_.maxMs != 0 && now >= settings_.maxMs) {
            return true;
        }
        // The subtraction is unsigned but cannot wrap, since lastBusyMs_ is only set to times
        // already reached. With a span of 125 ms and the last activity at 1000, the run goes on
        // until 1125.
        if (nextCue_ < settings_.cues.size() || now - lastBusyMs_ < idleSpanMs_) {
            return false;
        }
        if (active_ && settings_.host.device != "none") {
            model_.EndAll(lastBusyMs_);  // an open device that ran dry plays nothing more
            return true;
        }
        // While the device is released, empty buffers do not prove the sounds are over, so the
        // model must have no sound left. With the device "none" the idle span alone is enough.
        return model_.Empty() || settings_.host.device == "none";
    }

    void Announce() {
        if (!progress_) {
            return;
        }
        size_t sounds = 0;
        for (const TimedCue& timed : settings_.cues) {
            sounds += timed.cue.kind == CueKind::kPlay ? 1 : 0;
        }
        const std::string where = settings_.host.outPath.empty()
                                      ? "on the " + settings_.host.device + " device"
                                      : "into " + settings_.host.outPath;
        std::fprintf(stderr, "orvane: %zu sound%s, %zu cue%s, %d buffers of %d bytes, %s\n", sounds,
                     sounds == 1 ? "" : "s", settings_.cues.size(),
                     settings_.cues.size() == 1 ? "" : "s", settings_.host.buffers,
                     settings_.host.bufferSize, where.c_str());
    }

    void ShowProgress(uint32_t now) {
        // Limited by wall time, not by the run's clock, which need not keep the same pace.
        const auto wall = std::chrono::steady_clock::now();
        if (!progress_ || wall - lastProgress_ < kProgressEvery) {
            return;
        }
        lastProgress_ = wall;
        std::fprintf(stderr, "\r%8.2f s  channels %d/4  queued %u/%d  underruns %lu ", Seconds(now),
                     model_.Occupied(), host_.QueuedBuffers(), settings_.host.buffers, underruns_);
    }

    void Finish(uint32_t end) {
        record_.endMs = end;
        // A stretch still released when the run ends has no closing cue, so it is closed at the
        // end time.
        if (!record_.released.empty() && !active_) {
            record_.released.back().second = end;
        }
        heard_.Finish(end);
        record_.sounds = heard_.sounds();
        record_.refused = heard_.refused();
        record_.underruns = heard_.underruns();
        if (!heard_.consistent() && settings_.verbose) {
            std::printf(
                "# the device's buffers did not match the host's mirror of the service: "
                "heard times may be wrong\n");
        }
        if (progress_) {
            // Returns to the line's start and erases the progress text before anything else is
            // printed.
            std::fprintf(stderr, "\r\033[K");
            if (gInterrupted != 0) {
                std::fprintf(stderr, "orvane: stopped at %.2f s\n", Seconds(end));
            }
        }
    }

    // The level strip: in a render from the file, on a device from the buffers written to it.
    void ReadLevels() {
        if (settings_.timelinePath.empty()) {
            return;
        }
        std::string error;
        if (!settings_.host.outPath.empty() &&
            !heard_.levels().AddWaveFile(settings_.host.outPath, error)) {
            // Refuse's exit code is not passed on: the run is over, and the timeline is still
            // written.
            Refuse(settings_.host.outPath + ": " + error);
        }
        record_.levels = heard_.levels().Columns(record_.endMs, TimelinePlotWidth(record_.endMs));
    }

    int WriteTimeline() {
        if (settings_.timelinePath.empty()) {
            return kExitDone;
        }
        std::string error;
        if (!WriteTimelineSvg(settings_.timelinePath, record_, error)) {
            return Refuse(settings_.timelinePath + ": " + error);
        }
        return kExitDone;
    }

    // Held by reference, so the caller's settings must outlive the run.
    const RunSettings& settings_;
    const uint32_t idleSpanMs_;
    const bool progress_;
    SoundHost host_;
    ChannelModel model_;
    HeardTimes heard_;
    TimelineRecord record_;
    size_t nextCue_ = 0;
    uint32_t lastBusyMs_ = 0;
    bool active_ = true;
    unsigned long underruns_ = 0;
    std::chrono::steady_clock::time_point lastProgress_{};
};

}  // namespace

int RunCues(const RunSettings& settings) {
    return PlayRun(settings).Run();
}

}  // namespace orvane
