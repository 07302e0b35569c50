// The text of each name ZMNAMEGETUNIQUE hands out, which the call does not return: the
// messenger takes the first of "@0", "@1", ..., "@fff9", "A0", ... "Yfff9" that no one has
// registered, so following the same sequence over the names the spy has seen registered gives
// the text.
#ifndef ORVANE_SPY_FRESH_NAMES_H
#define ORVANE_SPY_FRESH_NAMES_H

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace orvane::spy {

class FreshNames {
  public:
    // The text of the fresh name just handed out, given which texts are registered (the fresh
    // name itself not yet); empty once every fresh name is taken.
    std::string Next(const std::function<bool(std::string_view)>& registered);

  private:
    static constexpr uint16_t kLetters = 26;      // "@" to "Y"
    static constexpr uint16_t kNumbers = 0xFFFA;  // 0 to fff9 after each letter
    uint16_t letter_ = 0;
    uint16_t number_ = 0;
};

}  // namespace orvane::spy

#endif
