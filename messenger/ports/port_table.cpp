// KeyTable and PortTable: sizing, probing, growth.
#include "messenger/ports/port_table.h"

#include <algorithm>
#include <array>
#include <new>

namespace zm {
namespace {

constexpr std::array<uint16_t, 10> kSizes = {8, 16, 32, 64, 128, 256, 512, 1024, 2048, 4096};

uint16_t SizeFor(uint16_t ports) {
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

template <class Moved>
void KeyTable::Grow(uint16_t* keys, Moved moved) {
    uint16_t* old = keys_;
    const uint16_t oldCapacity = capacity_;
    capacity_ = NextCapacity();
    keys_ = keys;
    mask_ = static_cast<uint16_t>(capacity_ - 1);
    used_ = 0;
    for (uint16_t slot = 0; slot < oldCapacity; ++slot) {
        if (old[slot] != 0) {
            moved(slot, ClaimSlot(old[slot]));
        }
    }
    delete[] old;
}

PortTable::PortTable(uint16_t ports)
    : KeyTable(ports), lists_(new (std::nothrow) HandlerList*[capacity_]()) {}

PortTable::~PortTable() {
    if (lists_ != nullptr) {
        for (uint32_t slot = 0; slot < capacity_; ++slot) {
            delete lists_[slot];
        }
    }
    delete[] lists_;
}

bool PortTable::Open(uint16_t port, HandlerList* list) {
    int slot = FindSlot(port);
    if (slot == kNotFound) {
        // A search needs an empty slot to end: a new key never takes the last one.
        if (used_ + 1u >= capacity_ && !GrowLists()) {
            return false;
        }
        slot = ClaimSlot(port);
    }
    lists_[slot] = list;
    return true;
}

bool PortTable::GrowLists() {
    const uint16_t grownCapacity = NextCapacity();
    if (grownCapacity == 0) {
        return false;
    }
    // Both arrays first: when either is missing the table stays as it was.
    auto* keys = new (std::nothrow) uint16_t[grownCapacity]();
    auto* lists = new (std::nothrow) HandlerList*[grownCapacity]();
    if (keys == nullptr || lists == nullptr) {
        delete[] keys;
        delete[] lists;
        return false;
    }
    HandlerList** old = lists_;
    lists_ = lists;
    Grow(keys, [&](uint16_t from, uint16_t to) { lists_[to] = old[from]; });
    delete[] old;
    return true;
}

HandlerList* PortTable::Close(uint16_t port) {
    const int slot = FindSlot(port);
    if (slot == kNotFound) {
        return nullptr;
    }
    HandlerList* list = lists_[slot];
    lists_[slot] = nullptr;
    return list;
}

}  // namespace zm
