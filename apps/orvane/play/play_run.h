// One run of orvane play: cues issued on time through a SoundHost (cue_sequence.h), stepped
// tick by tick (tick_schedule.h) and told as it goes (run_report.h), and the service model
// (service_model.h) kept from every request, tick and report. The run's end is decided from
// the device's queue and the model's channels, which also pace the sequence and feed the
// progress line, --verbose and the timeline; the model's mirror of the buffer cycle gives the
// heard times that --verbose reports and the timeline draws.
#ifndef ORVANE_APPS_PLAY_RUN_H
#define ORVANE_APPS_PLAY_RUN_H

#include <string>
#include <vector>

#include "cues/cue_file.h"
#include "files/output_file.h"
#include "play/prepared_sound.h"
#include "play/sound_host.h"
#include "play/timed_cues.h"

namespace orvane {

struct RunSettings {
    HostSettings host;
    TimedCues cues;      // by time
    TimedCues sequence;  // played one after another from time 0
    uint32_t tickMs = 10;
    uint32_t maxMs = 0;     // 0: no limit
    double maxSeconds = 0;  // the limit as given, for saying so
    bool verbose = false;
    std::string timelinePath;
    OutputFile* timeline = nullptr;  // opened on timelinePath before the run, committed at its end
    std::string outName;  // the render's file as the user named it (host.outPath is where it
                          // is written until it is complete)
    std::string title;
    bool eventsToStandardError = false;  // standard output carries the render
};

// The longest the run can last on its clock, in ms: with a limit, the limit and the tick that
// reaches it, unless the run ends sooner by itself. A run that can end by itself ends by then:
// its last cue, then every sound's passes one after another, each with the device's buffers
// and the idle span after it (a sound that loops for ever is stopped by a later cue).
uint64_t LongestRunMs(const RunSettings& settings, bool endless);

// Plays the run to its end: every cue and every sound of the sequence issued and the device
// idle for one buffer's duration plus the write interval (with no sound left while the device
// is released), maxMs, or Ctrl-C (every sound stopped). The exit status: 1 when a request
// could not be sent. Throws std::runtime_error (one line) when the host cannot start, and when
// the service did not play a sound whole (ServiceModel::lost), which also ends the run.
int RunCues(const RunSettings& settings);

}  // namespace orvane

#endif
