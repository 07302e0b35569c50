// Accessors of the Message record: field lookup and the three writers.
#include "orvane/message.h"

#include <bit>
#include <cstring>

namespace {

// The record is little-endian, as is the host, so values are copied as they stand.
static_assert(std::endian::native == std::endian::little);

constexpr uint16_t kShortWidth = 2;
constexpr uint16_t kLongWidth = 4;
constexpr int kNoField = -1;

const uint8_t* BytesOf(const Message* message) {
    return reinterpret_cast<const uint8_t*>(message);
}

uint8_t* BytesOf(Message* message) {
    return reinterpret_cast<uint8_t*>(message);
}

// Index of the first entry whose key is key (the first free entry for key 0), or kNoField.
// Every send looks up its PORTNAME stamp and every new field scans all 32 entries, so the scan
// stays inlined into each accessor and unrolled, never a shared loop (docs/performance.md has
// the figures).
__attribute__((always_inline)) inline int FirstEntryWithKey(const Message* message, NameId key) {
    const MessageField* fields = message->fields;
#pragma GCC unroll 8
    for (int i = 0; i < kMessageFieldCount; ++i) {
        if (fields[i].key == key) {
            return i;
        }
    }
    return kNoField;
}

// Index of the first entry with key, or kNoField; key 0 names no field.
int FindField(const Message* message, NameId key) {
    if (message == nullptr || key == 0) {
        return kNoField;
    }
    return FirstEntryWithKey(message, key);
}

// Reads width bytes little-endian at the field's offset; bytes past the record read as 0.
template <uint16_t kWidth>
uint32_t ReadValue(const Message* message, NameId key) {
    const int index = FindField(message, key);
    if (index < 0) {
        return 0;
    }
    const uint32_t offset = message->fields[index].offset;
    const uint8_t* bytes = BytesOf(message);
    uint32_t value = 0;
    if (offset + kWidth <= kMessageSize) {
        std::memcpy(&value, bytes + offset, kWidth);
        return value;
    }
    for (uint32_t i = 0; i < kWidth && offset + i < kMessageSize; ++i) {
        value |= static_cast<uint32_t>(bytes[offset + i]) << (8 * i);
    }
    return value;
}

// True when width bytes at offset lie inside the data area.
bool InsideDataArea(uint32_t offset, uint16_t width) {
    return offset >= kMessageDataOffset && offset + width <= kMessageSize;
}

template <uint16_t kWidth>
void StoreValue(Message* message, uint16_t offset, uint32_t value) {
    std::memcpy(BytesOf(message) + offset, &value, kWidth);
}

// A writer of width kWidth records recordedType and overwrites in place only fields of type
// inPlaceType. One copy per width, with the rule in registers: the shared copy that took the
// rule as a 6-byte struct built it on the stack with two stores and read it back with one
// wider load, which the CPU cannot forward, and stalled on every write.
template <uint16_t kWidth>
uint16_t WriteField(Message* message, NameId key, uint32_t value, uint16_t recordedType,
                    uint16_t inPlaceType) {
    if (message == nullptr || key == 0) {
        return 0;
    }
    int index = FirstEntryWithKey(message, key);
    if (index >= 0 && message->fields[index].type == inPlaceType) {
        const uint16_t offset = message->fields[index].offset;
        if (!InsideDataArea(offset, kWidth)) {
            return 0;
        }
        StoreValue<kWidth>(message, offset, value);
        return 1;
    }
    const uint16_t end = message->endOfData;
    if (!InsideDataArea(end, kWidth)) {
        return 0;
    }
    if (index < 0) {
        index = FirstEntryWithKey(message, 0);
        if (index < 0) {
            return 0;
        }
        message->fields[index].key = key;
    }
    MessageField& field = message->fields[index];
    field.type = recordedType;
    field.offset = end;
    field.size = kWidth;
    StoreValue<kWidth>(message, end, value);
    message->endOfData = static_cast<uint16_t>(end + kWidth);
    return 1;
}

}  // namespace

extern "C" {

void MessageInit(Message* message) {
    std::memset(message, 0, sizeof(Message));
    message->endOfData = kMessageDataOffset;
}

uint16_t MessageGetType(const Message* message) {
    return message->type;
}

void MessageSetType(Message* message, uint16_t type) {
    message->type = type;
}

uint16_t MessageHasField(const Message* message, NameId key) {
    return FindField(message, key) >= 0 ? 1 : 0;
}

uint16_t MessageGetShort(const Message* message, NameId key) {
    return static_cast<uint16_t>(ReadValue<kShortWidth>(message, key));
}

int32_t MessageGetLong(const Message* message, NameId key) {
    return static_cast<int32_t>(ReadValue<kLongWidth>(message, key));
}

FarPointer MessageGetPointer(const Message* message, NameId key) {
    return ReadValue<kLongWidth>(message, key);
}

FarPointer MessageGetStream(const Message* message, NameId key) {
    return ReadValue<kLongWidth>(message, key);
}

uint16_t MessageSetShort(Message* message, NameId key, uint16_t value) {
    return WriteField<kShortWidth>(message, key, value, kFieldTypeShort, kFieldTypeShort);
}

uint16_t MessageSetLong(Message* message, NameId key, int32_t value) {
    return WriteField<kLongWidth>(message, key, static_cast<uint32_t>(value), kFieldTypeLong,
                                  kFieldTypeLong);
}

uint16_t MessageSetTyped(Message* message, NameId key, uint32_t value, uint16_t type) {
    return WriteField<kLongWidth>(message, key, value, type, kFieldTypeTyped);
}

}  // extern "C"
