// What a run of orvane play reads: the cues of the command line and the cue file, and the
// sounds they play, checked and loaded; the refusals of them; and the check that no output
// overwrites an input.
#ifndef ORVANE_APPS_PLAY_INPUTS_H
#define ORVANE_APPS_PLAY_INPUTS_H

#include <cstddef>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "cli/play_options.h"
#include "cues/cue_file.h"
#include "play/prepared_sound.h"

namespace orvane {

// The refusals of the sounds and cue lines, a line each up to a limit: a file that is no cue
// file at all would otherwise give thousands. The rest are counted in one closing line.
class InputRefusals {
  public:
    static constexpr size_t kShown = 20;

    explicit InputRefusals(std::string name) : name_(std::move(name)) {}
    ~InputRefusals();
    InputRefusals(const InputRefusals&) = delete;
    InputRefusals& operator=(const InputRefusals&) = delete;

    void Add(const std::string& text);

  private:
    std::string name_;  // the cue file's, when there is one
    size_t count_ = 0;
};

// The command line's sounds, then the cue file's lines; false after refusals. The command
// line's sounds take the per-sound options; with --mix they go to the pairs in turn.
// The cue file's text is let go once parsed.
bool GatherCues(const PlayOptions& options, CueTable& cues, InputRefusals& refusals);

// Every play cue's sound checked, then, when all pass, loaded (read or converted into memory
// where the request needs it); false after refusals.
bool PrepareSounds(const PlayOptions& options, const CueTable& cues, PreparedSounds& prepared,
                   InputRefusals& refusals);

// The files the run writes must not be ones it reads: the file device empties --out when the
// service opens it, before a sound read by name has played, and the timeline is written over
// its path at the end. False after a refusal for each output that names an input.
bool OutputsSpareInputs(const PlayOptions& options, const CueTable& cues);

}  // namespace orvane

#endif
