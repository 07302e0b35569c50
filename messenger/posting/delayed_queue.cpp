// DelayedQueue: the heap with the list's tie order, and its pool of entries.
#include "messenger/posting/delayed_queue.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "messenger/posting/post_ring.h"

namespace zm {

DelayedQueue::~DelayedQueue() {
    delete[] heap_;
    for (size_t block = 0; block < blockCount_; ++block) {
        delete[] blocks_[block];
    }
}

bool DelayedQueue::Reserve() {
    if (free_ != nullptr && size_ < capacity_) {
        return true;
    }
    if (blockCount_ == kMaxBlocks) {
        return false;
    }
    const size_t added = capacity_ == 0 ? kFirstBlock : capacity_;
    auto* entries = new (std::nothrow) DelayedEntry[added];
    auto* heap = new (std::nothrow) Node[capacity_ + added];
    if (entries == nullptr || heap == nullptr) {
        delete[] entries;
        delete[] heap;
        return false;
    }
    std::copy(heap_, heap_ + size_, heap);
    delete[] heap_;
    heap_ = heap;
    for (size_t i = added; i-- > 0;) {
        entries[i].nextFree = free_;
        free_ = &entries[i];
    }
    blocks_[blockCount_++] = entries;
    capacity_ += added;
    return true;
}

bool DelayedQueue::InsertByTime(PortId port, const Message& message) {
    if (!Reserve()) {
        return false;
    }
    if (nextTie_ < 2) {
        Renumber();
    }
    DelayedEntry* entry = free_;
    free_ = entry->nextFree;
    entry->port = port;
    CopyMessage(&entry->message, &message);
    const uint32_t due = message.time;
    const uint32_t tie = nextTie_--;
    if (size_ > 0 && DueOf(heap_[0]) == due) {
        // Lowering the first entry's key keeps it first: the heap stays ordered.
        heap_[0].key = Key(due, nextTie_--);
    }
    heap_[size_] = {Key(due, tie), entry};
    SiftUp(size_++);
    return true;
}

DelayedEntry* DelayedQueue::PopFirst() {
    DelayedEntry* first = heap_[0].entry;
    heap_[0] = heap_[--size_];
    if (size_ > 1) {
        SiftDown(0);
    }
    return first;
}

void DelayedQueue::Recycle(DelayedEntry* entry) {
    entry->nextFree = free_;
    free_ = entry;
}

void DelayedQueue::DropPort(PortId port) {
    for (size_t i = 0; i < size_; ++i) {
        if (heap_[i].entry->port == port) {
            heap_[i].entry->port = 0;
        }
    }
}

void DelayedQueue::Clear() {
    for (size_t i = 0; i < size_; ++i) {
        Recycle(heap_[i].entry);
    }
    size_ = 0;
}

void DelayedQueue::Renumber() {
    // A sorted array is a heap.
    std::sort(heap_, heap_ + size_, [](const Node& a, const Node& b) { return a.key < b.key; });
    const auto first = static_cast<uint32_t>(UINT32_MAX - size_ + 1);
    for (size_t i = 0; i < size_; ++i) {
        heap_[i].key = Key(DueOf(heap_[i]), static_cast<uint32_t>(first + i));
    }
    nextTie_ = first - 1;
}

void DelayedQueue::SiftUp(size_t at) {
    const Node node = heap_[at];
    while (at > 0) {
        const size_t parent = (at - 1) / 2;
        if (heap_[parent].key <= node.key) {
            break;
        }
        heap_[at] = heap_[parent];
        at = parent;
    }
    heap_[at] = node;
}

void DelayedQueue::SiftDown(size_t at) {
    const Node node = heap_[at];
    for (;;) {
        size_t child = 2 * at + 1;
        if (child >= size_) {
            break;
        }
        if (child + 1 < size_ && heap_[child + 1].key < heap_[child].key) {
            ++child;
        }
        if (node.key <= heap_[child].key) {
            break;
        }
        heap_[at] = heap_[child];
        at = child;
    }
    heap_[at] = node;
}

}  // namespace zm
