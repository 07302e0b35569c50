// The service's configuration and the parsing of its setting texts.
#include "configuration.h"

#include <limits>

#include "orvane/zmpost.h"
#include "well_known_names.h"

namespace ovaudio {
namespace {

bool InRange(int64_t value, int16_t low, int16_t high) {
    return value >= low && value <= high;
}

// The number the text of the name in message's field key stands for.
int64_t SettingValue(const Message& message, NameId key) {
    return ParseSettingText(ZMNAMEGETSTRING(MessageGetShort(&message, key)));
}

}  // namespace

int64_t ParseSettingText(const char* text) {
    if (text == nullptr) {
        return 0;
    }
    while (*text == ' ' || *text == '\t') {
        ++text;
    }
    const bool negative = *text == '-';
    if (*text == '+' || *text == '-') {
        ++text;
    }
    constexpr int64_t kLimit = std::numeric_limits<int64_t>::max();
    int64_t magnitude = 0;
    for (; *text >= '0' && *text <= '9'; ++text) {
        const int digit = *text - '0';
        magnitude = magnitude > (kLimit - digit) / 10 ? kLimit : magnitude * 10 + digit;
    }
    return negative ? -magnitude : magnitude;
}

void Configuration::Read(const Message& message) {
    const ServiceIds& ids = Ids();
    if (MessageHasField(&message, ids.buffers)) {
        const int64_t value = SettingValue(message, ids.buffers);
        if (InRange(value, kMinBuffers, kMaxBuffers)) {
            buffers = static_cast<int16_t>(value);
        }
    }
    if (MessageHasField(&message, ids.bufferSize)) {
        const int64_t value = SettingValue(message, ids.bufferSize);
        if (InRange(value, kMinBufferSize, kMaxBufferSize)) {
            bufferSize = static_cast<int16_t>(value);
        }
    }
    // QueueSize is part of the protocol but sizes nothing in this service.
}

}  // namespace ovaudio
