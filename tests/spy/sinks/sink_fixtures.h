// What the sinks' tests build deliveries from: a name book filled by hand, and messages made
// with the record's own writers.
#ifndef ORVANE_TESTS_SPY_SINKS_SINK_FIXTURES_H
#define ORVANE_TESTS_SPY_SINKS_SINK_FIXTURES_H

#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <string_view>

#include "orvane/message.h"
#include "spy/delivery.h"

namespace orvane::spy::test {

// Ids handed out in order from 1, as the name dictionary does.
class Names final : public NameBook {
  public:
    NameId Add(const std::string& text) {
        const auto id = static_cast<NameId>(texts_.size() + 1);
        texts_[id] = text;
        return id;
    }
    [[nodiscard]] std::string_view Text(NameId id) const override {
        const auto found = texts_.find(id);
        return found == texts_.end() ? std::string_view() : std::string_view(found->second);
    }

  private:
    std::map<NameId, std::string> texts_;
};

// A fresh folder under the temporary folder, removed with the object.
class Scratch {
  public:
    Scratch() {
        std::string pattern = (std::filesystem::temp_directory_path() / "spy-sinks-XXXXXX");
        path_ = mkdtemp(pattern.data()) != nullptr ? pattern : std::string();
    }
    ~Scratch() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    Scratch(const Scratch&) = delete;
    Scratch& operator=(const Scratch&) = delete;
    [[nodiscard]] std::string operator/(const std::string& name) const {
        return (path_ / name).string();
    }
    [[nodiscard]] const std::filesystem::path& path() const { return path_; }

  private:
    std::filesystem::path path_;
};

inline Delivery MakeDelivery(uint64_t sequence, uint16_t type, PortId port, PortId fromPort,
                             Arrival arrival = Arrival::kSent) {
    Delivery delivery;
    delivery.sequence = sequence;
    delivery.deliveredMs = static_cast<uint32_t>(100 + 10 * sequence);
    delivery.postedMs = delivery.deliveredMs - (arrival == Arrival::kSent ? 0 : 5);
    delivery.arrival = arrival;
    delivery.port = port;
    delivery.fromPort = fromPort;
    delivery.handlers = 1;
    MessageInit(&delivery.record);
    MessageSetType(&delivery.record, type);
    delivery.record.time = delivery.deliveredMs;
    return delivery;
}

}  // namespace orvane::spy::test

#endif
