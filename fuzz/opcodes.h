// The operation codes of the fuzz inputs: shared by the targets, which decode them, and the
// seed generator, which writes them. An input byte selects an operation modulo the count.
#ifndef ORVANE_FUZZ_OPCODES_H
#define ORVANE_FUZZ_OPCODES_H

#include <cstdint>

namespace fuzz {

// Keys, ports and handler numbers: a byte below kWideBelow selects one of a few small values,
// so that operations meet each other; a larger byte is followed by a full 16-bit value.
constexpr uint8_t kWideBelow = 0xC0;

// message: a 392-byte record, then accessor calls.
enum class MessageOp : uint8_t {
    kInit,
    kGetType,
    kSetType,
    kHasField,
    kGetShort,
    kGetLong,
    kGetPointer,
    kGetStream,
    kSetShort,
    kSetLong,
    kSetTyped,
    kCount
};

// names: name operations on texts of 0 to 3000 bytes.
enum class NamesOp : uint8_t { kGet, kForce, kGetUnique, kGetString, kDumpStats, kCount };

// ports: port operations; a handler that is called runs the operations that follow it.
enum class PortsOp : uint8_t {
    kAttach,
    kDetach,
    kDetachSelf,
    kSend,
    kPost,
    kTimeStamp,
    kFull,
    kSlice,
    kSliver,
    kInitialize,
    kClose,
    kAttachLock,
    kDetachLock,
    kAdvanceClock,
    kCount
};

// riff: reader calls on an image opened through one of three procedures.
enum class RiffProcedure : uint8_t { kNamedFile, kMemory, kDescriptor, kCount };
enum class RiffOp : uint8_t { kDescend, kRead, kSeek, kCount };

// cells: cell operations and the property store on cells that hold far pointers.
enum class CellsOp : uint8_t {
    kMapBlock,
    kUnmapBlock,
    kSetCell,
    kPointAtBlock,
    kCreate,
    kEntryCount,
    kFindKey,
    kLookup,
    kPut,
    kRelease,
    kStorePut,
    kStoreGet,
    kCount
};

// wave: a sound source over an image.
enum class WaveOpen : uint8_t { kMemory, kFile, kHandle, kNone, kCount };

}  // namespace fuzz

#endif
