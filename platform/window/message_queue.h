// The message queue of the process: a growing ring of MSG records, safe for any thread.
#ifndef ORVANE_PLATFORM_WINDOW_MESSAGE_QUEUE_H
#define ORVANE_PLATFORM_WINDOW_MESSAGE_QUEUE_H

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <vector>

#include "orvane/platform/window.h"

namespace ovplatform {

// First in, first out. The ring is allocated by the first post and allocates again only when
// it grows (doubling, up to a limit), so posting in the steady state allocates nothing.
class MessageQueue {
  public:
    using Alive = bool (*)(HWND window);

    MessageQueue() noexcept = default;

    // Appends message; false, nothing queued, when the queue holds its limit of messages
    // already or the memory to grow it cannot be had.
    bool Post(const MSG& message);
    // Grows the ring until count more messages fit without growing it again; false when that
    // would pass the limit or the memory cannot be had. The queued messages stay as they are.
    bool Reserve(size_t count);
    // Finds the oldest message for filter (null: any) with a number in first..last (0, 0: any),
    // copies it to *out and, when remove, takes it off. Messages for windows that alive says
    // are gone are dropped on the way. False when there is no such message.
    bool Take(MSG* out, HWND filter, UINT first, UINT last, bool remove, Alive alive);
    // Drops every message for window.
    void Purge(HWND window);
    // Number of posts so far; WaitForPost waits for the next one.
    uint64_t Posts() const;
    // Returns when a post after the seen-th has happened or timeout has passed.
    void WaitForPost(uint64_t seen, std::chrono::milliseconds timeout);

  private:
    MSG& At(size_t index) { return ring_[(head_ + index) % ring_.size()]; }
    void EraseLocked(size_t index);
    bool GrowLocked();

    mutable std::mutex mutex_;
    std::condition_variable posted_;
    std::vector<MSG> ring_;
    size_t head_ = 0;
    size_t count_ = 0;
    uint64_t posts_ = 0;
};

MessageQueue& Queue();

}  // namespace ovplatform

#endif
