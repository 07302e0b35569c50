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

// The two halves of the 128-bit product of a and b, folded together: every bit of either
// factor reaches most bits of the result.
inline uint64_t MultiplyFold(uint64_t a, uint64_t b) {
#if defined(__SIZEOF_INT128__)
    __extension__ using Wide = unsigned __int128;
    const Wide product = static_cast<Wide>(a) * b;
    return static_cast<uint64_t>(product) ^ static_cast<uint64_t>(product >> 64);
#else
    // The same product from 32-bit halves.
    const uint64_t aLow = a & 0xFFFFFFFFu, aHigh = a >> 32;
    const uint64_t bLow = b & 0xFFFFFFFFu, bHigh = b >> 32;
    const uint64_t low = aLow * bLow, middle1 = aHigh * bLow, middle2 = aLow * bHigh;
    const uint64_t carry = ((low >> 32) + (middle1 & 0xFFFFFFFFu) + (middle2 & 0xFFFFFFFFu)) >> 32;
    const uint64_t high = aHigh * bHigh + (middle1 >> 32) + (middle2 >> 32) + carry;
    return (a * b) ^ high;
#endif
}

// A 64-bit hash of the size bytes at text, reading only those bytes. A text of up to 16 bytes
// (every name a host usually has) is read as two words, overlapping when it is shorter, that
// enter one 128-bit multiply with the length, and a second multiply mixes the result; longer
// texts first fold each 16 bytes in the same way. Two multiplies in a row, where folding word
// by word took one for each word and a last one, are what a lookup of a short name waits for.
// The bits are mixed well enough that both ends of the value can pick a slot. Cannot fail.
inline uint64_t TextHash(const char* text, size_t size) {
    constexpr uint64_t kSeed = 0x243F6A8885A308D3ull;
    constexpr uint64_t kFirst = 0xBF58476D1CE4E5B9ull;
    constexpr uint64_t kSecond = 0x94D049BB133111EBull;
    uint64_t seed = kSeed;
    uint64_t a = 0;
    uint64_t b = 0;
    if (size > 2 * sizeof(uint64_t)) {
        size_t at = 0;
        for (; at + 2 * sizeof(uint64_t) < size; at += 2 * sizeof(uint64_t)) {
            seed = MultiplyFold(LoadWord<uint64_t>(text + at) ^ kFirst,
                                LoadWord<uint64_t>(text + at + sizeof(uint64_t)) ^ seed);
        }
        a = LoadWord<uint64_t>(text + size - 2 * sizeof(uint64_t));
        b = LoadWord<uint64_t>(text + size - sizeof(uint64_t));
    } else if (size >= sizeof(uint64_t)) {
        a = LoadWord<uint64_t>(text);
        b = LoadWord<uint64_t>(text + size - sizeof(uint64_t));
    } else if (size >= sizeof(uint32_t)) {
        a = LoadWord<uint32_t>(text);
        b = LoadWord<uint32_t>(text + size - sizeof(uint32_t));
    } else if (size > 0) {
        const auto byte = [&](size_t at) { return uint64_t{static_cast<uint8_t>(text[at])}; };
        a = byte(0) << 16 | byte(size / 2) << 8 | byte(size - 1);
    }
    return MultiplyFold(kSecond ^ size, MultiplyFold(a ^ kFirst, b ^ seed));
}

}  // namespace zm

#endif
