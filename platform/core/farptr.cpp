// The selector table behind far pointers: selector -> (native block, length).
#include "orvane/platform/farptr.h"

#include <cstring>
#include <new>
#include <vector>

#include "internal/lasting.h"

namespace {

constexpr uint32_t kSelectorCount = 0x10000;  // selector 0 stays unused: far 0 is null
constexpr uint32_t kOffsetBits = 16;
constexpr uint32_t kOffsetMask = 0xFFFF;
constexpr uint32_t kNoSelector = 0;  // ends the free list

// A mapped selector has a block (Map refuses null); a free one links to the next free one.
struct Selector {
    const unsigned char* base = nullptr;
    uint32_t size = 0;
    uint32_t nextFree = kNoSelector;
};

// Freed selectors are reused oldest first, so a stale far pointer is unlikely to hit a block
// that was mapped just after it was freed. The free list runs through the entries themselves,
// so only a selector never used before can need memory: the entry it takes.
class SelectorTable {
  public:
    FarPointer Map(const void* block, uint32_t size) noexcept {
        if (block == nullptr) {
            return 0;
        }
        uint32_t selector;
        if (next_ < kSelectorCount) {
            if (selectors_.size() <= next_ && !Grow()) {
                return 0;
            }
            selector = next_++;
        } else if (firstFree_ != kNoSelector) {
            selector = firstFree_;
            firstFree_ = selectors_[selector].nextFree;
            if (firstFree_ == kNoSelector) {
                lastFree_ = kNoSelector;
            }
        } else {
            return 0;
        }
        selectors_[selector] = {static_cast<const unsigned char*>(block), size, kNoSelector};
        return selector << kOffsetBits;
    }

    void* Resolve(FarPointer far, uint32_t length) const noexcept {
        const Selector* entry = Find(far);
        const uint32_t offset = far & kOffsetMask;
        if (entry == nullptr || offset > entry->size || length > entry->size - offset) {
            return nullptr;
        }
        return const_cast<unsigned char*>(entry->base + offset);
    }

    const char* ResolveString(FarPointer far) const noexcept {
        const Selector* entry = Find(far);
        const uint32_t offset = far & kOffsetMask;
        if (entry == nullptr || offset >= entry->size) {
            return nullptr;
        }
        const void* nul = std::memchr(entry->base + offset, 0, entry->size - offset);
        return nul == nullptr ? nullptr : reinterpret_cast<const char*>(entry->base + offset);
    }

    void Unmap(FarPointer far) noexcept {
        const uint32_t selector = far >> kOffsetBits;
        if (Find(far) == nullptr) {
            return;
        }
        selectors_[selector] = {};
        if (lastFree_ == kNoSelector) {
            firstFree_ = selector;
        } else {
            selectors_[lastFree_].nextFree = selector;
        }
        lastFree_ = selector;
    }

  private:
    const Selector* Find(FarPointer far) const noexcept {
        const uint32_t selector = far >> kOffsetBits;
        if (selector == 0 || selector >= selectors_.size() ||
            selectors_[selector].base == nullptr) {
            return nullptr;
        }
        return &selectors_[selector];
    }

    // Room for the entry of selector next_; false, the table as it was, without the memory.
    bool Grow() noexcept {
        try {
            selectors_.resize(static_cast<size_t>(next_) + 1);
            return true;
        } catch (const std::bad_alloc&) {
            return false;
        }
    }

    std::vector<Selector> selectors_;
    uint32_t next_ = 1;                 // the lowest selector never used
    uint32_t firstFree_ = kNoSelector;  // the oldest freed selector
    uint32_t lastFree_ = kNoSelector;
};

SelectorTable& Table() noexcept {
    return ovplatform::Lasting<SelectorTable>();
}

}  // namespace

extern "C" {

FarPointer MapLS(const void* block, uint32_t size) {
    return Table().Map(block, size);
}

void* MapSL(FarPointer far, uint32_t length) {
    return Table().Resolve(far, length);
}

const char* MapSLString(FarPointer far) {
    return Table().ResolveString(far);
}

void UnMapLS(FarPointer far) {
    Table().Unmap(far);
}

}  // extern "C"
