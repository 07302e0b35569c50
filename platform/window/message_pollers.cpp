// The pollers that feed the message queue: services that produce messages when asked.
#include "internal/message_pollers.h"

#include <array>
#include <atomic>
#include <cstddef>

namespace ovplatform {
namespace {

// Services that feed the queue: the wave output core is the only one so far.
constexpr size_t kPollerSlots = 4;

std::array<std::atomic<MessagePoller>, kPollerSlots> gPollers{};
std::atomic<int> gTimedPollers{0};

}  // namespace

bool AddMessagePoller(MessagePoller poller) {
    for (auto& slot : gPollers) {
        MessagePoller expected = nullptr;
        if (slot.load() == poller || slot.compare_exchange_strong(expected, poller) ||
            expected == poller) {
            return true;
        }
    }
    return false;
}

void RunMessagePollers() {
    for (const auto& slot : gPollers) {
        if (const MessagePoller poller = slot.load(); poller != nullptr) {
            poller();
        }
    }
}

void WantTimedPolling() {
    gTimedPollers.fetch_add(1);
}

void DropTimedPolling() {
    gTimedPollers.fetch_sub(1);
}

bool TimedPollingWanted() {
    return gTimedPollers.load() > 0;
}

}  // namespace ovplatform
