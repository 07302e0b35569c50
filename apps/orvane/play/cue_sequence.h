// The sounds and cues of a run of orvane play, issued in their order: the cue file's cues at
// their times, the command line's sounds one after another (each when the one before has left
// its channel), each request sent to the host and applied to the service model.
#ifndef ORVANE_APPS_CUE_SEQUENCE_H
#define ORVANE_APPS_CUE_SEQUENCE_H

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "cues/cue_file.h"
#include "play/play_run.h"
#include "play/run_report.h"
#include "play/service_model.h"
#include "play/sound_host.h"

namespace orvane {

class CueSequence {
  public:
    CueSequence(const RunSettings& settings, SoundHost& host, ServiceModel& model,
                RunReport& report)
        : settings_(settings), host_(host), model_(model), report_(report) {}

    // Issues the cues due at now and starts the sequence's next sounds when they may; true
    // when anything was issued.
    bool IssueDue(uint32_t now);

    // The sequence's next sound may start: the one before it has left its channel (ended,
    // stopped or replaced), or there was none.
    bool SequenceReady() const;

    // The time of the next cue to issue, when one is left.
    std::optional<uint32_t> NextCueMs() const;
    bool CuesLeft() const { return nextCue_ < settings_.cues.size(); }
    bool SequenceLeft() const { return nextInSequence_ < settings_.sequence.size(); }

    // Whether the device is open: no "active 0" cue released it, or a later one took it back.
    bool active() const { return active_; }

    // What plays: the sequence's sound with its place in it, else the sounds on a channel.
    std::string Playing() const;

    // The spans the device was released, a span still open ending at end.
    std::vector<std::pair<uint32_t, uint32_t>> ReleasedUntil(uint32_t end) const;

  private:
    // Sends a play request and applies it to the model; false when the sound got no channel
    // or could not be sent.
    bool Play(const TimedCue& timed, uint32_t now);
    void Issue(const TimedCue& timed, uint32_t now);
    // Starts the sequence's next sound when it may; one that is refused or cannot be sent is
    // passed over for the one after it. True when a request was sent.
    bool ContinueSequence(uint32_t now);
    void SetActive(bool active, uint32_t now);

    const RunSettings& settings_;
    SoundHost& host_;
    ServiceModel& model_;
    RunReport& report_;
    size_t nextCue_ = 0;
    size_t nextInSequence_ = 0;
    std::optional<size_t> sequenceSound_;  // the sequence's sound last sent, in the model
    bool active_ = true;
    std::vector<std::pair<uint32_t, uint32_t>> released_;  // device released from, to
};

// How long the run is to last, when the command line alone says: its sounds one after
// another (or with --mix together), none looping for ever, or the --max-seconds limit.
// A cue file can stop and replace sounds, so with one only the limit is known.
std::optional<uint32_t> ExpectedRunMs(const RunSettings& settings);

// Why the run cannot end by itself, or nullopt when it can: a sound that loops for ever with
// no later cue to stop or replace it (a sound of the same alias), or a device released by the
// last "active" cue, whose held sounds never end. The sequence counts as issued before the
// cues; cuesPath: the cue file as given, for naming its lines.
std::optional<std::string> EndlessBecause(const std::string& cuesPath, const TimedCues& sequence,
                                          const TimedCues& cues);

}  // namespace orvane

#endif
