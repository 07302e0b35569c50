// KeyTable and PortTable: sizing, probing, growth.
#include "messenger/ports/port_table.h"

#include <algorithm>
#include <array>
#include <new>

namespace zm {
namespace {

// Records port numbers in an open-addressed key table and holds each port's handler list in pages
// reached directly from the port number. Open prepares the page and the key before storing the
// list, so a failure leaves no half-opened port. Sizes are powers of two because ClaimSlot wraps
// its probe with mask_, and a key of 0 marks an empty slot.
constexpr std::array<uint16_t, 10> kSizes = {8, 16, 32, 64, 128, 256, 512, 1024, 2048, 4096};

uint16_t SizeFor(uint16_t ports) {
    // Twice the ports keeps the table at most half full at the expected number: 128 ports give 256
    // slots. Above 2048 ports the largest size is used.
    const uint32_t wanted = 2u * ports;
    for (uint16_t size : kSizes) {
        if (size >= wanted) {
            return size;
        }
    }
    return kSizes.back();
}

}  // namespace

KeyTable::KeyTable(uint16_t ports)
    : keys_(new (std::nothrow) uint16_t[SizeFor(ports)]()),
      capacity_(SizeFor(ports)),
      mask_(static_cast<uint16_t>(capacity_ - 1)) {}

KeyTable::~KeyTable() {
    delete[] keys_;
}

// With 8 slots, id 11 starts at 11 & 7 = 3 and takes slot 4 if id 3 holds that one. The id must
// not be 0, and a slot must be free unless the id is present.
uint16_t KeyTable::ClaimSlot(uint16_t id) {
    uint32_t slot = id & mask_;
    while (keys_[slot] != 0 && keys_[slot] != id) {
        slot = (slot + 1) & mask_;
    }
    if (keys_[slot] == 0) {
        keys_[slot] = id;
        ++used_;
    }
    return static_cast<uint16_t>(slot);
}

uint16_t KeyTable::NextCapacity() const {
    const auto* next = std::upper_bound(kSizes.begin(), kSizes.end(), capacity_);
    return next == kSizes.end() ? 0 : *next;
}

bool KeyTable::Grow() {
    const uint16_t grownCapacity = NextCapacity();
    if (grownCapacity == 0) {
        return false;
    }
    auto* keys = new (std::nothrow) uint16_t[grownCapacity]();
    if (keys == nullptr) {
        return false;
    }
    uint16_t* old = keys_;
    const uint16_t oldCapacity = capacity_;
    keys_ = keys;
    capacity_ = grownCapacity;
    mask_ = static_cast<uint16_t>(capacity_ - 1);
    // ClaimSlot counts the keys again as it places them under the new mask, so slot numbers from
    // before Grow no longer hold.
    used_ = 0;
    for (uint16_t slot = 0; slot < oldCapacity; ++slot) {
        if (old[slot] != 0) {
            ClaimSlot(old[slot]);
        }
    }
    delete[] old;
    return true;
}

PortTable::PortTable(uint16_t ports) : KeyTable(ports) {}

PortTable::~PortTable() {
    for (Page* page : pages_) {
        if (page != nullptr) {
            for (HandlerList* list : page->lists) {
                delete list;
            }
            delete page;
        }
    }
}

// The table owns the list only after true; on false the caller still has to release it.
bool PortTable::Open(uint16_t port, HandlerList* list) {
    Page*& page = pages_[port >> kPageBits];
    Page* added = nullptr;
    if (page == nullptr) {
        added = new (std::nothrow) Page;
        if (added == nullptr) {
            return false;
        }
    }
    if (FindSlot(port) == kNotFound) {
        // A search needs an empty slot to end: a new key never takes the last one.
        if (used_ + 1u >= capacity_ && !Grow()) {
            delete added;
            return false;
        }
        ClaimSlot(port);
    }
    if (added != nullptr) {
        page = added;
    }
    page->lists[port & (kPageSize - 1)] = list;
    return true;
}

// Ownership of the list passes to the caller, while the port's key stays in keys_, so probes that
// run past it still work.
HandlerList* PortTable::Close(uint16_t port) {
    Page* page = pages_[port >> kPageBits];
    if (page == nullptr) {
        return nullptr;
    }
    HandlerList* list = page->lists[port & (kPageSize - 1)];
    page->lists[port & (kPageSize - 1)] = nullptr;
    return list;
}

void PortTable::ClearKeys() {
    std::fill(keys_, keys_ + capacity_, uint16_t{0});
    used_ = 0;
}

}  // namespace zm
