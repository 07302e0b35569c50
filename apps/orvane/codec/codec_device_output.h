// The codec module's output: device samples collected into the sink's blocks.
#ifndef ORVANE_APPS_CODEC_DEVICE_OUTPUT_H
#define ORVANE_APPS_CODEC_DEVICE_OUTPUT_H

#include <algorithm>
#include <cstdint>
#include <vector>

#include "codec/codec_module.h"
#include "codec/sample_format.h"

namespace orvane::codec {

// Device samples handed to the sink at a time.
constexpr size_t kSinkSamples = ORVANE_CODEC_SINK_BLOCK;

// Collects device samples and hands them to the sink in blocks, stopping at the count the
// conversion gives.
class DeviceOutput {
  public:
    DeviceOutput(OrvaneCodecSink sink, void* context, uint64_t limit)
        : sink_(sink), context_(context), limit_(limit) {
        block_.reserve(kSinkSamples);
    }

    // False when the sink said stop.
    bool Put(uint8_t sample) {
        if (emitted_ + block_.size() >= limit_) {
            return true;
        }
        block_.push_back(sample);
        return block_.size() < kSinkSamples || Flush();
    }

    bool Flush() {
        if (block_.empty()) {
            return true;
        }
        const bool go = sink_(context_, block_.data(), block_.size()) != 0;
        emitted_ += block_.size();
        block_.clear();
        return go;
    }

    // Pads with silence up to count (the resampler's last sample lands within one of it).
    bool PadTo(uint64_t count) {
        while (emitted_ + block_.size() < std::min(count, limit_)) {
            if (!Put(static_cast<uint8_t>(kDeviceSilence))) {
                return false;
            }
        }
        return Flush();
    }

    uint64_t count() const { return emitted_ + block_.size(); }

  private:
    OrvaneCodecSink sink_;
    void* context_;
    uint64_t limit_;
    uint64_t emitted_ = 0;
    std::vector<uint8_t> block_;
};

}  // namespace orvane::codec

#endif
