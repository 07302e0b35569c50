// The text of each name ZMNAMEGETUNIQUE hands out, which the call does not return: the
// messenger takes the first of "@0", "@1", ..., "@fff9", "A0", ... "Yfff9" that no one has
// registered, so following the same sequence over the names the spy has seen registered gives
// the text.
#ifndef ORVANE_SPY_FRESH_NAMES_H
#define ORVANE_SPY_FRESH_NAMES_H

#include <functional>
#include <string>
#include <string_view>

#include "messenger/names/fresh_names.h"

namespace orvane::spy {

class FreshNames {
  public:
    // The text of the fresh name just handed out, given which texts are registered (the fresh
    // name itself not yet); empty once every fresh name is taken.
    std::string Next(const std::function<bool(std::string_view)>& registered);

  private:
    zm::FreshNames sequence_;  // the messenger's own candidates, in its order
};

}  // namespace orvane::spy

#endif
