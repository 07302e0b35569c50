// Word-at-a-time reads of name texts: comparing two texts and hashing one.
#ifndef ORVANE_MESSENGER_NAMES_TEXT_BYTES_H
#define ORVANE_MESSENGER_NAMES_TEXT_BYTES_H

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace zm {

template <class Word>
Word LoadWord(const char* bytes) {
    Word word;
    std::memcpy(&word, bytes, sizeof word);
    return word;
}

// True when the size bytes at a and at b are the same; reads only those bytes of each. Every
// lookup compares the name it finds in full, and names are short: whole words, the last one
// overlapping the one before, do it without the call of memcmp, which cost a fifth of a lookup.
inline bool SameBytes(const char* a, const char* b, size_t size) {
    if (size >= sizeof(uint64_t)) {
        size_t at = 0;
        for (; at + sizeof(uint64_t) < size; at += sizeof(uint64_t)) {
            if (LoadWord<uint64_t>(a + at) != LoadWord<uint64_t>(b + at)) {
                return false;
            }
        }
        const size_t last = size - sizeof(uint64_t);
        return LoadWord<uint64_t>(a + last) == LoadWord<uint64_t>(b + last);
    }
    if (size >= sizeof(uint32_t)) {
        const size_t last = size - sizeof(uint32_t);
        return LoadWord<uint32_t>(a) == LoadWord<uint32_t>(b) &&
               LoadWord<uint32_t>(a + last) == LoadWord<uint32_t>(b + last);
    }
    for (size_t at = 0; at < size; ++at) {
        if (a[at] != b[at]) {
            return false;
        }
    }
    return true;
}

// A 64-bit hash of the size bytes at text, reading only those bytes: a word at a time, the
// last word overlapping the one before, each folded in with a multiply, the length first. The
// bits are mixed well enough that both ends of the value can pick a slot. Cannot fail.
inline uint64_t TextHash(const char* text, size_t size) {
    constexpr uint64_t kSeed = 0x243F6A8885A308D3ull;
    constexpr uint64_t kFold = 0xBF58476D1CE4E5B9ull;
    constexpr uint64_t kFinal = 0x94D049BB133111EBull;
    auto fold = [](uint64_t h, uint64_t word) {
        h = (h ^ word) * kFold;
        return h ^ (h >> 31);
    };
    uint64_t h = fold(kSeed, size);
    if (size >= sizeof(uint64_t)) {
        size_t at = 0;
        for (; at + sizeof(uint64_t) < size; at += sizeof(uint64_t)) {
            h = fold(h, LoadWord<uint64_t>(text + at));
        }
        h = fold(h, LoadWord<uint64_t>(text + size - sizeof(uint64_t)));
    } else if (size >= sizeof(uint32_t)) {
        h = fold(h, LoadWord<uint32_t>(text) |
                        uint64_t{LoadWord<uint32_t>(text + size - sizeof(uint32_t))} << 32);
    } else if (size > 0) {
        const auto byte = [&](size_t at) { return uint64_t{static_cast<uint8_t>(text[at])}; };
        h = fold(h, byte(0) | byte(size / 2) << 8 | byte(size - 1) << 16);
    }
    h = (h ^ (h >> 32)) * kFinal;
    return h ^ (h >> 29);
}

}  // namespace zm

#endif
