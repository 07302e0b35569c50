// The level strip: peaks a slot, maxed together where played spans meet.
#include "level_strip.h"

#include <algorithm>
#include <cstdlib>

#include "input_file.h"
#include "orvane/sound.h"
#include "wave_image.h"

namespace orvane {
namespace {

// Reduces 8-bit samples to one loudness figure per fixed-length slot, kept in peaks_. Add is the
// one place that writes peaks_, taking samples at an absolute position, and AddWaveFile feeds a
// file's samples through it piece by piece. Columns then folds the slots into as many values as
// the caller asks for.
constexpr int kSilence = 127;
constexpr uint64_t kMsPerSecond = 1000;
constexpr size_t kReadPieceBytes = 64 * 1024;

}  // namespace

void LevelStrip::Add(uint64_t at, std::span<const uint8_t> samples) {
    if (samples.empty()) {
        return;
    }
    // An empty span has returned by now, so the - 1 can't wrap when at is 0.
    const uint64_t last = (at + samples.size() - 1) / kSlotSamples;
    if (peaks_.size() <= last) {
        peaks_.resize(last + 1, 0);
    }
    for (size_t i = 0; i < samples.size(); ++i) {
        const int distance = std::abs(static_cast<int>(samples[i]) - kSilence);
        uint8_t& peak = peaks_[(at + i) / kSlotSamples];
        // With silence at 127, a sample of 0 gives 127 and one of 255 gives 128, so the peak fits
        // a byte.
        peak = std::max(peak, static_cast<uint8_t>(std::min(distance, 128)));
    }
}

bool LevelStrip::AddWaveFile(const std::string& path, std::string& error) {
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
    for (const RiffChunk& chunk : report.chunks) {
        if (chunk.id == "data" && chunk.depth == 1) {
            // Read in pieces: a render is as long as the run.
            std::vector<uint8_t> piece(kReadPieceBytes);
            for (uint64_t done = 0; done < chunk.present;) {
                const auto count =
                    static_cast<size_t>(std::min<uint64_t>(piece.size(), chunk.present - done));
                const std::span<uint8_t> part(piece.data(), count);
                if (!file->ReadAt(chunk.offset + 8 + done, part, error)) {
                    return false;
                }
                // One byte is one sample, so done serves as both byte offset and sample position.
                // A read that fails later leaves the earlier pieces in peaks_.
                Add(done, part);
                done += count;
            }
            return true;
        }
    }
    error = "no \"data\" chunk";
    return false;
}

std::vector<uint8_t> LevelStrip::Columns(uint32_t endMs, int columns) const {
    std::vector<uint8_t> out(static_cast<size_t>(std::max(columns, 0)), 0);
    const uint64_t slots =
        (uint64_t{endMs} * SOUND_SAMPLES_PER_SECOND / kMsPerSecond + kSlotSamples - 1) /
        kSlotSamples;
    if (columns <= 0 || slots == 0) {
        return out;
    }
    for (uint64_t slot = 0; slot < std::min<uint64_t>(slots, peaks_.size()); ++slot) {
        // Scales by position: with 10 slots and 4 columns, slot 3 goes to column 12 / 10 = 1 and
        // slot 9 to column 3.
        const auto column = static_cast<size_t>(slot * static_cast<uint64_t>(columns) / slots);
        out[column] = std::max(out[column], peaks_[slot]);
    }
    return out;
}

}  // namespace orvane
