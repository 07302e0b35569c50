#include "delivery_filter.h"

#include <algorithm>
#include <utility>

namespace orvane::spy {

void DeliveryFilter::AddPort(std::string name) {
    portNames_.push_back(std::move(name));
    byPort_ = true;
}

void DeliveryFilter::AddType(uint16_t type) {
    types_.set(type);
    byType_ = true;
}

void DeliveryFilter::NameLearned(NameId id, std::string_view text) {
    if (byPort_ && std::find(portNames_.begin(), portNames_.end(), text) != portNames_.end()) {
        ports_.set(id);
    }
}

}  // namespace orvane::spy
