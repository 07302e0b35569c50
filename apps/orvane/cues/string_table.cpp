// StringTable: interned texts in blocks that never move.
#include "cues/string_table.h"

#include <cstring>

namespace orvane {
namespace {

// A block holds many short texts; a long one gets a block of its own.
constexpr size_t kBlockBytes = size_t{64} << 10;
constexpr size_t kOwnBlockFrom = kBlockBytes / 4;

}  // namespace

char* StringTable::Room(size_t bytes) {
    if (bytes >= kOwnBlockFrom) {
        // Placed before the current block, which keeps its free room for the short texts.
        auto own = std::make_unique<char[]>(bytes);
        char* at = own.get();
        blocks_.insert(blocks_.empty() ? blocks_.end() : blocks_.end() - 1, std::move(own));
        return at;
    }
    if (bytes > blockFree_) {
        blocks_.push_back(std::make_unique<char[]>(kBlockBytes));
        blockFree_ = kBlockBytes;
    }
    char* at = blocks_.back().get() + (kBlockBytes - blockFree_);
    blockFree_ -= bytes;
    return at;
}

uint32_t StringTable::Intern(std::string_view text) {
    if (const auto found = numbers_.find(text); found != numbers_.end()) {
        return found->second;
    }
    char* at = text.empty() ? nullptr : Room(text.size());
    if (at != nullptr) {
        std::memcpy(at, text.data(), text.size());
    }
    const std::string_view kept(at == nullptr ? "" : at, text.size());
    const auto number = static_cast<uint32_t>(texts_.size());
    texts_.push_back(kept);
    numbers_.emplace(kept, number);
    return number;
}

}  // namespace orvane
