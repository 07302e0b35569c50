// Fuzz target: object cells and the property store. Cells with arbitrary bytes, pointing with
// arbitrary far pointers into mapped blocks of arbitrary contents (each an exactly-sized heap
// block, so a read past it is caught), into storage the cells created, at each other, or at
// nothing; then the cell operations and the property store's Put and Get over them. Checked:
// far pointers that come back resolve, a value stored in a dictionary is what a lookup finds,
// entry counts stay within capacity, the store refuses only when full and says so once per
// refusal, and nothing leaks when the store goes.
#include <cstring>
#include <memory>
#include <vector>

#include "fuzz/fuzz_input.h"
#include "fuzz/fuzz_support.h"
#include "fuzz/opcodes.h"
#include "orvane/platform/farptr.h"
#include "orvane/platform/messagebox.h"
#include "property/cell_operations.h"
#include "property/property_store.h"
#include "property/property_store_probe.h"

namespace {

using fuzz::CellsOp;
namespace cells = zm::cells;

constexpr int kMaxOperations = 1024;
constexpr size_t kRegisters = 8;
constexpr size_t kMaxBlocks = 8;
constexpr size_t kMaxOwned = 16;
constexpr uint32_t kMaxBlockBytes = 1024;
constexpr int16_t kSmallCount = 16;

const CellType kTypes[] = {kCellTypeEmpty,   kCellTypeArray,  kCellTypeDictionary,
                           kCellTypeInteger, kCellTypeString, kCellTypeReference};

// Moving a Block, as the vector does when it grows or erases, moves only the owning pointer, so
// the heap address behind far stays the same.
struct Block {
    std::unique_ptr<uint8_t[]> bytes;
    uint32_t size;
    FarPointer far;
};

// Storage that Create allocated: released through a cell of its type.
struct Owned {
    // Type and count are kept here because a later step can overwrite the register that received
    // the storage, and the release needs both.
    CellType type;
    int16_t count;
    FarPointer far;
};

// Runs on from input to input and is never reset, so StorePut compares it with a value taken just
// before the call.
int gRefusals = 0;

int CountRefusal(HWND, const char*, const char*, UINT) {
    ++gRefusals;
    return IDOK;
}

struct Run {
    Run() {
        for (size_t i = 0; i < kRegisters; ++i) {
            registerFar[i] = MapLS(&registers[i], sizeof(ObjectCell));
        }
    }
    // Members are destroyed after this body, so block bytes are still allocated while their far
    // pointers are unmapped. The store, declared first, goes last.
    ~Run() {
        for (FarPointer far : registerFar) {
            UnMapLS(far);
        }
        for (const Block& block : blocks) {
            UnMapLS(block.far);
        }
        for (const Owned& storage : owned) {
            ObjectCell cell{0, storage.type, storage.count, storage.far};
            cells::ReleaseStorage(cell);
        }
    }

    zm::PropertyStore store{[](NameId) -> const char* { return "key"; }};
    ObjectCell registers[kRegisters] = {};
    FarPointer registerFar[kRegisters] = {};
    std::vector<Block> blocks;
    std::vector<Owned> owned;
};

ObjectCell& Register(fuzz::Input& in, Run& run) {
    return run.registers[in.U8() % kRegisters];
}

// Below kWideBelow the offset lands on a cell boundary: 18 gives slot 2, byte 16 with 8-byte
// cells. Otherwise two more bytes give any offset, even inside a cell or past the block.
uint16_t Offset(fuzz::Input& in) {
    const uint8_t b = in.U8();
    return b < fuzz::kWideBelow ? static_cast<uint16_t>((b % kSmallCount) * kObjectCellSize)
                                : in.U16();
}

FarPointer Far(fuzz::Input& in, Run& run) {
    switch (in.U8() % 6) {
        case 0:
            return 0;
        case 1:
            return run.registerFar[in.U8() % kRegisters];
        case 2:
            if (!run.blocks.empty()) {
                return run.blocks[in.U8() % run.blocks.size()].far + Offset(in);
            }
            return 0;
        case 3:
            if (!run.owned.empty()) {
                return run.owned[in.U8() % run.owned.size()].far + Offset(in);
            }
            return 0;
        case 4:
            return in.U32();
        // The mask drops the low 16 bits, so the random part alters only the selector half of
        // register 0's far pointer, and Offset then moves within whatever that selector names.
        default:
            return run.registerFar[0] + (in.U32() & 0xFFFF0000u) + Offset(in);
    }
}

int16_t Count(fuzz::Input& in) {
    const uint8_t b = in.U8();
    return b < fuzz::kWideBelow ? static_cast<int16_t>(b % kSmallCount)
                                : static_cast<int16_t>(in.U16());
}

CellType Type(fuzz::Input& in) {
    const uint8_t b = in.U8();
    // Six types times 32 is 192, so bytes 0 to 191 pick each listed type equally often (13 gives
    // index 1, the array). From 192 up, the next byte is taken raw and may be no known type.
    return b < std::size(kTypes) * 32 ? kTypes[b % std::size(kTypes)] : in.U8();
}

ObjectCell CellFrom(fuzz::Input& in) {
    ObjectCell cell{};
    cell.flags = in.U8();
    cell.type = Type(in);
    cell.count = Count(in);
    cell.value = in.U32();
    return cell;
}

bool SameCell(const ObjectCell& a, const ObjectCell& b) {
    return a.flags == b.flags && a.type == b.type && a.count == b.count && a.value == b.value;
}

// The cell at far, copied out: cells inside storage need not be aligned. False when far does
// not resolve to 8 bytes.
bool ReadCell(FarPointer far, ObjectCell* cell) {
    const void* bytes = MapSL(far, kObjectCellSize);
    if (bytes != nullptr) {
        std::memcpy(cell, bytes, sizeof *cell);
    }
    return bytes != nullptr;
}

void MapBlock(fuzz::Input& in, Run& run) {
    if (run.blocks.size() == kMaxBlocks) {
        return;
    }
    const uint32_t size = in.Below(kMaxBlockBytes + 1);
    // A size of 0 still gets one real byte to map. The array starts zeroed, so an input that ends
    // early leaves zeros in the tail.
    Block block{std::make_unique<uint8_t[]>(size == 0 ? 1 : size), size, 0};
    const std::string bytes = in.Bytes(size);
    std::copy(bytes.begin(), bytes.end(), block.bytes.get());
    block.far = MapLS(block.bytes.get(), size);
    if (block.far != 0) {
        run.blocks.push_back(std::move(block));
    }
}

void Create(fuzz::Input& in, Run& run) {
    const CellType type = Type(in);
    const int16_t n = in.U8() < 0xF0 ? Count(in) : static_cast<int16_t>(in.U16() % 8192);
    const FarPointer storage = in.U8() % 2 ? Far(in, run) : 0;
    ObjectCell& cell = Register(in, run);
    // Checked after the operands are read and before anything is allocated, since storage without
    // a record here could not be released.
    if (run.owned.size() == kMaxOwned) {
        return;
    }
    cells::Create(type, n, storage, cell);
    FUZZ_CHECK(storage != 0 || cell.type == type);  // storage handed in may overlap the cell
    // Strings allocate even when storage is passed, arrays and dictionaries only without it.
    // Recording storage that came from elsewhere would make Run release memory it does not own.
    const bool allocates =
        type == kCellTypeString ||
        ((type == kCellTypeArray || type == kCellTypeDictionary) && storage == 0);
    if (allocates && cell.value != 0) {
        FUZZ_CHECK(cell.count == n);
        run.owned.push_back({type, n, cell.value});
    }
    if (type == kCellTypeDictionary && cell.value != 0) {
        // The pointer difference gives the register's index and so its far pointer. A new
        // dictionary must be empty, unless it lies over handed-in storage, whose bytes may already
        // read as entries.
        FUZZ_CHECK(cells::EntryCount(run.registerFar[&cell - run.registers]) == 0 || storage != 0);
    }
}

// Registers that still point at the storage are left alone, so later operations also meet far
// pointers to storage already released.
void Release(fuzz::Input& in, Run& run) {
    if (run.owned.empty()) {
        return;
    }
    const size_t i = in.U8() % run.owned.size();
    ObjectCell cell{0, run.owned[i].type, run.owned[i].count, run.owned[i].far};
    cells::ReleaseStorage(cell);
    FUZZ_CHECK(cell.value == 0);
    run.owned.erase(run.owned.begin() + static_cast<std::ptrdiff_t>(i));
}

void Put(fuzz::Input& in, Run& run) {
    const FarPointer dictionary = Far(in, run);
    // Key and value are copies, because storing through dictionary may overwrite the registers
    // they came from.
    const ObjectCell key = Register(in, run);
    const ObjectCell value = Register(in, run);
    const uint16_t result = cells::Put(dictionary, key, value);
    FUZZ_CHECK(result <= 1);
    // A dictionary cell of the fuzzer's own (no storage can overwrite it): the value is there.
    const ObjectCell* container = nullptr;
    for (size_t i = 0; i < kRegisters; ++i) {
        container = dictionary == run.registerFar[i] ? &run.registers[i] : container;
    }
    if (result == 1 && container != nullptr && container->type == kCellTypeDictionary) {
        ObjectCell stored{};
        FUZZ_CHECK(ReadCell(cells::Lookup(dictionary, key), &stored) && SameCell(stored, value));
        // Read as unsigned, a count of -1 is a capacity of 65535.
        FUZZ_CHECK(cells::EntryCount(dictionary) <= static_cast<uint16_t>(container->count));
    }
}

void StorePut(fuzz::Input& in, Run& run) {
    const ObjectCell key = Register(in, run);
    const ObjectCell value = Register(in, run);
    const int refusals = gRefusals;
    const uint16_t result = run.store.Put(key, value);
    FUZZ_CHECK(gRefusals == refusals + (result == 0 ? 1 : 0));
    const FarPointer basedict = zm::PropertyStoreProbe::BaseDictionary(run.store);
    if (result == 1) {
        const ObjectCell* stored = run.store.Get(key);
        FUZZ_CHECK(stored != nullptr && SameCell(*stored, value));
    } else {
        // A refusal is accepted in two states: no base dictionary exists, or it is full and lacks
        // the key. Refusing a key it already holds fails the check.
        FUZZ_CHECK(basedict == 0 || (cells::EntryCount(basedict) == zm::PropertyStore::kCapacity &&
                                     run.store.Get(key) == nullptr));
    }
}

void Operate(fuzz::Input& in, Run& run) {
    // The modulo maps every byte to an operation, so kCount itself never comes up; its case only
    // completes the switch.
    switch (static_cast<CellsOp>(in.U8() % static_cast<uint8_t>(CellsOp::kCount))) {
        case CellsOp::kMapBlock:
            MapBlock(in, run);
            break;
        case CellsOp::kUnmapBlock:
            if (!run.blocks.empty()) {
                const size_t i = in.U8() % run.blocks.size();
                // Unmapped before the erase frees the bytes, so the mapping never outlives its
                // memory. Registers may keep the old far pointer.
                UnMapLS(run.blocks[i].far);
                run.blocks.erase(run.blocks.begin() + static_cast<std::ptrdiff_t>(i));
            }
            break;
        case CellsOp::kSetCell:
            // The right side of an assignment is evaluated first, so the input holds the cell's
            // bytes and then the register number.
            Register(in, run) = CellFrom(in);
            break;
        case CellsOp::kPointAtBlock: {
            ObjectCell& cell = Register(in, run);
            cell.type = Type(in);
            cell.count = Count(in);
            // Far may return this register's own address or another's, so cells can form cycles.
            // The flags keep their earlier value.
            cell.value = Far(in, run);
            break;
        }
        case CellsOp::kCreate:
            Create(in, run);
            break;
        case CellsOp::kEntryCount:
            cells::EntryCount(Far(in, run));
            break;
        case CellsOp::kFindKey: {
            const ObjectCell key = Register(in, run);
            const uint16_t found = cells::KeyCellNumber(Far(in, run), key);
            // Keys may be reported only at odd cell numbers, 1, 3, 5 and so on; 0 is the other
            // answer allowed.
            FUZZ_CHECK(found == 0 || found % 2 == 1);
            break;
        }
        case CellsOp::kLookup: {
            const FarPointer dictionary = Far(in, run);
            const FarPointer value = cells::Lookup(dictionary, Register(in, run));
            ObjectCell found{};
            FUZZ_CHECK(value == 0 || ReadCell(value, &found));
            break;
        }
        case CellsOp::kPut:
            Put(in, run);
            break;
        case CellsOp::kRelease:
            Release(in, run);
            break;
        case CellsOp::kStorePut:
            StorePut(in, run);
            break;
        case CellsOp::kStoreGet: {
            const ObjectCell* value = run.store.Get(Register(in, run));
            ObjectCell basedict{};
            FUZZ_CHECK(value == nullptr ||
                       ReadCell(zm::PropertyStoreProbe::BaseDictionary(run.store), &basedict));
            break;
        }
        case CellsOp::kCount:
            break;
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // libFuzzer calls this once before the first input, so the counter is in place before any
    // store can refuse.
    PlatformSetMessageBoxHandler(CountRefusal);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::Input in(data, size);
    Run run;
    // An operation cut short by the end of the input runs on zeros, and the loop stops before the
    // next one.
    for (int n = 0; n < kMaxOperations && !in.Empty(); ++n) {
        Operate(in, run);
    }
    return 0;
}
