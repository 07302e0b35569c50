// The spy as a whole, one per process: its settings, the names it learned, the filter, the
// tracker and the sinks the deliveries go to. Built on first use (the sound library registers
// its names while it loads, which may come before this library's own initialisers), and
// finished when the process exits.
#ifndef ORVANE_SPY_SPY_H
#define ORVANE_SPY_SPY_H

#include <memory>
#include <string_view>
#include <vector>

#include "delivery.h"
#include "delivery_filter.h"
#include "delivery_tracker.h"
#include "fresh_names.h"
#include "learned_names.h"
#include "spy_settings.h"

namespace orvane::spy {

// What the spy calls in the libraries, bound to the real functions.
struct RealCalls {
    uint32_t (*now)() = nullptr;
    NameId (*nameGet)(const char*) = nullptr;
};

class Spy final : public TrackerHost {
  public:
    Spy(const SpySettings& settings, const RealCalls& calls);

    DeliveryTracker& tracker() { return tracker_; }
    void NameRegistered(NameId id, const char* text);
    // ZMNAMEGETUNIQUE gave id.
    void FreshNameRegistered(NameId id);
    // The sound service's port, learned when the sound library registers it; 0 before.
    PortId soundPort() const { return soundPort_; }
    // Writes what the sinks keep to the end; later deliveries are dropped.
    void Finish();

    void Deliver(Delivery& delivery) override;
    uint32_t Now() override;
    NameId PortNameField() override;

  private:
    void OpenSinks(const SpySettings& settings);
    void OpenLineSink(const SpySettings& settings);

    RealCalls calls_;
    LearnedNames names_;
    FreshNames freshNames_;
    DeliveryFilter filter_;
    DeliveryTracker tracker_;
    std::vector<std::unique_ptr<DeliverySink>> sinks_;
    NameId portNameField_ = 0;
    PortId soundPort_ = 0;
    bool finished_ = false;
};

}  // namespace orvane::spy

#endif
