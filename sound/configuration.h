// The service's configuration: the number and size of the output buffers, taken from the
// decimal texts of names that SOUND_START carries.
#ifndef ORVANE_SOUND_CONFIGURATION_H
#define ORVANE_SOUND_CONFIGURATION_H

#include <cstdint>

#include "orvane/message.h"
#include "orvane/sound.h"

namespace ovaudio {

constexpr int16_t kDefaultBuffers = SOUND_BUFFERS_DEFAULT;
constexpr int16_t kMinBuffers = SOUND_BUFFERS_MIN;
constexpr int16_t kMaxBuffers = SOUND_BUFFERS_MAX;
constexpr int16_t kDefaultBufferSize = SOUND_BUFFERSIZE_DEFAULT;
constexpr int16_t kMinBufferSize = SOUND_BUFFERSIZE_MIN;
constexpr int16_t kMaxBufferSize = SOUND_BUFFERSIZE_MAX;

// Library-wide settings; they keep their last accepted values for the library's lifetime.
struct Configuration {
    int16_t buffers = kDefaultBuffers;  // output buffers of a manager
    // Bytes (= samples) per output buffer. A sound's read-ahead (kReadAheadBlocks blocks) is
    // sized from the block size of the manager that plays it, which a later start cannot
    // change under it.
    int16_t bufferSize = kDefaultBufferSize;

    // For each of Buffers, BufferSize and QueueSize that message holds, in that order: takes
    // the field's NameId, parses the name's text and applies the value when it lies in the
    // setting's range. An absent field, a text that does not parse or a value out of range
    // leaves the setting as it was; QueueSize is accepted and changes nothing.
    void Read(const Message& message);
};

// A decimal text as a signed integer: leading blanks and tabs skipped, one optional sign,
// then digits up to the first non-digit; no digits give 0. Saturates at the int64_t limits
// instead of wrapping, so no text outside 16 bits can land inside a range. Null gives 0.
int64_t ParseSettingText(const char* text);

}  // namespace ovaudio

#endif
