/*
 * Walks the directory once, testing each used entry by itself and then against the entries before
 * it for a repeated key.
 */
#include "record_check.h"

namespace orvane::spy {
namespace {

constexpr uint16_t kShortWidth = 2;
constexpr uint16_t kLongWidth = 4;

// A value may end exactly at endOfData: with 8 bytes of data written, a long may start at byte 4
// of them but not at 5.
bool EntryHoldsTogether(const MessageField& field, uint32_t endOfData) {
    const uint16_t width = field.type == kFieldTypeShort ? kShortWidth : kLongWidth;
    return field.size == width && field.offset >= kMessageDataOffset &&
           uint32_t{field.offset} + width <= endOfData;
}

}  // namespace

bool IsMalformed(const Message& record) {
    const uint32_t endOfData = record.endOfData;
    // Checked first, because the entry test takes endOfData as its limit.
    if (endOfData < kMessageDataOffset || endOfData > kMessageSize) {
        return true;
    }
    for (int i = 0; i < kMessageFieldCount; ++i) {
        const MessageField& field = record.fields[i];
        if (field.key == 0) {
            continue;
        }
        if (!EntryHoldsTogether(field, endOfData)) {
            return true;
        }
        for (int j = 0; j < i; ++j) {
            if (record.fields[j].key == field.key) {
                return true;
            }
        }
    }
    return false;
}

}  // namespace orvane::spy
