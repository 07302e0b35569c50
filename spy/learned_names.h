// The names the spy has seen registered: the text of each id as ZMNAMEGET or ZMNAMEFORCE was
// given it. Ids are small and mostly consecutive, so the texts lie in a table indexed by id.
#ifndef ORVANE_SPY_LEARNED_NAMES_H
#define ORVANE_SPY_LEARNED_NAMES_H

#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "delivery.h"

namespace orvane::spy {

class LearnedNames final : public NameBook {
  public:
    // Records text for id unless id is 0 or already has a text (the first registration of an
    // id is the one its lookups find). True when the text was recorded.
    bool Learn(NameId id, std::string_view text);
    [[nodiscard]] std::string_view Text(NameId id) const override;
    [[nodiscard]] bool Knows(NameId id) const;
    // Whether text was registered with an id other than 0.
    [[nodiscard]] bool Registered(std::string_view text) const;

  private:
    std::vector<std::string> texts_;
    std::vector<bool> known_;
    std::unordered_set<std::string> registered_;
};

}  // namespace orvane::spy

#endif
