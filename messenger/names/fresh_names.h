// The sequence of fresh names: "@0" .. "@fff9", "A0" .. "Afff9", up to "Yfff9".
#ifndef ORVANE_MESSENGER_NAMES_FRESH_NAMES_H
#define ORVANE_MESSENGER_NAMES_FRESH_NAMES_H

#include <cstdint>

namespace zm {

// A candidate is one leading character, '@' plus the letter counter, followed by the number
// counter in lowercase hexadecimal without leading zeros. The counters only grow.
class FreshNames {
  public:
    static constexpr char kFirstLeader = '@';
    static constexpr uint16_t kLeaders = 26;               // '@' .. 'Y'
    static constexpr uint16_t kNumbersPerLeader = 0xFFFA;  // 0 .. 0xfff9
    static constexpr unsigned kCandidateSize = 6;          // leader, up to 4 digits, NUL

    bool Exhausted() const { return letter_ >= kLeaders; }
    // Writes the current candidate, NUL-terminated, into out. Needs !Exhausted().
    void Candidate(char (&out)[kCandidateSize]) const;
    // Moves on to the next candidate; after "Yfff9" the sequence is exhausted.
    void Advance();

  private:
    uint16_t letter_ = 0;
    uint16_t number_ = 0;
};

}  // namespace zm

#endif
