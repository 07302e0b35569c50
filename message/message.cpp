// Accessors of the Message record: field lookup and the three writers.
#include "orvane/message.h"

#include <cstring>

namespace {

// A writer stores W bytes, records type T and overwrites in place only fields of type P.
struct WriterRule {
    uint16_t width;
    uint16_t recordedType;
    uint16_t inPlaceType;
};

constexpr uint16_t kShortWidth = 2;
constexpr uint16_t kLongWidth = 4;

const uint8_t* BytesOf(const Message* message) {
    return reinterpret_cast<const uint8_t*>(message);
}

uint8_t* BytesOf(Message* message) {
    return reinterpret_cast<uint8_t*>(message);
}

// Index of the first entry with key, or -1; key 0 names no field.
int FindField(const Message* message, NameId key) {
    if (message == nullptr || key == 0) {
        return -1;
    }
    for (int i = 0; i < kMessageFieldCount; ++i) {
        if (message->fields[i].key == key) {
            return i;
        }
    }
    return -1;
}

// Reads width bytes little-endian at offset; bytes past the record read as 0.
uint32_t ReadValue(const Message* message, NameId key, uint16_t width) {
    const int index = FindField(message, key);
    if (index < 0) {
        return 0;
    }
    const uint32_t offset = message->fields[index].offset;
    const uint8_t* bytes = BytesOf(message);
    uint32_t value = 0;
    for (uint32_t i = 0; i < width && offset + i < kMessageSize; ++i) {
        value |= static_cast<uint32_t>(bytes[offset + i]) << (8 * i);
    }
    return value;
}

// True when width bytes at offset lie inside the data area.
bool InsideDataArea(uint32_t offset, uint16_t width) {
    return offset >= kMessageDataOffset && offset + width <= kMessageSize;
}

void StoreValue(Message* message, uint16_t offset, uint32_t value, uint16_t width) {
    uint8_t* bytes = BytesOf(message);
    for (uint16_t i = 0; i < width; ++i) {
        bytes[offset + i] = static_cast<uint8_t>(value >> (8 * i));
    }
}

uint16_t WriteField(Message* message, NameId key, uint32_t value, WriterRule rule) {
    if (message == nullptr || key == 0) {
        return 0;
    }
    int index = FindField(message, key);
    if (index >= 0 && message->fields[index].type == rule.inPlaceType) {
        const uint16_t offset = message->fields[index].offset;
        if (!InsideDataArea(offset, rule.width)) {
            return 0;
        }
        StoreValue(message, offset, value, rule.width);
        return 1;
    }
    const uint16_t end = message->endOfData;
    if (!InsideDataArea(end, rule.width)) {
        return 0;
    }
    if (index < 0) {
        for (index = 0; index < kMessageFieldCount && message->fields[index].key != 0; ++index) {
        }
        if (index == kMessageFieldCount) {
            return 0;
        }
        message->fields[index].key = key;
    }
    MessageField& field = message->fields[index];
    field.type = rule.recordedType;
    field.offset = end;
    field.size = rule.width;
    StoreValue(message, end, value, rule.width);
    message->endOfData = static_cast<uint16_t>(end + rule.width);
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
    return static_cast<uint16_t>(ReadValue(message, key, kShortWidth));
}

int32_t MessageGetLong(const Message* message, NameId key) {
    return static_cast<int32_t>(ReadValue(message, key, kLongWidth));
}

FarPointer MessageGetPointer(const Message* message, NameId key) {
    return ReadValue(message, key, kLongWidth);
}

FarPointer MessageGetStream(const Message* message, NameId key) {
    return ReadValue(message, key, kLongWidth);
}

uint16_t MessageSetShort(Message* message, NameId key, uint16_t value) {
    return WriteField(message, key, value, {kShortWidth, kFieldTypeShort, kFieldTypeShort});
}

uint16_t MessageSetLong(Message* message, NameId key, int32_t value) {
    return WriteField(message, key, static_cast<uint32_t>(value),
                      {kLongWidth, kFieldTypeLong, kFieldTypeLong});
}

uint16_t MessageSetTyped(Message* message, NameId key, uint32_t value, uint16_t type) {
    return WriteField(message, key, value, {kLongWidth, type, kFieldTypeTyped});
}

}  // extern "C"
