// What a run of orvane play tells as it goes: the opening line, the sounds refused, replaced or
// not sent (with --verbose), the progress line on a terminal, and the closing lines.
#ifndef ORVANE_APPS_RUN_REPORT_H
#define ORVANE_APPS_RUN_REPORT_H

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>

#include "cues/cue_file.h"
#include "play/console.h"
#include "play/play_run.h"
#include "play/progress_text.h"

namespace orvane {

// How a run ended, for its closing lines.
struct RunEnd {
    uint32_t endMs = 0;
    bool consistent = true;    // the device's buffers matched the host's mirror of the service
    bool cutShort = false;     // ended at the --max-seconds limit
    bool cuesLeft = false;     // cues or sounds of the sequence were still to come
    bool interrupted = false;  // ended by Ctrl-C
    size_t played = 0;         // sounds heard
    uint64_t clipped = 0;      // samples the mix clipped
};

class RunReport {
  public:
    explicit RunReport(const RunSettings& settings);

    // Where the lines go; the model's --verbose lines are written through it too.
    Console& console() { return console_; }

    // The opening line on a terminal, and with --verbose the legend of the event lines.
    void Open();

    // A request that could not be sent, at now.
    void NotSent(uint32_t now, const Cue& cue, const std::string& reason);
    // A sound that got no channel; file: its file's name.
    void Refused(uint32_t now, const Cue& cue, const std::string& file);
    // A sound (alias, file) that another (by) replaced.
    void Replaced(uint32_t now, const std::string& alias, const std::string& file,
                  const std::string& by);
    // The underruns the device had so far.
    void Underruns(unsigned long count) { underruns_ = count; }
    unsigned long underruns() const { return underruns_; }

    // Whether the progress line is to be drawn again now: on a terminal, a tenth of a second
    // of the wall clock after it last was.
    bool ProgressDue();
    void Progress(const ProgressFields& fields);

    // The closing lines: the limit or Ctrl-C that ended the run, on a terminal the counts, and
    // the clipped samples.
    void Close(const RunEnd& end);

    // Whether a request could not be sent.
    bool AnyUnsent() const { return unsent_ > 0; }

  private:
    const RunSettings& settings_;
    const bool progress_;
    Console console_;
    std::chrono::steady_clock::time_point lastProgress_{};
    unsigned long underruns_ = 0;
    unsigned long replaced_ = 0;
    unsigned long refused_ = 0;
    unsigned long unsent_ = 0;
};

}  // namespace orvane

#endif
