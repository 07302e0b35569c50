// The selector table behind far pointers: selector -> (native block, length).
#include "orvane/platform/farptr.h"

#include <cstring>
#include <deque>
#include <vector>

namespace {

constexpr uint32_t kSelectorCount = 0x10000;  // selector 0 stays unused: far 0 is null
constexpr uint32_t kOffsetBits = 16;
constexpr uint32_t kOffsetMask = 0xFFFF;

struct Selector {
    const unsigned char* base = nullptr;
    uint32_t size = 0;
    bool mapped = false;
};

// Freed selectors are reused oldest first, so a stale far pointer is unlikely to hit a block
// that was mapped just after it was freed.
class SelectorTable {
  public:
    FarPointer Map(const void* block, uint32_t size) {
        if (block == nullptr) {
            return 0;
        }
        uint32_t selector;
        if (next_ < kSelectorCount) {
            selector = next_++;
        } else if (!free_.empty()) {
            selector = free_.front();
            free_.pop_front();
        } else {
            return 0;
        }
        if (selectors_.size() <= selector) {
            selectors_.resize(selector + 1);
        }
        selectors_[selector] = {static_cast<const unsigned char*>(block), size, true};
        return selector << kOffsetBits;
    }

    void* Resolve(FarPointer far, uint32_t length) const {
        const Selector* entry = Find(far);
        const uint32_t offset = far & kOffsetMask;
        if (entry == nullptr || offset > entry->size || length > entry->size - offset) {
            return nullptr;
        }
        return const_cast<unsigned char*>(entry->base + offset);
    }

    const char* ResolveString(FarPointer far) const {
        const Selector* entry = Find(far);
        const uint32_t offset = far & kOffsetMask;
        if (entry == nullptr || offset >= entry->size) {
            return nullptr;
        }
        const void* nul = std::memchr(entry->base + offset, 0, entry->size - offset);
        return nul == nullptr ? nullptr : reinterpret_cast<const char*>(entry->base + offset);
    }

    void Unmap(FarPointer far) {
        const uint32_t selector = far >> kOffsetBits;
        if (selector == 0 || selector >= selectors_.size() || !selectors_[selector].mapped) {
            return;
        }
        selectors_[selector] = {};
        free_.push_back(selector);
    }

  private:
    const Selector* Find(FarPointer far) const {
        const uint32_t selector = far >> kOffsetBits;
        if (selector == 0 || selector >= selectors_.size() || !selectors_[selector].mapped) {
            return nullptr;
        }
        return &selectors_[selector];
    }

    std::vector<Selector> selectors_;
    std::deque<uint32_t> free_;
    uint32_t next_ = 1;
};

SelectorTable& Table() {
    static SelectorTable* table = new SelectorTable;  // lives until exit, also for late callers
    return *table;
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
