// StringTable: texts kept once each and numbered from 0 in the order first added, so that a
// list naming the same few files and aliases many times holds each of them once. The texts
// sit in large shared blocks that never move: a view of one stays valid for the table's life,
// also when the table itself is moved.
#ifndef ORVANE_APPS_STRING_TABLE_H
#define ORVANE_APPS_STRING_TABLE_H

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace orvane {

class StringTable {
  public:
    // The number of text, added when the table does not hold it yet.
    uint32_t Intern(std::string_view text);
    std::string_view operator[](uint32_t number) const { return texts_[number]; }
    size_t size() const { return texts_.size(); }

  private:
    // Room for text in the current block, or in a new one.
    char* Room(size_t bytes);

    std::vector<std::unique_ptr<char[]>> blocks_;
    size_t blockFree_ = 0;  // bytes left in the last block
    std::vector<std::string_view> texts_;
    std::unordered_map<std::string_view, uint32_t> numbers_;
};

}  // namespace orvane

#endif
