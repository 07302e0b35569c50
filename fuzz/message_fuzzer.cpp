// Fuzz target: the message record. Arbitrary bytes as the record, placed so that a byte read
// or written past its end faults, then arbitrary accessor calls. Each call is checked against
// what the record promises: getters read the first entry of the key at its offset (bytes past
// the record as 0), a refused write changes nothing, a stored write changes only the length,
// the field's entry and its value bytes, and reads back.
#include <cstring>

#include "fuzz/fuzz_input.h"
#include "fuzz/fuzz_support.h"
#include "fuzz/opcodes.h"
#include "orvane/message.h"

namespace {

using fuzz::MessageOp;

constexpr int kMaxCalls = 4096;
constexpr uint8_t kSmallKeys = 40;

NameId Key(fuzz::Input& in) {
    const uint8_t b = in.U8();
    return b < fuzz::kWideBelow ? static_cast<NameId>(b % kSmallKeys) : in.U16();
}

int FirstEntry(const Message& m, NameId key) {
    for (int i = 0; i < kMessageFieldCount; ++i) {
        if (m.fields[i].key == key) {
            return i;
        }
    }
    return -1;
}

// What a getter of width bytes must give.
uint32_t Expected(const Message& m, NameId key, uint32_t width) {
    const int i = key == 0 ? -1 : FirstEntry(m, key);
    if (i < 0) {
        return 0;
    }
    const auto* bytes = reinterpret_cast<const uint8_t*>(&m);
    uint32_t value = 0;
    for (uint32_t b = 0; b < width; ++b) {
        const uint32_t at = m.fields[i].offset + b;
        value |= at < kMessageSize ? uint32_t{bytes[at]} << (8 * b) : 0;
    }
    return value;
}

struct Write {
    NameId key;
    uint32_t value;
    uint16_t width;         // 2 or 4
    uint16_t recordedType;  // what a new area records
    uint16_t inPlaceType;   // what is overwritten in place
};

bool Changed(const Message& before, const Message& after, size_t from, size_t to) {
    return std::memcmp(reinterpret_cast<const uint8_t*>(&before) + from,
                       reinterpret_cast<const uint8_t*>(&after) + from, to - from) != 0;
}

// Only bytes in [from, to) of the ranges given may differ.
void CheckOnlyChanged(const Message& before, const Message& after,
                      std::initializer_list<std::pair<size_t, size_t>> allowed) {
    const auto* a = reinterpret_cast<const uint8_t*>(&before);
    const auto* b = reinterpret_cast<const uint8_t*>(&after);
    for (size_t at = 0; at < kMessageSize; ++at) {
        bool inside = false;
        for (const auto& [from, to] : allowed) {
            inside = inside || (at >= from && at < to);
        }
        FUZZ_CHECK(inside || a[at] == b[at]);
    }
}

void CheckWrite(const Message& before, const Message& after, const Write& w, uint16_t result) {
    if (result == 0) {
        FUZZ_CHECK(!Changed(before, after, 0, kMessageSize));
        return;
    }
    FUZZ_CHECK(result == 1 && w.key != 0);
    const int i = FirstEntry(after, w.key);
    FUZZ_CHECK(i >= 0);
    const uint32_t mask = w.width == 2 ? 0xFFFFu : 0xFFFFFFFFu;
    FUZZ_CHECK(Expected(after, w.key, w.width) == (w.value & mask));
    const MessageField& field = after.fields[i];
    const size_t entry = offsetof(Message, fields) + sizeof(MessageField) * i;
    if (after.endOfData == before.endOfData) {
        // In place: the field was there with the in-place type; only its value changed.
        FUZZ_CHECK(FirstEntry(before, w.key) == i);
        FUZZ_CHECK(before.fields[i].type == w.inPlaceType);
        FUZZ_CHECK(field.offset >= kMessageDataOffset && field.offset + w.width <= kMessageSize);
        CheckOnlyChanged(before, after, {{field.offset, field.offset + w.width}});
        return;
    }
    // Fresh space at the old end, recorded in the key's entry or the first free one.
    const uint16_t end = before.endOfData;
    FUZZ_CHECK(end >= kMessageDataOffset && end + w.width <= kMessageSize);
    FUZZ_CHECK(after.endOfData == end + w.width);
    FUZZ_CHECK(field.type == w.recordedType && field.offset == end && field.size == w.width);
    const int old = FirstEntry(before, w.key);
    FUZZ_CHECK(old == i || (old < 0 && FirstEntry(before, 0) == i));
    CheckOnlyChanged(before, after,
                     {{offsetof(Message, endOfData), offsetof(Message, time)},
                      {entry, entry + sizeof(MessageField)},
                      {end, size_t{end} + w.width}});
}

void Call(fuzz::Input& in, Message* m) {
    const Message before = *m;
    switch (static_cast<MessageOp>(in.U8() % static_cast<uint8_t>(MessageOp::kCount))) {
        case MessageOp::kInit:
            MessageInit(m);
            FUZZ_CHECK(m->endOfData == kMessageDataOffset && m->type == 0 && m->time == 0);
            for (const MessageField& field : m->fields) {
                FUZZ_CHECK(field.key == 0 && field.type == 0 && field.offset == 0);
            }
            break;
        case MessageOp::kGetType:
            FUZZ_CHECK(MessageGetType(m) == before.type);
            break;
        case MessageOp::kSetType: {
            const uint16_t type = in.U16();
            MessageSetType(m, type);
            FUZZ_CHECK(m->type == type);
            CheckOnlyChanged(before, *m, {{0, 2}});
            break;
        }
        case MessageOp::kHasField: {
            const NameId key = Key(in);
            FUZZ_CHECK(MessageHasField(m, key) == (key != 0 && FirstEntry(*m, key) >= 0 ? 1 : 0));
            break;
        }
        case MessageOp::kGetShort: {
            const NameId key = Key(in);
            FUZZ_CHECK(MessageGetShort(m, key) == Expected(*m, key, 2));
            break;
        }
        case MessageOp::kGetLong: {
            const NameId key = Key(in);
            FUZZ_CHECK(static_cast<uint32_t>(MessageGetLong(m, key)) == Expected(*m, key, 4));
            break;
        }
        case MessageOp::kGetPointer: {
            const NameId key = Key(in);
            FUZZ_CHECK(MessageGetPointer(m, key) == Expected(*m, key, 4));
            break;
        }
        case MessageOp::kGetStream: {
            const NameId key = Key(in);
            FUZZ_CHECK(MessageGetStream(m, key) == Expected(*m, key, 4));
            break;
        }
        case MessageOp::kSetShort: {
            const Write w{Key(in), in.U16(), 2, kFieldTypeShort, kFieldTypeShort};
            const uint16_t result = MessageSetShort(m, w.key, static_cast<uint16_t>(w.value));
            CheckWrite(before, *m, w, result);
            break;
        }
        case MessageOp::kSetLong: {
            const Write w{Key(in), in.U32(), 4, kFieldTypeLong, kFieldTypeLong};
            const uint16_t result = MessageSetLong(m, w.key, static_cast<int32_t>(w.value));
            CheckWrite(before, *m, w, result);
            break;
        }
        case MessageOp::kSetTyped: {
            const NameId key = Key(in);
            const uint32_t value = in.U32();
            const uint16_t type = in.U8() < 0x80 ? kFieldTypeTyped : in.U16();
            const Write w{key, value, 4, type, kFieldTypeTyped};
            CheckWrite(before, *m, w, MessageSetTyped(m, key, value, type));
            break;
        }
        case MessageOp::kCount:
            break;
    }
}

fuzz::GuardedBlock gRecord;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::Input in(data, size);
    auto* message = reinterpret_cast<Message*>(gRecord.Place(in.Bytes(kMessageSize), kMessageSize));
    for (int calls = 0; calls < kMaxCalls && !in.Empty(); ++calls) {
        Call(in, message);
    }
    return 0;
}
