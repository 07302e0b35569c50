// A PortSystem on a virtual clock, with numbered handlers that record their calls and can be
// given an action to run when called.
#ifndef ORVANE_TESTS_MESSENGER_PORT_FIXTURE_H
#define ORVANE_TESTS_MESSENGER_PORT_FIXTURE_H

#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <vector>

#include "orvane/platform/clock.h"
#include "ports/port_system_probe.h"

namespace porttest {

constexpr NameId kPortName = 1;  // the id stamped as PORTNAME
constexpr uint32_t kStart = 1000;
constexpr int kHandlers = 8;

struct Call {
    int handler;
    uint32_t time;
    uint16_t portField;
    uint16_t type;
};

inline std::vector<Call> gCalls;
inline std::array<std::function<void(Message*)>, kHandlers> gActions;

template <int N>
uint16_t Handler(Message* message) {
    gCalls.push_back({N, message->time, MessageGetShort(message, kPortName), message->type});
    if (gActions[N]) {
        gActions[N](message);
    }
    return 1;
}

inline constexpr std::array<PortHandler, kHandlers> kHandler = {
    Handler<0>, Handler<1>, Handler<2>, Handler<3>, Handler<4>, Handler<5>, Handler<6>, Handler<7>};

inline std::vector<int> CalledHandlers() {
    std::vector<int> order;
    for (const Call& call : gCalls) {
        order.push_back(call.handler);
    }
    return order;
}

inline Message Typed(uint16_t type) {
    Message message;
    MessageInit(&message);
    MessageSetType(&message, type);
    return message;
}

class PortsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        PlatformUseVirtualClock(kStart);
        gCalls.clear();
        gActions = {};
    }
    void TearDown() override { gActions = {}; }

    // Posts a message of the given type with the given delay.
    void Post(PortId port, uint16_t type, uint32_t delay = 0) {
        Message message = Typed(type);
        ports.Post(port, &message, delay);
    }
    std::vector<uint16_t> DeliveredTypes() const {
        std::vector<uint16_t> types;
        for (const Call& call : gCalls) {
            types.push_back(call.type);
        }
        return types;
    }

    zm::PortSystem ports{kPortName};
};

}  // namespace porttest

#endif
