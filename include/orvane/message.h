/* The Message record: a fixed 392-byte, self-describing message and its accessors.
 *
 * A message holds a directory of up to 32 fields, each keyed by a NameId, and a 128-byte data
 * area that holds their values. It contains no pointer into itself, so copying the 392 bytes
 * copies the message. Addresses carried in fields are 32-bit far pointers (see farptr.h).
 * The accessors allocate nothing and never touch a byte outside the record, whatever it holds.
 * A writer writes values only inside the data area (bytes 264 to 391). It overwrites a field
 * of its own type in place; otherwise it appends the value at endOfData and also writes the
 * field's directory entry (key, type, offset, size) and endOfData. MessageSetType writes only
 * type, MessageInit every byte. Key 0 names no field.
 */
#ifndef ORVANE_MESSAGE_H
#define ORVANE_MESSAGE_H

#include <stddef.h>
#include <stdint.h>

#include "orvane/abi.h"

ORVANE_BEGIN_C

/* A registered name (see zmpost.h); 0 means no name. */
typedef uint16_t NameId;
/* A NameId used as the address of a port; 0 never names a port. */
typedef uint16_t PortId;
/* A 32-bit address inside a record: 16-bit selector and 16-bit offset; 0 is null. */
typedef uint32_t FarPointer;

enum {
    kMessageSize = 392,
    kMessageFieldCount = 32,
    kMessageDataOffset = 264, /* 8 + 32 * 8: where the data area starts */
    kMessageDataSize = 128
};

/* Field type codes recorded by the writers. */
enum {
    kFieldTypeLong = 1,  /* MessageSetLong: 32 bits in 4 bytes */
    kFieldTypeShort = 3, /* MessageSetShort: 16 bits in 2 bytes */
    kFieldTypeTyped = 5  /* MessageSetTyped overwrites only this code in place */
};

/* One directory entry; key 0 marks a free entry. */
typedef struct MessageField {
    uint16_t key;    /* NameId of the field */
    uint16_t type;   /* field type code */
    uint16_t offset; /* offset of the value from the start of the record, 264..390 */
    uint16_t size;   /* bytes of the value's area: 2 or 4 */
} MessageField;

typedef struct Message {
    uint16_t type;      /* message type code chosen by the sender */
    uint16_t endOfData; /* first free byte of the data area; 264 when fresh, never above 392 */
    uint32_t time;      /* milliseconds of timeGetTime: due time or time of delivery */
    MessageField fields[kMessageFieldCount];
    uint8_t data[kMessageDataSize];
} Message;

ORVANE_STATIC_ASSERT(sizeof(MessageField) == 8, "MessageField is 8 bytes");
ORVANE_STATIC_ASSERT(offsetof(MessageField, key) == 0, "MessageField.key at 0");
ORVANE_STATIC_ASSERT(offsetof(MessageField, type) == 2, "MessageField.type at 2");
ORVANE_STATIC_ASSERT(offsetof(MessageField, offset) == 4, "MessageField.offset at 4");
ORVANE_STATIC_ASSERT(offsetof(MessageField, size) == 6, "MessageField.size at 6");
ORVANE_STATIC_ASSERT(sizeof(Message) == 392, "Message is 392 bytes");
ORVANE_STATIC_ASSERT(offsetof(Message, type) == 0, "Message.type at 0");
ORVANE_STATIC_ASSERT(offsetof(Message, endOfData) == 2, "Message.endOfData at 2");
ORVANE_STATIC_ASSERT(offsetof(Message, time) == 4, "Message.time at 4");
ORVANE_STATIC_ASSERT(offsetof(Message, fields) == 8, "Message.fields at 8");
ORVANE_STATIC_ASSERT(offsetof(Message, data) == 264, "Message.data at 264");

/* Sets all 392 bytes to zero, then endOfData to 264. */
void MessageInit(Message* message);
uint16_t MessageGetType(const Message* message);
void MessageSetType(Message* message, uint16_t type);

/* 1 when the directory holds key, else 0 (always 0 for key 0). */
uint16_t MessageHasField(const Message* message, NameId key);

/* Getters read their own width at the field's offset, whatever its type or size; an absent
 * field reads as 0. Bytes that a corrupt offset would place past the record read as 0. */
uint16_t MessageGetShort(const Message* message, NameId key);
int32_t MessageGetLong(const Message* message, NameId key);
/* The 32 bits as a far pointer to data (a text, a memory block); 0 when absent. */
FarPointer MessageGetPointer(const Message* message, NameId key);
/* The 32 bits as a far pointer to an open file stream; 0 when absent. */
FarPointer MessageGetStream(const Message* message, NameId key);

/* Writers give 1 when stored and 0 when the message has no room (data area or directory),
 * when key is 0, or when the record is corrupt; on 0 the message is unchanged. */
uint16_t MessageSetShort(Message* message, NameId key, uint16_t value);
uint16_t MessageSetLong(Message* message, NameId key, int32_t value);
uint16_t MessageSetTyped(Message* message, NameId key, uint32_t value, uint16_t type);

ORVANE_END_C

#endif
