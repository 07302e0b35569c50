// TimedCues: the cues of a run in the order they are issued, each with its prepared sound. They
// are a stretch of the run's cue table, in time order or as they stand; a stretch that stands
// in time order already, as cue files mostly do, needs no order of its own. The table and the
// sounds belong to the caller and outlive the run.
#ifndef ORVANE_APPS_TIMED_CUES_H
#define ORVANE_APPS_TIMED_CUES_H

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <vector>

#include "cues/cue_table.h"
#include "play/prepared_sound.h"

namespace orvane {

// A cue of the run and its sound.
struct TimedCue {
    Cue cue;
    const PreparedSound* sound = nullptr;  // play cues
};

class TimedCues {
  public:
    class Iterator;

    TimedCues() = default;
    // The cues [first, first + count) of table as they stand.
    static TimedCues AsTheyStand(const CueTable& table, const PreparedSounds& sounds, size_t first,
                                 size_t count);
    // The cues from first to the table's end by time, in their order among equal times.
    static TimedCues ByTime(const CueTable& table, const PreparedSounds& sounds, size_t first);

    size_t size() const { return count_; }
    bool empty() const { return count_ == 0; }
    TimedCue operator[](size_t at) const;
    // The cue alone, without finding its sound.
    Cue CueAt(size_t at) const { return (*table_)[Index(at)]; }
    TimedCue back() const { return (*this)[count_ - 1]; }
    uint32_t TimeMs(size_t at) const { return table_->TimeMs(Index(at)); }

    Iterator begin() const;
    Iterator end() const;

  private:
    size_t Index(size_t at) const { return order_.empty() ? first_ + at : order_[at]; }

    const CueTable* table_ = nullptr;
    const PreparedSounds* sounds_ = nullptr;
    size_t first_ = 0;
    size_t count_ = 0;
    std::vector<uint32_t> order_;  // the table's indexes; empty: first_, first_ + 1, ...
};

class TimedCues::Iterator {
  public:
    using iterator_category = std::input_iterator_tag;
    using value_type = TimedCue;
    using difference_type = std::ptrdiff_t;
    using pointer = void;
    using reference = TimedCue;

    Iterator(const TimedCues& cues, size_t at) : cues_(&cues), at_(at) {}
    TimedCue operator*() const { return (*cues_)[at_]; }
    Iterator& operator++() {
        ++at_;
        return *this;
    }
    bool operator==(const Iterator& other) const { return at_ == other.at_; }

  private:
    const TimedCues* cues_;
    size_t at_;
};

inline TimedCues::Iterator TimedCues::begin() const {
    return {*this, 0};
}
inline TimedCues::Iterator TimedCues::end() const {
    return {*this, count_};
}

}  // namespace orvane

#endif
