// The output's level over a run: the peak distance from silence (127) in each slot of a few
// samples, placed where the device played them, for the timeline's strip under the lanes.
#ifndef ORVANE_APPS_LEVEL_STRIP_H
#define ORVANE_APPS_LEVEL_STRIP_H

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace orvane {

class LevelStrip {
  public:
    static constexpr uint32_t kSlotSamples = 16;

    // samples played from sample position at (at / 11025 s after the run's start) on.
    void Add(uint64_t at, std::span<const uint8_t> samples);
    // The peak (0 silence, 128 full scale) of each of columns equal spans of [0, endMs).
    std::vector<uint8_t> Columns(uint32_t endMs, int columns) const;
    bool Empty() const { return peaks_.empty(); }

  private:
    std::vector<uint8_t> peaks_;  // one a slot
};

// Where the output clipped: the sample positions at which the mix reached 0 or 255, kept as
// spans (positions closer than a slot are one), for the marks over the level strip.
class ClipMarks {
  public:
    // A clipped sample at position at (at / 11025 s after the run's start).
    void Add(uint64_t at);
    // For each of columns equal spans of [0, endMs): whether a clipped sample lies in it.
    std::vector<bool> Columns(uint32_t endMs, int columns) const;
    bool Empty() const { return spans_.empty(); }

  private:
    struct Span {
        uint64_t from = 0;
        uint64_t to = 0;  // the last clipped position
    };
    std::vector<Span> spans_;
};

// Adds the peaks of an 8-bit mono WAVE file the file device wrote (its samples from position
// 0 on) into columns, as LevelStrip::Columns(endMs, columns.size()) places them. The file is
// read in pieces and kept nowhere, so a render of any length costs the same. False with error
// set when it cannot be read; the pieces read before then are in columns.
bool AddWaveFileLevels(const std::string& path, uint32_t endMs, std::vector<uint8_t>& columns,
                       std::string& error);

}  // namespace orvane

#endif
