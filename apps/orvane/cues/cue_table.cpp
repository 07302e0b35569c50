// CueTable: cues packed into a few bytes each, and their order by time.
#include "cues/cue_table.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <numeric>

namespace orvane {
namespace {

constexpr uint32_t kNone = UINT32_MAX;
// Tied to the 64 bits of a word in numberedBits_: each running count belongs to one word.
constexpr size_t kCountEvery = 64;  // cues between two running counts of the numbered ones
constexpr unsigned kHalfShift = 32;

// Packed::bits: the kind in the low two bits, from in the next two, then the flags. pair and
// active share a bit: only play cues have a pair, only active cues a state.
constexpr unsigned kFromShift = 2;
// Masks four values, and CueKind already uses all four, so a further kind would not fit in this
// layout.
constexpr uint8_t kTwoBits = 3;
constexpr uint8_t kPairOrActive = 1u << 4;
constexpr uint8_t kNumbered = 1u << 5;
constexpr uint8_t kHasOffset = 1u << 6;
constexpr uint8_t kHasLength = 1u << 7;

}  // namespace

std::string Cue::PlayAlias() const {
    if (number == 0) {
        return std::string(alias);
    }
    std::string named(1, kNumberedAliasMark);
    named += std::to_string(number);
    return named;
}

// Reverses PlayAlias: "#12" gives 12, while "#", "#0", "#012" and "#12a" give nullopt. So does
// "#4294967296", which no longer fits 32 bits.
std::optional<uint32_t> NumberedAlias(std::string_view alias) {
    // Exactly as PlayAlias writes it: no sign, no leading zero.
    if (alias.size() < 2 || alias[0] != kNumberedAliasMark || alias[1] == '0') {
        return std::nullopt;
    }
    uint32_t number = 0;
    const char* end = alias.data() + alias.size();
    const auto [at, error] = std::from_chars(alias.data() + 1, end, number);
    if (error != std::errc{} || at != end) {
        return std::nullopt;
    }
    return number;
}

// The input caps keep the counts far below 2^32: a cue file holds at most 16 MiB.
void CueTable::Add(const Cue& cue) {
    Packed packed;
    packed.timeMs = cue.timeMs;
    // Packed::name means different things by kind: an index into names_ for a play cue, a string's
    // number for a stop cue.
    if (cue.kind == CueKind::kPlay) {
        packed.name = NameOf(cue);
    } else if (cue.kind == CueKind::kStop) {
        packed.name = strings_.Intern(cue.alias);
    }
    packed.loop = static_cast<int16_t>(cue.loop);
    packed.priority = static_cast<uint8_t>(cue.priority);
    packed.bits = static_cast<uint8_t>(static_cast<unsigned>(cue.kind) |
                                       (static_cast<unsigned>(cue.from) << kFromShift));
    const bool bit = cue.kind == CueKind::kActive ? cue.active : cue.pair != 0;
    if (bit) {
        packed.bits |= kPairOrActive;
    }
    // Runs for cues 0, 64, 128 and so on, before the cue itself is counted, so that the running
    // count covers earlier blocks only. It also has to come before the bit is set below, which
    // goes into the last word.
    if (cues_.size() % kCountEvery == 0) {
        numberedBefore_.push_back(numbered_);
        numberedBits_.push_back(0);
    }
    if (cue.kind == CueKind::kPlay && cue.alias.empty()) {
        packed.bits |= kNumbered;
        numberedBits_.back() |= uint64_t{1} << (cues_.size() % kCountEvery);
        ++numbered_;
    }
    // One entry holds both values, with 0 for one not given; the flags tell that from a real 0.
    // Entries are added by rising cue index, which the binary search in operator[] needs.
    if (cue.offset || cue.length) {
        packed.bits |= (cue.offset ? kHasOffset : 0) | (cue.length ? kHasLength : 0);
        extents_.push_back(
            {static_cast<uint32_t>(cues_.size()), cue.offset.value_or(0), cue.length.value_or(0)});
    }
    const auto line = static_cast<uint32_t>(cue.line);
    if (cues_.empty() || static_cast<uint32_t>(LineOf(cues_.size() - 1)) + 1 != line) {
        lineStarts_.push_back({static_cast<uint32_t>(cues_.size()), line});
    }
    // Comes last, because the steps above use cues_.size() as the index of the new cue.
    cues_.push_back(packed);
}

uint32_t CueTable::NameOf(const Cue& cue) {
    const Name name{strings_.Intern(cue.path),
                    cue.alias.empty() ? kNone : strings_.Intern(cue.alias)};
    // Both string numbers have 32 bits, so the key is unique for each pair, including those with
    // kNone.
    const uint64_t key = uint64_t{name.path} << kHalfShift | name.alias;
    // The size of names_ is the number a new pair will get, so a fresh entry must be followed by
    // the push_back.
    const auto [entry, fresh] = nameNumbers_.try_emplace(key, static_cast<uint32_t>(names_.size()));
    if (fresh) {
        names_.push_back(name);
    }
    return entry->second;
}

// Meaningful only for a cue with the kNumbered flag. For index 70 the mask covers bits 0 to 5 of
// word 1; with 40 numbered cues before that word and 2 among those bits, the number is 43.
uint32_t CueTable::NumberOf(size_t index) const {
    const uint64_t before = (uint64_t{1} << (index % kCountEvery)) - 1;
    const auto inWord = std::popcount(numberedBits_[index / kCountEvery] & before);
    return numberedBefore_[index / kCountEvery] + static_cast<uint32_t>(inWord) + 1;
}

int CueTable::LineOf(size_t index) const {
    const auto after = std::upper_bound(
        lineStarts_.begin(), lineStarts_.end(), index,
        [](size_t cueIndex, const LineStart& start) { return cueIndex < start.cue; });
    const LineStart& start = *(after - 1);  // the first cue starts one
    return static_cast<int>(start.line + (index - start.cue));
}

void CueTable::Trim() {
    constexpr size_t kWorthShare = 4;  // unused room above a quarter of the cues
    // With 900 cues in room for 1000, the 100 unused are below the limit of 225 and stay.
    if (cues_.capacity() - cues_.size() > cues_.size() / kWorthShare) {
        cues_.shrink_to_fit();
    }
}

Cue CueTable::operator[](size_t index) const {
    const Packed& packed = cues_[index];
    Cue cue;
    cue.timeMs = packed.timeMs;
    cue.kind = static_cast<CueKind>(packed.bits & kTwoBits);
    cue.line = LineOf(index);
    if (cue.kind == CueKind::kPlay) {
        const Name& name = names_[packed.name];
        cue.name = packed.name;
        cue.path = strings_[name.path];
        if (name.alias != kNone) {
            cue.alias = strings_[name.alias];
        }
    } else if (cue.kind == CueKind::kStop) {
        cue.alias = strings_[packed.name];
    }
    if ((packed.bits & kNumbered) != 0) {
        cue.number = NumberOf(index);
    }
    const bool bit = (packed.bits & kPairOrActive) != 0;
    if (cue.kind == CueKind::kActive) {
        cue.active = bit;
    } else {
        cue.pair = bit ? 1 : 0;
    }
    cue.priority = packed.priority;
    cue.loop = packed.loop;
    cue.from = static_cast<SoundFrom>((packed.bits >> kFromShift) & kTwoBits);
    if ((packed.bits & (kHasOffset | kHasLength)) != 0) {
        // The flags are set only along with an entry for this cue, so the search finds exactly
        // that one and needs no check for the end.
        const auto extent =
            std::lower_bound(extents_.begin(), extents_.end(), index,
                             [](const Extent& e, size_t cueIndex) { return e.cue < cueIndex; });
        if ((packed.bits & kHasOffset) != 0) {
            cue.offset = extent->offset;
        }
        if ((packed.bits & kHasLength) != 0) {
            cue.length = extent->length;
        }
    }
    return cue;
}

bool InTimeOrder(const CueTable& cues, size_t first) {
    for (size_t i = first + 1; i < cues.size(); ++i) {
        if (cues.TimeMs(i) < cues.TimeMs(i - 1)) {
            return false;
        }
    }
    return true;
}

std::vector<uint32_t> TimeOrder(const CueTable& cues, size_t first) {
    // A first beyond the end gives an empty order instead of a wrapped size.
    std::vector<uint32_t> order(cues.size() - std::min(first, cues.size()));
    std::iota(order.begin(), order.end(), static_cast<uint32_t>(first));
    // Times of 500, 200 and 500 give the order 1, 0, 2: a stable sort keeps cues of equal time as
    // they stand in the table.
    std::stable_sort(order.begin(), order.end(),
                     [&cues](uint32_t a, uint32_t b) { return cues.TimeMs(a) < cues.TimeMs(b); });
    return order;
}

}  // namespace orvane
