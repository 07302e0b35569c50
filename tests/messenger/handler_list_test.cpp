// Handler lists long enough for their index: random attaches and detaches, with dispatches
// between and during them, against a vector of the handlers in attachment order.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <random>
#include <utility>
#include <vector>

#include "messenger/ports/handler_list.h"

namespace {

// Checks HandlerList against a plain model, a vector of handler numbers in attachment order. The
// list tells handlers apart by function pointer, so a template supplies 96 distinct functions,
// each adding its own number to gCalled. A handler receives just the message, so the list and the
// pending detach reach it through globals.
constexpr int kHandlers = 96;

std::vector<int> gCalled;
zm::HandlerList* gList = nullptr;
PortHandler gDetachDuring = nullptr;  // detached by the first handler called, when set

template <int N>
uint16_t Record(Message*) {
    gCalled.push_back(N);
    if (gDetachDuring != nullptr) {
        // The exchange clears the request before Remove runs, so later handlers in the same
        // dispatch detach nothing.
        gList->Remove(std::exchange(gDetachDuring, nullptr));
    }
    return 1;
}

template <int... N>
constexpr std::array<PortHandler, sizeof...(N)> MakeHandlers(std::integer_sequence<int, N...>) {
    return {Record<N>...};
}

constexpr auto kHandler = MakeHandlers(std::make_integer_sequence<int, kHandlers>{});

TEST(HandlerList, LongListsKeepAttachOrderThroughAttachAndDetach) {
    std::mt19937 random(8);
    auto uniform = [&](int low, int high) {
        return std::uniform_int_distribution<int>(low, high)(random);
    };
    zm::HandlerList list;
    gList = &list;
    std::vector<int> model;
    for (int step = 0; step < 50000; ++step) {
        const int h = uniform(0, kHandlers - 1);
        const int roll = uniform(0, 99);
        if (roll < 45) {
            ASSERT_TRUE(list.Add(kHandler[h]));
            // Attaching a handler twice succeeds but keeps its first place, so the model adds
            // absent ones only.
            if (std::find(model.begin(), model.end(), h) == model.end()) {
                model.push_back(h);
            }
        } else if (roll < 90) {
            list.Remove(kHandler[h]);
            model.erase(std::remove(model.begin(), model.end(), h), model.end());
        } else {
            // A dispatch in which the first handler detaches h: skipped if not yet called.
            gCalled.clear();
            // An empty list calls nobody, and a request left set would fire in some later
            // dispatch.
            gDetachDuring = model.empty() ? nullptr : kHandler[h];
            Message message;
            MessageInit(&message);
            list.Dispatch(&message);
            std::vector<int> expected;
            for (size_t i = 0; i < model.size(); ++i) {
                // The first handler has already been called when it detaches h, even if it is h
                // itself. With 4, 9, 2 attached, h = 9 gives 4, 2, while h = 4 gives all three.
                if (i == 0 || model[i] != h) {
                    expected.push_back(model[i]);
                }
            }
            ASSERT_EQ(gCalled, expected) << "step " << step;
            model.erase(std::remove(model.begin(), model.end(), h), model.end());
        }
        ASSERT_EQ(list.count(), model.size()) << "step " << step;
    }
    gList = nullptr;
}

TEST(HandlerList, TheArrayDoublesFromFiveSlots) {
    zm::HandlerList list;
    std::vector<uint16_t> capacities;
    // Growth comes with the 6th, 11th, 21st and 41st handler, so 41 is the smallest count that
    // reaches 80 slots.
    for (int h = 0; h < 41; ++h) {
        list.Add(kHandler[h]);
        if (capacities.empty() || capacities.back() != list.capacity()) {
            capacities.push_back(list.capacity());
        }
    }
    EXPECT_EQ(capacities, (std::vector<uint16_t>{5, 10, 20, 40, 80}));
}

}  // namespace
