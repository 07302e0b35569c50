// The level strip: peaks a slot, maxed together where played spans meet.
#include "play/level_strip.h"

#include <algorithm>
#include <cstdlib>

#include "files/input_file.h"
#include "files/wave_image.h"
#include "orvane/sound.h"

namespace orvane {
namespace {

constexpr int kSilence = 127;
constexpr uint64_t kMsPerSecond = 1000;
constexpr size_t kReadPieceBytes = 64 * 1024;

static_assert(kReadPieceBytes % LevelStrip::kSlotSamples == 0, "a piece holds whole slots");

// The peak of samples: the largest distance from silence, at most 128.
uint8_t Peak(std::span<const uint8_t> samples) {
    int peak = 0;
    for (const uint8_t sample : samples) {
        peak = std::max(peak, std::abs(static_cast<int>(sample) - kSilence));
    }
    // Sample 255 lies 128 from silence and sample 0 lies 127, so the result fits a byte.
    return static_cast<uint8_t>(std::min(peak, 128));
}

// Which of a strip's columns each slot of [0, endMs) falls in: equal spans of slots.
struct ColumnMap {
    // Slots are rounded up so that a partly filled last one still counts: 1000 ms at 11025 samples
    // a second is 11025 samples, or 690 slots of 16. An endMs of 0 gives no slots.
    ColumnMap(uint32_t endMs, size_t count)
        : slots((uint64_t{endMs} * SOUND_SAMPLES_PER_SECOND / kMsPerSecond +
                 LevelStrip::kSlotSamples - 1) /
                LevelStrip::kSlotSamples),
          columns(count) {}

    // Maxes a slot's peak into its column; a slot at or past endMs is in none.
    void Add(std::vector<uint8_t>& out, uint64_t slot, uint8_t peak) const {
        // The first test also rules out a division by zero slots and keeps the index below
        // columns. With 690 slots in 100 columns, slot 6 goes to column 0, slot 7 to column 1 and
        // slot 689 to column 99.
        if (slot < slots && columns != 0) {
            uint8_t& column = out[static_cast<size_t>(slot * columns / slots)];
            column = std::max(column, peak);
        }
    }

    const uint64_t slots;
    const uint64_t columns;
};

}  // namespace

void LevelStrip::Add(uint64_t at, std::span<const uint8_t> samples) {
    // Without this, no samples at position 0 would wrap below zero in the next step and ask for a
    // huge resize.
    if (samples.empty()) {
        return;
    }
    // Position at need not start a slot: 10 samples from position 10 reach position 19, so slots 0
    // and 1 are touched. Slots skipped over by the resize stay 0, which is silence.
    const uint64_t last = (at + samples.size() - 1) / kSlotSamples;
    if (peaks_.size() <= last) {
        peaks_.resize(last + 1, 0);
    }
    for (size_t i = 0; i < samples.size(); ++i) {
        const int distance = std::abs(static_cast<int>(samples[i]) - kSilence);
        uint8_t& peak = peaks_[(at + i) / kSlotSamples];
        peak = std::max(peak, static_cast<uint8_t>(std::min(distance, 128)));
    }
}

std::vector<uint8_t> LevelStrip::Columns(uint32_t endMs, int columns) const {
    std::vector<uint8_t> out(static_cast<size_t>(std::max(columns, 0)), 0);
    const ColumnMap map(endMs, out.size());
    for (uint64_t slot = 0; slot < std::min<uint64_t>(map.slots, peaks_.size()); ++slot) {
        map.Add(out, slot, peaks_[slot]);
    }
    return out;
}

void ClipMarks::Add(uint64_t at) {
    // Only the newest span can grow. Clips at 100, 110 and 126 make one span from 100 to 126; 142
    // would still join it, while 143 starts another.
    if (!spans_.empty() && at >= spans_.back().from &&
        at <= spans_.back().to + LevelStrip::kSlotSamples) {
        spans_.back().to = std::max(spans_.back().to, at);
        return;
    }
    spans_.push_back({at, at});
}

std::vector<bool> ClipMarks::Columns(uint32_t endMs, int columns) const {
    std::vector<bool> out(static_cast<size_t>(std::max(columns, 0)), false);
    const uint64_t samples = uint64_t{endMs} * SOUND_SAMPLES_PER_SECOND / kMsPerSecond;
    if (samples == 0 || out.empty()) {
        return out;
    }
    for (const Span& span : spans_) {
        if (span.from >= samples) {
            continue;
        }
        // Cutting the span at the run's last sample keeps the column index below out.size(). With
        // 11025 samples in 10 columns, a span from 1000 to 1200 marks columns 0 and 1.
        const uint64_t last = std::min(span.to, samples - 1);
        for (uint64_t column = span.from * out.size() / samples;
             column <= last * out.size() / samples; ++column) {
            out[static_cast<size_t>(column)] = true;
        }
    }
    return out;
}

bool AddWaveFileLevels(const std::string& path, uint32_t endMs, std::vector<uint8_t>& columns,
                       std::string& error) {
    const auto file = InputFile::Open(path, error);
    if (!file) {
        return false;
    }
    FileImage image(*file);
    const WaveReport report = InspectWave(image, WaveAccess::kBlock);
    if (!report.readError.empty()) {
        error = report.readError;
        return false;
    }
    const ColumnMap map(endMs, columns.size());
    for (const RiffChunk& chunk : report.chunks) {
        if (chunk.id == "data" && chunk.depth == 1) {
            // Read in pieces of whole slots: a render is as long as the run.
            std::vector<uint8_t> piece(kReadPieceBytes);
            for (uint64_t done = 0; done < chunk.present;) {
                const auto count =
                    static_cast<size_t>(std::min<uint64_t>(piece.size(), chunk.present - done));
                const std::span<uint8_t> part(piece.data(), count);
                // The 8 bytes skipped are the chunk's id and size, which come before its data.
                if (!file->ReadAt(chunk.offset + 8 + done, part, error)) {
                    return false;
                }
                for (size_t at = 0; at < count; at += LevelStrip::kSlotSamples) {
                    const size_t length = std::min<size_t>(LevelStrip::kSlotSamples, count - at);
                    // Each piece but the last is full, so done is a multiple of the slot size here
                    // and no slot is split between two pieces; just the last slot of the data can
                    // be short.
                    map.Add(columns, (done + at) / LevelStrip::kSlotSamples,
                            Peak(part.subspan(at, length)));
                }
                done += count;
            }
            return true;
        }
    }
    error = "no \"data\" chunk";
    return false;
}

}  // namespace orvane
