// Turns what the interposed calls and the handler thunks see into one Delivery per delivery.
//
// A send is seen whole: the interposed OVPORTSEND opens it, each thunk of the port's handlers
// that it calls counts a handler, and its return closes it. A posted message is delivered
// inside a time slice, by a call within the messenger that nothing outside sees, so there the
// thunks alone mark it: the handlers of one delivery run one after the other at the same
// nesting depth with the same port and record, and the next delivery of the slice has another
// ring slot, hence another record. Which post it was is found by comparing the record with the
// copies the interposed OVPORTPOST kept, stamped as the messenger stamps a delivery.
//
// Deliveries are numbered as they begin and handed on in that order; one that a handler made
// inside another waits until the outer one has ended. Filtered-out deliveries are numbered
// too, but neither copied nor compared.
#ifndef ORVANE_SPY_DELIVERY_TRACKER_H
#define ORVANE_SPY_DELIVERY_TRACKER_H

#include <cstdint>
#include <deque>
#include <vector>

#include "delivery.h"
#include "delivery_filter.h"

namespace orvane::spy {

// Where the tracker's deliveries go, and what it asks of the libraries.
class TrackerHost {
  public:
    virtual ~TrackerHost() = default;
    virtual void Deliver(Delivery& delivery) = 0;
    virtual uint32_t Now() = 0;          // the platform clock
    virtual NameId PortNameField() = 0;  // the key of the PORTNAME stamp
};

class DeliveryTracker {
  public:
    DeliveryTracker(TrackerHost& host, const DeliveryFilter& filter);

    // Around the real OVPORTSEND; result is what it gave.
    void BeginSend(PortId port, const Message* message);
    void EndSend(uint16_t result, const Message* message);
    // Around the real OVPORTTIMESLICE or OVPORTTIMESLIVER.
    void BeginSlice();
    void EndSlice();
    // After the real OVPORTPOST queued message (as it left it: its time is the due time), with
    // the clock read just before the call and the delay asked for.
    void Posted(PortId port, const Message& message, uint32_t now, uint32_t delay);
    // OVPORTINITIALIZE and OVPORTCLOSE drop the messages waiting in the post ring.
    void RingDropped();
    // Around a call of a handler through its thunk.
    void EnterHandler(PortId port, const Message* message);
    void LeaveHandler();
    // Around a direct call of a port's handler by whoever holds it (the host's first
    // SOUND_START to PM_MAIN): a delivery to port with one handler, neither sent nor stamped.
    void BeginDirectCall(PortId port, const Message* message);
    void EndDirectCall();
    // The process exits, maybe from inside a handler: every delivery still open is handed on as
    // far as it got.
    void EndAll();

  private:
    enum class Kind : uint8_t { kSend, kQueued, kDirect };
    struct Frame {
        size_t depth;  // handlers running around the delivery
        Kind kind;
        bool wanted;
        bool captured;
        const Message* message;
        Delivery delivery;
    };
    struct QueuedPost {
        PortId port;
        PortId fromPort;
        Arrival arrival;
        uint32_t postedMs;
        uint32_t delayMs;
        Message record;
    };
    // Posts whose delivery was never seen (their port closed meanwhile) are forgotten, oldest
    // first, beyond this many.
    static constexpr size_t kMaxQueuedPosts = 4096;

    size_t Depth() const { return running_.size(); }
    PortId RunningPort() const { return running_.empty() ? 0 : running_.back(); }
    Frame& Open(Kind kind, PortId port, const Message* message);
    void Capture(Frame& frame, uint32_t deliveredMs);
    void FindPost(Delivery& delivery);
    // Ends the ring deliveries at depth or deeper, and every delivery deeper than depth.
    void CloseFinished(size_t depth);
    void CloseTop();
    void Flush();

    TrackerHost& host_;
    const DeliveryFilter& filter_;
    uint64_t sequence_ = 0;
    std::vector<PortId> running_;  // the ports whose handlers are running, innermost last
    std::vector<Frame> open_;      // deliveries in progress, innermost last
    std::deque<QueuedPost> queued_;
    std::vector<Delivery> ended_;  // ended, waiting for an outer delivery to end; in order
};

}  // namespace orvane::spy

#endif
