// CueTable: a run's cues held compactly, 12 bytes a cue however long the list: each path and
// alias kept once in a string table and each pair of them once in a table of names, the small
// fields packed, the rare byte ranges of memory and handle sounds aside, and the line numbers
// only where they do not follow on from the cue before. A cue is read back as a Cue whose
// texts view the table.
//
// A play cue without an alias is numbered as it is added, 1, 2, ... in the table's order: it
// goes to the service as "#1", "#2", ..., a name that no cue can give itself. The number is
// not stored: it is counted from a running count kept every 64 cues and a bit a cue.
#ifndef ORVANE_APPS_CUE_TABLE_H
#define ORVANE_APPS_CUE_TABLE_H

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "cues/string_table.h"

namespace orvane {

enum class CueKind { kPlay, kStop, kStopAll, kActive };
// Where a play request takes its sound from: the FILENAME, MEMORY or FILEHANDLE field.
enum class SoundFrom { kFile, kMemory, kHandle };

constexpr int kPriorityMax = 255;
constexpr int kLoopMin = -1;
constexpr int kLoopMax = 32767;
// The host's own aliases, those of sounds given none, start with this.
constexpr char kNumberedAliasMark = '#';

// One cue. Read from a CueTable, path and alias view its strings and stay valid while it lives.
struct Cue {
    uint32_t timeMs = 0;
    CueKind kind = CueKind::kPlay;
    int line = 0;            // 0 for a sound named on the command line
    std::string_view path;   // kPlay: the sound's file, resolved against the cue file's folder
    std::string_view alias;  // kPlay: the alias given, empty when none; kStop: the alias to stop
    uint32_t number = 0;     // kPlay without an alias, once in a table: its number, from 1
    // kPlay, read from a table: the number of its path and alias there, shared by the cues
    // that name the same file under the same alias (or none).
    uint32_t name = 0;
    int pair = 0;      // 0 or 1
    int priority = 0;  // 0 (most important) to 255
    int loop = 0;      // -1 for ever, n > 0 n more passes
    SoundFrom from = SoundFrom::kFile;
    std::optional<uint32_t> offset;  // only with kHandle
    std::optional<uint32_t> length;  // only with kMemory and kHandle
    bool active = true;              // kActive

    // The alias a play cue's sound goes by: the one given, else "#" and its number.
    std::string PlayAlias() const;
};

// The number a stop cue's alias names when it is one the host gives, "#N"; nullopt otherwise.
std::optional<uint32_t> NumberedAlias(std::string_view alias);

class CueTable {
  public:
    class Iterator;

    // Room for this many cues in all, so that a list of known length is allocated once.
    void Reserve(size_t cues) { cues_.reserve(cues); }
    // Gives back the room reserved and not used when it is much: that takes a copy of the cues.
    void Trim();
    // Appends cue, its texts copied into the table (its number is the table's to give).
    void Add(const Cue& cue);

    size_t size() const { return cues_.size(); }
    bool empty() const { return cues_.empty(); }
    Cue operator[](size_t index) const;
    uint32_t TimeMs(size_t index) const { return cues_[index].timeMs; }

    Iterator begin() const;
    Iterator end() const;

  private:
    // A cue in 12 bytes.
    struct Packed {
        uint32_t timeMs = 0;
        uint32_t name = 0;  // kPlay: in names_; kStop: the alias's string; else unused
        int16_t loop = 0;
        uint8_t priority = 0;
        uint8_t bits = 0;  // the kind, from and flags
    };
    static_assert(sizeof(Packed) == 12);
    // A play cue's path and alias, as string numbers; an alias of kNone for none.
    struct Name {
        uint32_t path = 0;
        uint32_t alias = 0;
    };
    // The byte range of a memory or handle cue, by the cue's index.
    struct Extent {
        uint32_t cue = 0;
        uint32_t offset = 0;
        uint32_t length = 0;
    };
    // The line of a cue whose line is not the one after its predecessor's; the cues after it
    // up to the next such take the lines after it.
    struct LineStart {
        uint32_t cue = 0;
        uint32_t line = 0;
    };

    int LineOf(size_t index) const;
    uint32_t NameOf(const Cue& cue);
    uint32_t NumberOf(size_t index) const;

    std::vector<Packed> cues_;
    std::vector<Name> names_;
    std::unordered_map<uint64_t, uint32_t> nameNumbers_;  // path << 32 | alias
    std::vector<uint32_t> numberedBefore_;                // numbered cues before each 64th
    std::vector<uint64_t> numberedBits_;                  // a bit for each numbered cue, 64 a word
    std::vector<Extent> extents_;                         // in cue order
    std::vector<LineStart> lineStarts_;                   // in cue order
    StringTable strings_;
    uint32_t numbered_ = 0;  // numbered cues so far
};

// Reads a table's cues in order, each as a Cue.
class CueTable::Iterator {
  public:
    using iterator_category = std::input_iterator_tag;
    using value_type = Cue;
    using difference_type = std::ptrdiff_t;
    using pointer = void;
    using reference = Cue;

    Iterator(const CueTable& table, size_t index) : table_(&table), index_(index) {}
    Cue operator*() const { return (*table_)[index_]; }
    Iterator& operator++() {
        ++index_;
        return *this;
    }
    bool operator==(const Iterator& other) const { return index_ == other.index_; }

  private:
    const CueTable* table_;
    size_t index_;
};

inline CueTable::Iterator CueTable::begin() const {
    return {*this, 0};
}
inline CueTable::Iterator CueTable::end() const {
    return {*this, cues_.size()};
}

// Whether the cues from first on stand in time order already, as cue files are mostly written.
bool InTimeOrder(const CueTable& cues, size_t first);
// The indexes of the cues from first on, sorted by time, keeping their order among equal times.
std::vector<uint32_t> TimeOrder(const CueTable& cues, size_t first);

}  // namespace orvane

#endif
