// The message record: layout, writers' rules of room and type, and bounds on corrupt records.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <random>

#include "orvane/message.h"

namespace {

Message Fresh() {
    Message message;
    std::memset(&message, 0xAB, sizeof message);
    MessageInit(&message);
    return message;
}

TEST(Message, InitClearsEverythingButEndOfData) {
    const Message message = Fresh();
    const auto* bytes = reinterpret_cast<const uint8_t*>(&message);
    for (size_t i = 0; i < sizeof message; ++i) {
        if (i != 2 && i != 3) {
            EXPECT_EQ(bytes[i], 0) << "byte " << i;
        }
    }
    EXPECT_EQ(message.endOfData, 264);
    for (NameId key : {1, 7, 65535}) {
        EXPECT_EQ(MessageHasField(&message, key), 0);
        EXPECT_EQ(MessageGetShort(&message, key), 0);
        EXPECT_EQ(MessageGetLong(&message, key), 0);
        EXPECT_EQ(MessageGetPointer(&message, key), 0u);
    }
}

TEST(Message, WritersRecordTypeWidthAndValue) {
    Message message = Fresh();
    ASSERT_EQ(MessageSetLong(&message, 10, -2), 1);
    ASSERT_EQ(MessageSetShort(&message, 11, 0xBEEF), 1);
    ASSERT_EQ(MessageSetTyped(&message, 12, 0xDEADBEEF, 7), 1);
    MessageSetType(&message, 31301);

    struct Expected {
        NameId key;
        uint16_t type, offset, size;
    };
    const Expected table[] = {{10, 1, 264, 4}, {11, 3, 268, 2}, {12, 7, 270, 4}};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(message.fields[i].key, table[i].key);
        EXPECT_EQ(message.fields[i].type, table[i].type);
        EXPECT_EQ(message.fields[i].offset, table[i].offset);
        EXPECT_EQ(message.fields[i].size, table[i].size);
    }
    EXPECT_EQ(message.endOfData, 274);
    EXPECT_EQ(MessageGetType(&message), 31301);
    EXPECT_EQ(MessageGetLong(&message, 10), -2);
    EXPECT_EQ(MessageGetShort(&message, 11), 0xBEEF);
    EXPECT_EQ(MessageGetPointer(&message, 12), 0xDEADBEEFu);
    EXPECT_EQ(MessageGetStream(&message, 12), 0xDEADBEEFu);
    EXPECT_EQ(MessageGetShort(&message, 10), 0xFFFE);  // the low 16 bits of a long
    // Little-endian in the data area.
    EXPECT_EQ(message.data[268 - 264], 0xEF);
    EXPECT_EQ(message.data[269 - 264], 0xBE);
}

TEST(Message, DirectoryHoldsThirtyTwoFields) {
    Message longs = Fresh();
    for (NameId key = 1; key <= 32; ++key) {
        ASSERT_EQ(MessageSetLong(&longs, key, key), 1);
    }
    EXPECT_EQ(longs.endOfData, 392);
    EXPECT_EQ(MessageSetLong(&longs, 33, 1), 0);

    Message shorts = Fresh();
    for (NameId key = 1; key <= 32; ++key) {
        ASSERT_EQ(MessageSetShort(&shorts, key, key), 1);
    }
    const Message before = shorts;
    EXPECT_EQ(MessageSetShort(&shorts, 33, 1), 0);  // 64 bytes free, no entry free
    EXPECT_EQ(std::memcmp(&before, &shorts, sizeof shorts), 0);
}

TEST(Message, RewritingWithTheCreatingWriterNeverFailsInAFullMessage) {
    Message message = Fresh();
    ASSERT_EQ(MessageSetShort(&message, 1, 1), 1);
    ASSERT_EQ(MessageSetTyped(&message, 2, 2, kFieldTypeTyped), 1);
    for (NameId key = 3; key <= 32; ++key) {
        ASSERT_EQ(MessageSetLong(&message, key, key), 1);
    }
    ASSERT_EQ(message.endOfData, 390);
    EXPECT_EQ(MessageSetShort(&message, 1, 11), 1);
    EXPECT_EQ(MessageSetTyped(&message, 2, 22, kFieldTypeTyped), 1);
    EXPECT_EQ(MessageSetLong(&message, 32, 320), 1);
    EXPECT_EQ(message.endOfData, 390);
    EXPECT_EQ(MessageGetShort(&message, 1), 11);
    EXPECT_EQ(MessageGetLong(&message, 2), 22);
    EXPECT_EQ(MessageGetLong(&message, 32), 320);
}

TEST(Message, ChangingTypeMovesTheFieldToFreshSpace) {
    Message message = Fresh();
    ASSERT_EQ(MessageSetLong(&message, 5, 0x12345678), 1);
    ASSERT_EQ(MessageSetShort(&message, 5, 9), 1);
    EXPECT_EQ(message.fields[0].type, kFieldTypeShort);
    EXPECT_EQ(message.fields[0].offset, 268);
    EXPECT_EQ(message.fields[0].size, 2);
    EXPECT_EQ(message.endOfData, 270);
    EXPECT_EQ(MessageGetShort(&message, 5), 9);

    // Typed with any code but 5 takes four fresh bytes each time; code 5 takes none.
    Message typed = Fresh();
    ASSERT_EQ(MessageSetTyped(&typed, 6, 1, 7), 1);
    ASSERT_EQ(MessageSetTyped(&typed, 6, 2, 7), 1);
    EXPECT_EQ(typed.endOfData, 272);
    ASSERT_EQ(MessageSetTyped(&typed, 6, 3, kFieldTypeTyped), 1);
    ASSERT_EQ(MessageSetTyped(&typed, 6, 4, kFieldTypeTyped), 1);
    EXPECT_EQ(typed.endOfData, 276);
    EXPECT_EQ(MessageGetLong(&typed, 6), 4);
}

TEST(Message, RoomIsCheckedAgainstTheEndOfTheRecord) {
    // 31 fields ending at 390 (the last one's type change left 4 dead bytes).
    Message message = Fresh();
    for (NameId key = 1; key <= 31; ++key) {
        ASSERT_EQ(MessageSetLong(&message, key, key), 1);
    }
    ASSERT_EQ(MessageSetShort(&message, 31, 7), 1);
    ASSERT_EQ(message.endOfData, 390);
    EXPECT_EQ(MessageSetLong(&message, 40, 1), 0);
    EXPECT_EQ(MessageSetShort(&message, 40, 1), 1);
    EXPECT_EQ(message.endOfData, 392);

    // A long field that would move to a 2-byte area with too little room keeps its value.
    Message full = Fresh();
    for (NameId key = 1; key <= 32; ++key) {
        ASSERT_EQ(MessageSetLong(&full, key, key), 1);
    }
    EXPECT_EQ(MessageSetShort(&full, 3, 99), 0);
    EXPECT_EQ(full.fields[2].type, kFieldTypeLong);
    EXPECT_EQ(MessageGetLong(&full, 3), 3);
}

// A record from another component may have free entries between used ones and a key twice:
// a lookup takes the first entry with the key, wherever it stands, and a new field the first
// free entry.
TEST(Message, LookupsScanTheWholeDirectory) {
    Message message = Fresh();
    const struct {
        int entry;
        NameId key;
        uint16_t value;
    } placed[] = {{1, 7, 70}, {9, 8, 80}, {20, 8, 81}, {31, 9, 90}};
    uint16_t offset = kMessageDataOffset;
    for (const auto& p : placed) {
        message.fields[p.entry] = {p.key, kFieldTypeShort, offset, 2};
        std::memcpy(&message.data[offset - kMessageDataOffset], &p.value, 2);
        offset = static_cast<uint16_t>(offset + 2);
    }
    message.endOfData = offset;
    EXPECT_EQ(MessageGetShort(&message, 7), 70);
    EXPECT_EQ(MessageGetShort(&message, 8), 80);
    EXPECT_EQ(MessageGetShort(&message, 9), 90);
    EXPECT_EQ(MessageHasField(&message, 10), 0);

    ASSERT_EQ(MessageSetShort(&message, 9, 91), 1);  // in place, in entry 31
    EXPECT_EQ(MessageGetShort(&message, 9), 91);
    ASSERT_EQ(MessageSetLong(&message, 10, 100), 1);  // a new field takes entry 0
    EXPECT_EQ(message.fields[0].key, 10);
    ASSERT_EQ(MessageSetLong(&message, 11, 110), 1);  // and the next one entry 2
    EXPECT_EQ(message.fields[2].key, 11);
}

TEST(Message, KeyZeroNamesNoField) {
    Message message = Fresh();
    EXPECT_EQ(MessageHasField(&message, 0), 0);
    EXPECT_EQ(MessageSetShort(&message, 0, 1), 0);
    EXPECT_EQ(MessageSetLong(&message, 0, 1), 0);
    EXPECT_EQ(MessageSetTyped(&message, 0, 1, 5), 0);
    EXPECT_EQ(message.endOfData, 264);
    EXPECT_EQ(MessageGetLong(&message, 0), 0);
    EXPECT_EQ(MessageGetPointer(&message, 0), 0u);
}

// Records from other components may be corrupt: no accessor may touch bytes outside the
// record, and no writer may write into the header or directory.
TEST(Message, CorruptRecordsAreBounded) {
    // A 32-bit getter on a 2-byte field at the very end reads only the bytes of the record.
    Message tail = Fresh();
    tail.fields[0] = {1, kFieldTypeShort, 390, 2};
    tail.data[126] = 0x34;
    tail.data[127] = 0x12;
    EXPECT_EQ(MessageGetLong(&tail, 1), 0x1234);
    tail.fields[0].offset = 0xFFFF;
    EXPECT_EQ(MessageGetLong(&tail, 1), 0);
    EXPECT_EQ(MessageGetShort(&tail, 1), 0);

    // In-place writes through a corrupt offset are refused.
    const MessageField inPlace[] = {
        {1, kFieldTypeShort, 2, 2},    // into the header
        {1, kFieldTypeShort, 200, 2},  // into the directory
        {1, kFieldTypeShort, 391, 2},  // across the end
        {1, kFieldTypeLong, 390, 2},   // a long across the end
    };
    for (const MessageField& field : inPlace) {
        Message message = Fresh();
        message.fields[0] = field;
        const Message before = message;
        const uint16_t stored = field.type == kFieldTypeShort ? MessageSetShort(&message, 1, 0x5555)
                                                              : MessageSetLong(&message, 1, 0x5555);
        EXPECT_EQ(stored, 0) << "offset " << field.offset;
        EXPECT_EQ(std::memcmp(&before, &message, sizeof message), 0) << "offset " << field.offset;
    }

    // Fresh space is taken only from a sane endOfData.
    for (uint16_t endOfData : {0, 100, 263, 393, 0xFFF0}) {
        Message message = Fresh();
        message.endOfData = endOfData;
        const Message before = message;
        EXPECT_EQ(MessageSetShort(&message, 2, 1), 0) << endOfData;
        EXPECT_EQ(MessageSetTyped(&message, 2, 1, 9), 0) << endOfData;
        EXPECT_EQ(std::memcmp(&before, &message, sizeof message), 0) << endOfData;
    }
}

}  // namespace

namespace {

// Random records, as a corrupt component might send them: every accessor stays inside the 392
// bytes (the record is a heap block of exactly that size, watched by the sanitizer), and a
// writer changes at most endOfData, one directory entry and the data area.
TEST(Message, RandomRecordsNeverLeadOutside) {
    std::mt19937 random(392);
    auto message = std::make_unique<Message>();
    auto* bytes = reinterpret_cast<uint8_t*>(message.get());
    for (int round = 0; round < 20000; ++round) {
        for (size_t i = 0; i < sizeof(Message); ++i) {
            bytes[i] = static_cast<uint8_t>(random());
        }
        if (round % 2 == 0) {  // half with plausible offsets, to reach the in-place paths
            for (MessageField& field : message->fields) {
                field.offset = static_cast<uint16_t>(256 + random() % 140);
            }
            message->endOfData = static_cast<uint16_t>(256 + random() % 140);
        }
        const NameId key =
            round % 3 == 0 ? message->fields[random() % 32].key : static_cast<NameId>(random());
        MessageGetShort(message.get(), key);
        MessageGetLong(message.get(), key);
        MessageHasField(message.get(), key);

        const Message before = *message;
        switch (round % 3) {
            case 0:
                MessageSetShort(message.get(), key, 0x5A5A);
                break;
            case 1:
                MessageSetLong(message.get(), key, 0x5A5A5A5A);
                break;
            default:
                MessageSetTyped(message.get(), key, 0x5A5A5A5A, static_cast<uint16_t>(random()));
                break;
        }
        ASSERT_EQ(message->type, before.type);
        ASSERT_EQ(message->time, before.time);
        int changedEntries = 0;
        for (int i = 0; i < kMessageFieldCount; ++i) {
            changedEntries +=
                std::memcmp(&message->fields[i], &before.fields[i], sizeof(MessageField)) != 0;
        }
        ASSERT_LE(changedEntries, 1) << "round " << round;
    }
}

}  // namespace
