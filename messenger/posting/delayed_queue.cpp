// DelayedQueue: the heap with the list's tie order.
#include "posting/delayed_queue.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "posting/post_ring.h"

namespace zm {

DelayedQueue::~DelayedQueue() {
    Clear();
    delete[] heapBlock_;
}

bool DelayedQueue::Reserve() {
    if (size_ + burst_ < capacity_) {
        return pool_.Reserve(1);
    }
    // The grown heap is obtained first and put in place only once the entry is there too.
    const size_t grown = capacity_ == 0 ? kFirstCapacity : 2 * capacity_;
    auto* block = new (std::nothrow) char[(grown + kArity) * sizeof(Node)];
    if (block == nullptr || !pool_.Reserve(1)) {
        delete[] block;
        return false;
    }
    // Node 1 on a cache line: then the four children of every node share one line.
    const auto line = reinterpret_cast<uintptr_t>(block + sizeof(Node) + kLine - 1) & ~(kLine - 1);
    auto* heap = reinterpret_cast<Node*>(line) - 1;
    std::copy(heap_, heap_ + size_, heap);
    std::copy(heap_ + capacity_ - burst_, heap_ + capacity_, heap + grown - burst_);
    delete[] heapBlock_;
    heapBlock_ = block;
    heap_ = heap;
    capacity_ = grown;
    return true;
}

bool DelayedQueue::InsertByTime(PortId port, const Message& message) {
    if (!Reserve()) {
        return false;
    }
    PostedMessage* entry = pool_.Take();
    entry->port = port;
    CopyMessage(&entry->message, &message);
    const uint32_t due = message.time;
    if (size_ > 0 && DueOf(heap_[0]) == due) {
        burstAt(burst_++) = entry;  // right behind the first entry
        return true;
    }
    if (size_ > 0 && DueOf(heap_[0]) > due) {
        FlushBurst();  // the new entry goes in front of the first and its burst
    }
    if (nextTie_ < 1) {
        Renumber();
    }
    heap_[size_] = {Key(due, nextTie_--), entry};
    SiftUp(size_++);
    return true;
}

void DelayedQueue::FlushBurst() {
    if (burst_ == 0) {
        return;
    }
    // The stack's entry j (0 the oldest) gets tie next - j, the first entry next - burst, the
    // newest of all: first, then the stack from its top down, then the rest of the heap. Taken
    // from the top, whose slot is nearest the heap's end, so no write lands on an entry not yet
    // read.
    if (nextTie_ < burst_ + 1) {
        Renumber();
    }
    const uint32_t due = DueOf(heap_[0]);
    const uint32_t next = nextTie_;
    const auto count = static_cast<uint32_t>(burst_);
    heap_[0].key = Key(due, next - count);  // first, so that no entry of the stack rises above it
    while (burst_ > 0) {
        --burst_;
        heap_[size_] = {Key(due, next - static_cast<uint32_t>(burst_)), burstAt(burst_)};
        SiftUp(size_++);
    }
    nextTie_ = next - count - 1;
}

PostedMessage* DelayedQueue::PopFirst() {
    PostedMessage* first = heap_[0].entry;
    if (burst_ > 0) {
        // The newest of the burst is next, before every entry of the heap: with the newest tie
        // its key is the least, so it takes the root as it is.
        if (nextTie_ < 1) {
            Renumber();
        }
        --burst_;
        heap_[0] = {Key(DueOf(heap_[0]), nextTie_--), burstAt(burst_)};
        PrefetchFirst();
        return first;
    }
    const Node last = heap_[--size_];
    if (size_ > 0) {
        FillRoot(last);
        PrefetchFirst();
    }
    return first;
}

void DelayedQueue::PrefetchFirst() const {
    const auto* bytes = reinterpret_cast<const char*>(heap_[0].entry);
    for (size_t at = 0; at < sizeof(PostedMessage); at += kLine) {
        __builtin_prefetch(bytes + at);
    }
}

void DelayedQueue::Unaddress(PortId port) {
    auto unaddress = [port](PostedMessage* entry) {
        if (entry->port == port) {
            entry->port = 0;
        }
    };
    for (size_t i = 0; i < size_; ++i) {
        unaddress(heap_[i].entry);
    }
    for (size_t j = 0; j < burst_; ++j) {
        unaddress(burstAt(j));
    }
}

void DelayedQueue::Clear() {
    for (size_t i = 0; i < size_; ++i) {
        pool_.Give(heap_[i].entry);
    }
    for (size_t j = 0; j < burst_; ++j) {
        pool_.Give(burstAt(j));
    }
    size_ = 0;
    burst_ = 0;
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
        const size_t parent = (at - 1) / kArity;
        if (heap_[parent].key <= node.key) {
            break;
        }
        heap_[at] = heap_[parent];
        at = parent;
    }
    heap_[at] = node;
}

void DelayedQueue::FillRoot(Node last) {
    size_t hole = 0;
    for (size_t first = 1; first < size_; first = kArity * hole + 1) {
        size_t least = first;
        const size_t end = std::min(first + kArity, size_);
        for (size_t child = first + 1; child < end; ++child) {
            least = heap_[child].key < heap_[least].key ? child : least;
        }
        heap_[hole] = heap_[least];
        hole = least;
    }
    heap_[hole] = last;
    SiftUp(hole);
}

}  // namespace zm
