// The lines a run of orvane play prints.
#include "play/run_report.h"

#include <unistd.h>

#include <cstdio>

#include "play/sound_host.h"

namespace orvane {
namespace {

// Turns the events of a run into lines of text and running counts. The constructor tests once
// whether standard error is a terminal, and that answer decides whether the opening line, the
// progress line and the closing counts appear. While the run goes on, NotSent, Refused and
// Replaced raise counters whether or not they print, and Close adds them up in its summary, so it
// belongs after the last event. The caller asks ProgressDue before it builds the fields for
// Progress.
constexpr uint32_t kMsPerSecond = 1000;
constexpr auto kProgressEvery = std::chrono::milliseconds(100);

double Seconds(uint32_t ms) {
    return static_cast<double>(ms) / kMsPerSecond;
}

}  // namespace

// Keeps a reference to settings, which must outlive the report. console_ is built from progress_,
// so progress_ has to stay declared before it in the class.
RunReport::RunReport(const RunSettings& settings)
    : settings_(settings),
      progress_(isatty(STDERR_FILENO) != 0),
      console_(progress_, settings.eventsToStandardError ? stderr : stdout) {}

void RunReport::Open() {
    if (progress_) {
        const size_t cues = settings_.cues.size() + settings_.sequence.size();
        size_t sounds = settings_.sequence.size();
        for (const TimedCue& timed : settings_.cues) {
            // Only play cues add a sound, while every cue counts as a cue: 3 sequence sounds, 2
            // play cues and 1 cue of another kind give 5 sounds and 6 cues.
            sounds += timed.cue.kind == CueKind::kPlay ? 1 : 0;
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
    if (settings_.verbose) {
        console_.Event(
            "# seconds from the start: done, when the device had played the sound's first "
            "pass; replaced or refused, when it was requested");
    }
}

void RunReport::NotSent(uint32_t now, const Cue& cue, const std::string& reason) {
    char time[32];
    std::snprintf(time, sizeof time, "%.3f", Seconds(now));
    console_.Error(std::string(time) + " " + cue.PlayAlias() + " (" + std::string(cue.path) +
                   ") not sent: " + reason);
    // Counted apart from refused_, because AnyUnsent looks at this count alone.
    ++unsent_;
}

void RunReport::Refused(uint32_t now, const Cue& cue, const std::string& file) {
    ++refused_;
    if (settings_.verbose) {
        console_.Warning(
            "%.3f refused %s (%s): pair %d has no channel free or at priority %d or "
            "less important",
            Seconds(now), cue.PlayAlias().c_str(), file.c_str(), cue.pair, cue.priority);
    }
}

void RunReport::Replaced(uint32_t now, const std::string& alias, const std::string& file,
                         const std::string& by) {
    ++replaced_;
    if (settings_.verbose) {
        console_.Warning("%.3f replaced %s (%s) by %s", Seconds(now), alias.c_str(), file.c_str(),
                         by.c_str());
    }
}

bool RunReport::ProgressDue() {
    if (!progress_) {
        return false;
    }
    const auto wall = std::chrono::steady_clock::now();
    if (wall - lastProgress_ < kProgressEvery) {
        return false;
    }
    // A true answer uses up the interval: a caller that then draws nothing waits another 100 ms
    // for the next one.
    lastProgress_ = wall;
    return true;
}

void RunReport::Progress(const ProgressFields& fields) {
    console_.Progress(ProgressText(fields, TerminalColumns()));
}

void RunReport::Close(const RunEnd& end) {
    if (!end.consistent && settings_.verbose) {
        console_.Event(
            "# the device's buffers did not match the host's mirror of the service: "
            "heard times may be wrong");
    }
    // Comes after the last Event and before the lines below, which go straight to stderr and not
    // through console_.
    console_.End();
    if (end.cutShort) {
        std::fprintf(stderr, "orvane: stopped at the --max-seconds limit of %g s; %s\n",
                     settings_.maxSeconds,
                     end.cuesLeft ? "cues were still to come" : "sounds were still playing");
    }
    if (progress_) {
        if (end.interrupted) {
            std::fprintf(stderr, "orvane: stopped at %.2f s\n", Seconds(end.endMs));
        }
        // Requests refused and requests not sent share one figure: 2 refused and 1 not sent print
        // as 3 refused. The underruns are the total last handed to Underruns, not a sum made here.
        std::fprintf(stderr,
                     "orvane: %zu sound%s played, %lu replaced, %lu refused, %lu "
                     "underrun%s\n",
                     end.played, end.played == 1 ? "" : "s", replaced_, refused_ + unsent_,
                     underruns_, underruns_ == 1 ? "" : "s");
    }
    // As sox warns: said whether or not a terminal watches.
    if (end.clipped > 0) {
        std::fprintf(stderr, "orvane: %llu sample%s clipped\n",
                     static_cast<unsigned long long>(end.clipped), end.clipped == 1 ? "" : "s");
    }
}

}  // namespace orvane
