// The open-addressing table from PortId to HandlerList.
#ifndef ORVANE_MESSENGER_PORTS_PORT_TABLE_H
#define ORVANE_MESSENGER_PORTS_PORT_TABLE_H

#include <cstdint>

#include "ports/handler_list.h"

namespace zm {

// Keys with linear probing from `id & mask`; 0 marks an empty slot. A key keeps its slot until
// the table is discarded or grows. Capacities come from a fixed list of powers of two.
class KeyTable {
  public:
    static constexpr int kNotFound = -1;

    // Smallest listed size that is at least 2 * ports. When the keys cannot be obtained the
    // table is not valid() and must be discarded.
    explicit KeyTable(uint16_t ports);
    KeyTable(const KeyTable&) = delete;
    KeyTable& operator=(const KeyTable&) = delete;

    // Slot of id, or kNotFound.
    int FindSlot(uint16_t id) const {
        for (uint32_t slot = id & mask_;; slot = (slot + 1) & mask_) {
            if (keys_[slot] == 0) {
                return kNotFound;
            }
            if (keys_[slot] == id) {
                return static_cast<int>(slot);
            }
        }
    }

    bool valid() const { return keys_ != nullptr; }
    uint16_t capacity() const { return capacity_; }
    uint16_t used() const { return used_; }
    uint16_t key(uint16_t slot) const { return keys_[slot]; }

  protected:
    // Only the derived table is created and destroyed, never through a KeyTable pointer.
    ~KeyTable();

    // Slot of id, placing it in the first empty slot of its probe sequence when absent. The
    // caller makes sure an empty slot remains.
    uint16_t ClaimSlot(uint16_t id);
    // The next listed size, or 0 when the table has the largest.
    uint16_t NextCapacity() const;
    // Grows to NextCapacity() with every key placed again; false, table unchanged, when it
    // has the largest size or the new keys cannot be obtained.
    bool Grow();

    uint16_t* keys_;
    uint16_t capacity_;
    uint16_t mask_;
    uint16_t used_ = 0;
};

// KeyTable with a HandlerList per port; the table owns the lists in it. The keys place ports
// and decide how many fit; the lists are found through pages of 256 ids indexed by the id
// itself, so a lookup, hit or miss, is two loads and never probes. Pages are obtained on first
// use and kept until the table is destroyed.
class PortTable : public KeyTable {
  public:
    // Not valid() when its keys cannot be obtained.
    explicit PortTable(uint16_t ports);
    ~PortTable();

    // The list of port, or null when the port is absent or closed.
    HandlerList* Find(uint16_t port) const {
        const Page* page = pages_[port >> kPageBits];
        return page == nullptr ? nullptr : page->lists[port & (kPageSize - 1)];
    }
    // Opens port, which has no list, with list (the table takes it over), placing its key when
    // absent and growing the table when a new key would take the last empty slot. False,
    // nothing changed and list still the caller's, when the table is at its largest or memory
    // for the growth or the port's page is missing.
    bool Open(uint16_t port, HandlerList* list);
    // Takes port's list out of the table (the key stays); the caller owns it.
    HandlerList* TakeOut(uint16_t port);
    // Takes every list out, calling release(list) for each, and empties every key.
    template <class Release>
    void TakeAll(Release release);

  private:
    static constexpr unsigned kPageBits = 8;
    static constexpr unsigned kPageSize = 1u << kPageBits;
    static constexpr unsigned kPageCount = 0x10000u >> kPageBits;

    struct Page {
        HandlerList* lists[kPageSize] = {};
    };

    void ClearKeys();

    Page* pages_[kPageCount] = {};
};

template <class Release>
void PortTable::TakeAll(Release release) {
    for (Page* page : pages_) {
        if (page == nullptr) {
            continue;
        }
        for (HandlerList*& list : page->lists) {
            if (list != nullptr) {
                HandlerList* taken = list;
                list = nullptr;
                release(taken);
            }
        }
    }
    ClearKeys();
}

}  // namespace zm

#endif
