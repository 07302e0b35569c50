// TimedCues: a stretch of the cue table read in issue order.
#include "play/timed_cues.h"

namespace orvane {

// Gives a run its cues as a view over the caller's table: pointers, a range and, only when times
// are out of order, an index list.
TimedCues TimedCues::AsTheyStand(const CueTable& table, const PreparedSounds& sounds, size_t first,
                                 size_t count) {
    TimedCues cues;
    cues.table_ = &table;
    cues.sounds_ = &sounds;
    cues.first_ = first;
    cues.count_ = count;
    return cues;
}

TimedCues TimedCues::ByTime(const CueTable& table, const PreparedSounds& sounds, size_t first) {
    TimedCues cues = AsTheyStand(table, sounds, first, table.size() - first);
    if (!InTimeOrder(table, first)) {
        cues.order_ = TimeOrder(table, first);
    }
    return cues;
}

TimedCue TimedCues::operator[](size_t at) const {
    // Sounds are looked up by the cue's index in the table, not its position in the run.
    const size_t index = Index(at);
    Cue cue = (*table_)[index];
    const PreparedSound* sound = sounds_->For(index, cue);
    return {cue, sound};
}

}  // namespace orvane
