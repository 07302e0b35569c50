// The delayed queue against the sorted list it replaces: the same order on the list's own
// examples and on random streams full of ties, including across a renumbering of the ties.
#include <gtest/gtest.h>

#include <cstdint>
#include <list>
#include <random>
#include <vector>

#include "posting/delayed_queue.h"

namespace {

constexpr NameId kTagKey = 2;

Message Due(uint32_t time, int32_t tag) {
    Message message;
    MessageInit(&message);
    message.time = time;
    MessageSetLong(&message, kTagKey, tag);
    return message;
}

// The sorted singly linked list, insertion as it always was: in front when the list is empty
// or its first entry is due later; otherwise in front of the first entry behind the first that
// is due at the same time or later, or at the end.
class ListModel {
  public:
    struct Entry {
        PortId port;
        uint32_t time;
        int32_t tag;
    };
    void Insert(PortId port, uint32_t time, int32_t tag) {
        if (entries_.empty() || entries_.front().time > time) {
            entries_.push_front({port, time, tag});
            return;
        }
        auto at = std::next(entries_.begin());
        while (at != entries_.end() && at->time < time) {
            ++at;
        }
        entries_.insert(at, {port, time, tag});
    }
    Entry PopFirst() {
        const Entry first = entries_.front();
        entries_.pop_front();
        return first;
    }
    void Unaddress(PortId port) {
        for (Entry& entry : entries_) {
            entry.port = entry.port == port ? 0 : entry.port;
        }
    }
    bool Empty() const { return entries_.empty(); }
    size_t Size() const { return entries_.size(); }

  private:
    std::list<Entry> entries_;
};

std::vector<int32_t> DrainTags(zm::DelayedQueue& queue, zm::EntryPool& pool) {
    std::vector<int32_t> tags;
    while (!queue.Empty()) {
        zm::PostedMessage* entry = queue.PopFirst();
        tags.push_back(MessageGetLong(&entry->message, kTagKey));
        pool.Give(entry);
    }
    return tags;
}

TEST(DelayedQueue, KeepsTheListsTieOrder) {
    struct Case {
        const char* what;
        std::vector<uint32_t> times;  // inserted in this order, tagged 0, 1, 2, ...
        std::vector<int32_t> order;   // tags in delivery order
    };
    const Case cases[] = {
        {"a full ring's overflow", {5, 5, 5, 5}, {0, 3, 2, 1}},
        {"into 10, 20, 20 a new 20 goes in front of the 20s", {10, 20, 20, 20}, {0, 3, 2, 1}},
        {"into 20, 20 a new 20 goes between them", {20, 20, 20}, {0, 2, 1}},
        {"into 20 alone a new 20 goes behind it", {20, 20}, {0, 1}},
        {"earlier first", {30, 10, 20}, {1, 2, 0}},
        {"an earlier time in front of the first", {20, 20, 10, 20}, {2, 3, 0, 1}},
        {"an earlier time in front of an overflow", {5, 5, 5, 5, 3, 5}, {4, 5, 0, 3, 2, 1}},
        {"a later time behind an overflow", {5, 5, 5, 9, 5}, {0, 4, 2, 1, 3}},
    };
    for (const Case& c : cases) {
        zm::EntryPool pool;
        zm::DelayedQueue queue(pool);
        for (size_t i = 0; i < c.times.size(); ++i) {
            ASSERT_TRUE(queue.InsertByTime(1, Due(c.times[i], static_cast<int32_t>(i))));
        }
        EXPECT_EQ(DrainTags(queue, pool), c.order) << c.what;
    }
}

// Random inserts with few distinct due times, first entries taken as a ring would take them,
// ports dropped; both sides must give the same entry every time.
void RunAgainstTheList(uint32_t seed, uint32_t firstTie) {
    std::mt19937 random(seed);
    auto uniform = [&](int low, int high) {
        return std::uniform_int_distribution<int>(low, high)(random);
    };
    zm::EntryPool pool;
    zm::DelayedQueue queue(pool, firstTie);
    ListModel list;
    uint32_t now = 1000;
    int32_t tag = 0;
    constexpr size_t kMostWaiting = 500;  // keeps the list's walks short
    for (int step = 0; step < 100000; ++step) {
        const int roll = list.Size() < kMostWaiting ? uniform(0, 99) : 60;
        if (roll < 55) {
            const uint32_t time = now + static_cast<uint32_t>(uniform(0, 3));
            const auto port = static_cast<PortId>(uniform(1, 4));
            ASSERT_TRUE(queue.InsertByTime(port, Due(time, tag)));
            list.Insert(port, time, tag++);
        } else if (roll < 95) {
            if (list.Empty()) {
                continue;
            }
            const ListModel::Entry expected = list.PopFirst();
            zm::PostedMessage* entry = queue.PopFirst();
            ASSERT_EQ(MessageGetLong(&entry->message, kTagKey), expected.tag)
                << "seed " << seed << " step " << step;
            ASSERT_EQ(entry->port, expected.port) << "seed " << seed << " step " << step;
            ASSERT_EQ(entry->message.time, expected.time);
            pool.Give(entry);
        } else if (roll < 97) {
            const auto port = static_cast<PortId>(uniform(1, 4));
            queue.Unaddress(port);
            list.Unaddress(port);
        } else {
            now += static_cast<uint32_t>(uniform(0, 2));
        }
        ASSERT_EQ(queue.size(), list.Size());
    }
}

TEST(DelayedQueue, RandomStreamsComeOutInTheListsOrder) {
    for (uint32_t seed : {1u, 2u, 3u}) {
        RunAgainstTheList(seed, UINT32_MAX);
    }
}

TEST(DelayedQueue, RenumberingTheTiesKeepsTheOrder) {
    // The counter runs out after 5,000 inserts, with a few hundred entries waiting.
    for (uint32_t seed : {4u, 5u}) {
        RunAgainstTheList(seed, 5000);
    }
}

TEST(DelayedQueue, ClearDropsEverythingAndTheEntriesAreReused) {
    zm::EntryPool pool;
    zm::DelayedQueue queue(pool);
    for (int32_t i = 0; i < 100; ++i) {
        ASSERT_TRUE(queue.InsertByTime(1, Due(static_cast<uint32_t>(i % 7), i)));
    }
    queue.Clear();
    EXPECT_TRUE(queue.Empty());
    ASSERT_TRUE(queue.InsertByTime(1, Due(3, 42)));
    EXPECT_EQ(DrainTags(queue, pool), std::vector<int32_t>{42});
}

}  // namespace
