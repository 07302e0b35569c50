// The queue trace: each change as two base-128 numbers, low seven bits first, the high bit
// set on every byte but a number's last: the step in time (zigzag, so a step back is kept
// too), then the count.
#include "timeline/queue_trace.h"

namespace orvane {
namespace {

constexpr uint8_t kMore = 0x80;
constexpr uint64_t kDigit = 0x7F;
constexpr unsigned kDigitBits = 7;

uint64_t ZigZag(int64_t step) {
    return (static_cast<uint64_t>(step) << 1) ^ static_cast<uint64_t>(step >> 63);
}

int64_t UnZigZag(uint64_t number) {
    return static_cast<int64_t>(number >> 1) ^ -static_cast<int64_t>(number & 1);
}

}  // namespace

void QueueTrace::Note(uint32_t ms, unsigned buffers) {
    if (count_ != 0 && buffers == last_) {
        return;
    }
    Put(ZigZag(int64_t{ms} - int64_t{lastMs_}));
    Put(buffers);
    lastMs_ = ms;
    last_ = buffers;
    ++count_;
}

void QueueTrace::Put(uint64_t number) {
    while (number >= kMore) {
        bytes_.push_back(static_cast<uint8_t>(number | kMore));
        number >>= kDigitBits;
    }
    bytes_.push_back(static_cast<uint8_t>(number));
}

uint64_t QueueTrace::Reader::Number() {
    uint64_t number = 0;
    for (unsigned shift = 0; at_ < bytes_.size(); shift += kDigitBits) {
        const uint8_t byte = bytes_[at_++];
        number |= (byte & kDigit) << shift;
        if ((byte & kMore) == 0) {
            break;
        }
    }
    return number;
}

std::optional<QueueTrace::Change> QueueTrace::Reader::Next() {
    if (at_ >= bytes_.size()) {
        return std::nullopt;
    }
    ms_ = static_cast<uint32_t>(int64_t{ms_} + UnZigZag(Number()));
    const auto buffers = static_cast<unsigned>(Number());
    return Change{ms_, buffers};
}

}  // namespace orvane
