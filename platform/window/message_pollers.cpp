// The poller that feeds the message queue: the service that produces messages when asked.
#include "internal/message_pollers.h"

#include <atomic>

namespace ovplatform {
namespace {

// The wave output core is the only service that feeds the queue.
std::atomic<MessagePoller> gPoller{nullptr};
std::atomic<int> gTimedPollers{0};

}  // namespace

bool AddMessagePoller(MessagePoller poller) {
    MessagePoller expected = nullptr;
    return gPoller.compare_exchange_strong(expected, poller) || expected == poller;
}

void RunMessagePollers() {
    if (const MessagePoller poller = gPoller.load(); poller != nullptr) {
        poller();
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
