// Which deliveries the sinks get: --port NAME and --type NAME|NUMBER, each repeatable; with
// neither, every delivery. Ports are chosen by name, and a name's id is known only once the
// host registers it, so the filter marks ids as their names are learned. A check is two bit
// tests, made before anything is copied or formatted.
#ifndef ORVANE_SPY_DELIVERY_FILTER_H
#define ORVANE_SPY_DELIVERY_FILTER_H

#include <bitset>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "orvane/message.h"

namespace orvane::spy {

class DeliveryFilter {
  public:
    void AddPort(std::string name);
    void AddType(uint16_t type);
    // Marks id when text is one of the ports asked for.
    void NameLearned(NameId id, std::string_view text);
    [[nodiscard]] bool Wants(PortId port, uint16_t type) const {
        return (!byPort_ || ports_.test(port)) && (!byType_ || types_.test(type));
    }

  private:
    static constexpr size_t kIds = 65536;
    std::vector<std::string> portNames_;
    std::bitset<kIds> ports_;
    std::bitset<kIds> types_;
    bool byPort_ = false;
    bool byType_ = false;
};

}  // namespace orvane::spy

#endif
