// The fuzz input read front to back as little-endian numbers and byte runs; an exhausted input
// reads as zeros, so every target decodes every input.
#ifndef ORVANE_FUZZ_FUZZ_INPUT_H
#define ORVANE_FUZZ_FUZZ_INPUT_H

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

namespace fuzz {

class Input {
  public:
    Input(const uint8_t* data, size_t size) : data_(data), size_(size) {}

    bool Empty() const { return used_ >= size_; }
    size_t Left() const { return size_ - used_; }

    uint8_t U8() { return static_cast<uint8_t>(Number(1)); }
    uint16_t U16() { return static_cast<uint16_t>(Number(2)); }
    uint32_t U32() { return static_cast<uint32_t>(Number(4)); }
    // A number below bound (bound > 0), read from as few bytes as bound needs.
    uint32_t Below(uint32_t bound) {
        const size_t width = bound <= 0x100 ? 1 : bound <= 0x10000 ? 2 : 4;
        return static_cast<uint32_t>(Number(width) % bound);
    }
    // Up to n bytes (fewer when the input ends).
    std::string Bytes(size_t n) {
        n = n < Left() ? n : Left();
        std::string bytes(reinterpret_cast<const char*>(data_ + used_), n);
        used_ += n;
        return bytes;
    }
    std::string Rest() { return Bytes(Left()); }

  private:
    uint64_t Number(size_t width) {
        uint64_t value = 0;
        for (size_t i = 0; i < width && used_ < size_; ++i) {
            value |= uint64_t{data_[used_++]} << (8 * i);
        }
        return value;
    }

    const uint8_t* data_;
    size_t size_;
    size_t used_ = 0;
};

// The writer the seed generator uses to build inputs that Input reads back.
class InputWriter {
  public:
    InputWriter& U8(uint8_t v) { return Number(v, 1); }
    InputWriter& U16(uint16_t v) { return Number(v, 2); }
    InputWriter& U32(uint32_t v) { return Number(v, 4); }
    InputWriter& Bytes(const std::string& bytes) {
        out_ += bytes;
        return *this;
    }
    const std::string& Text() const { return out_; }

  private:
    InputWriter& Number(uint64_t v, size_t width) {
        for (size_t i = 0; i < width; ++i) {
            out_.push_back(static_cast<char>(v >> (8 * i)));
        }
        return *this;
    }
    std::string out_;
};

}  // namespace fuzz

#endif
