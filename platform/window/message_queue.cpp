// The process's message queue.
#include "window/message_queue.h"

#include <new>

#include "internal/lasting.h"
#include "internal/message_room.h"

namespace ovplatform {
namespace {

// Room for this many messages before the ring first grows.
constexpr size_t kInitialCapacity = 64;
// A queue this long means nobody is reading it; refusing more keeps memory bounded.
constexpr size_t kQueueLimit = 1u << 16;

// A message with a null window, such as the one PostQuitMessage posts, passes only a null filter.
bool Matches(const MSG& message, HWND filter, UINT first, UINT last) {
    if (filter != nullptr && message.hwnd != filter) {
        return false;
    }
    return (first == 0 && last == 0) || (message.message >= first && message.message <= last);
}

}  // namespace

bool MessageQueue::Post(const MSG& message) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // True for the empty ring as well, so the first post allocates it before At divides by its
        // size.
        if (count_ == ring_.size() && !GrowLocked()) {
            return false;
        }
        At(count_) = message;
        ++count_;
        ++posts_;
    }
    posted_.notify_all();
    return true;
}

bool MessageQueue::Reserve(size_t count) {
    std::lock_guard<std::mutex> lock(mutex_);
    // One doubling may not be enough. With 60 of 64 slots used and 32 wanted, growing to 128
    // leaves 68 free.
    while (ring_.size() - count_ < count) {
        if (!GrowLocked()) {
            return false;
        }
    }
    return true;
}

// alive runs with mutex_ held, so it must not call back into this queue.
bool MessageQueue::Take(MSG* out, HWND filter, UINT first, UINT last, bool remove, Alive alive) {
    std::lock_guard<std::mutex> lock(mutex_);
    for (size_t i = 0; i < count_;) {
        const MSG& message = At(i);
        if (message.hwnd != nullptr && !alive(message.hwnd)) {
            EraseLocked(i);
            // The next message has moved into position i, so i stays.
            continue;
        }
        if (Matches(message, filter, first, last)) {
            *out = message;
            if (remove) {
                EraseLocked(i);
            }
            return true;
        }
        ++i;
    }
    return false;
}

void MessageQueue::Purge(HWND window) {
    std::lock_guard<std::mutex> lock(mutex_);
    for (size_t i = 0; i < count_;) {
        if (At(i).hwnd == window) {
            EraseLocked(i);
        } else {
            ++i;
        }
    }
}

uint64_t MessageQueue::Posts() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return posts_;
}

// Read seen from Posts before looking for a message: a post that lands between the look and this
// wait then ends the wait at once.
void MessageQueue::WaitForPost(uint64_t seen, std::chrono::milliseconds timeout) {
    std::unique_lock<std::mutex> lock(mutex_);
    posted_.wait_for(lock, timeout, [&] { return posts_ != seen; });
}

// Needs mutex_ held and index below count_. Later messages move down one place, which keeps their
// order: A B C D without B becomes A C D.
void MessageQueue::EraseLocked(size_t index) {
    if (index == 0) {  // the usual case: the oldest message is taken
        head_ = (head_ + 1) % ring_.size();
        --count_;
        return;
    }
    for (size_t i = index; i + 1 < count_; ++i) {
        At(i) = At(i + 1);
    }
    --count_;
}

bool MessageQueue::GrowLocked() {
    if (ring_.size() >= kQueueLimit) {
        return false;
    }
    std::vector<MSG> larger;
    try {
        larger.resize(ring_.empty() ? kInitialCapacity : ring_.size() * 2);
    } catch (const std::bad_alloc&) {
        return false;
    }
    // Copied oldest first to the start of the new ring, because positions wrapped at the old size
    // would be wrong at the new one. Until the swap the old ring is untouched, so a failed
    // allocation loses nothing.
    for (size_t i = 0; i < count_; ++i) {
        larger[i] = At(i);
    }
    ring_.swap(larger);
    head_ = 0;
    return true;
}

MessageQueue& Queue() {
    return Lasting<MessageQueue>();
}

bool ReservePostRoom(size_t count) {
    return Queue().Reserve(count);
}

}  // namespace ovplatform
