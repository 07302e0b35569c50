// The poller that feeds the message queue: the service that produces messages when asked.
#include "internal/message_poller.h"

#include <atomic>

namespace ovplatform {
namespace {

// The wave output core is the only service that feeds the queue.
std::atomic<MessagePoller> gPoller{nullptr};
std::atomic<int> gTimedPollingRequests{0};

}  // namespace

bool AddMessagePoller(MessagePoller poller) {
    MessagePoller expected = nullptr;
    return gPoller.compare_exchange_strong(expected, poller) || expected == poller;
}

void RunMessagePoller() {
    if (const MessagePoller poller = gPoller.load(); poller != nullptr) {
        poller();
    }
}

void WantTimedPolling() {
    gTimedPollingRequests.fetch_add(1);
}

void DropTimedPolling() {
    gTimedPollingRequests.fetch_sub(1);
}

bool TimedPollingWanted() {
    return gTimedPollingRequests.load() > 0;
}

}  // namespace ovplatform
