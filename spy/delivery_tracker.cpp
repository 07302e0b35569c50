#include "delivery_tracker.h"

#include <algorithm>
#include <cstring>

namespace orvane::spy {

DeliveryTracker::DeliveryTracker(TrackerHost& host, const DeliveryFilter& filter)
    : host_(host), filter_(filter) {}

DeliveryTracker::Frame& DeliveryTracker::Open(Kind kind, PortId port, const Message* message) {
    Frame& frame = open_.emplace_back();
    frame.depth = Depth();
    frame.kind = kind;
    frame.wanted = filter_.Wants(port, message->type);
    frame.captured = false;
    frame.message = message;
    frame.delivery.port = port;
    frame.delivery.sequence = ++sequence_;
    return frame;
}

void DeliveryTracker::Capture(Frame& frame, uint32_t deliveredMs) {
    frame.captured = true;
    if (!frame.wanted) {
        return;
    }
    Delivery& delivery = frame.delivery;
    std::memcpy(&delivery.record, frame.message, sizeof delivery.record);
    delivery.deliveredMs = deliveredMs;
    if (frame.kind == Kind::kQueued) {
        FindPost(delivery);
    } else {
        delivery.postedMs = deliveredMs;
    }
}

// The oldest queued post to this port that, stamped as the messenger stamps a delivery, is the
// delivered record byte for byte. A delivery of a post the spy did not see counts as posted
// then and there by the host.
void DeliveryTracker::FindPost(Delivery& delivery) {
    const NameId stamp = host_.PortNameField();
    for (auto post = queued_.begin(); post != queued_.end(); ++post) {
        if (post->port != delivery.port || post->record.type != delivery.record.type) {
            continue;
        }
        Message expected = post->record;
        expected.time = delivery.record.time;
        MessageSetShort(&expected, stamp, delivery.port);
        if (std::memcmp(&expected, &delivery.record, sizeof expected) == 0) {
            delivery.arrival = post->arrival;
            delivery.postedMs = post->postedMs;
            delivery.delayMs = post->delayMs;
            delivery.fromPort = post->fromPort;
            queued_.erase(post);
            return;
        }
    }
    delivery.arrival = Arrival::kPosted;
    delivery.postedMs = delivery.deliveredMs;
}

void DeliveryTracker::CloseTop() {
    Frame& frame = open_.back();
    if (frame.wanted) {
        const auto at = std::upper_bound(
            ended_.begin(), ended_.end(), frame.delivery.sequence,
            [](uint64_t sequence, const Delivery& d) { return sequence < d.sequence; });
        ended_.insert(at, frame.delivery);
    }
    open_.pop_back();
}

void DeliveryTracker::CloseFinished(size_t depth) {
    while (!open_.empty() && (open_.back().depth > depth || (open_.back().depth == depth &&
                                                             open_.back().kind == Kind::kQueued))) {
        CloseTop();
    }
}

// Hands on the ended deliveries that no open one precedes.
void DeliveryTracker::Flush() {
    const uint64_t firstOpen = open_.empty() ? UINT64_MAX : open_.front().delivery.sequence;
    size_t n = 0;
    while (n < ended_.size() && ended_[n].sequence < firstOpen) {
        host_.Deliver(ended_[n]);
        ++n;
    }
    ended_.erase(ended_.begin(), ended_.begin() + static_cast<std::ptrdiff_t>(n));
}

void DeliveryTracker::BeginSend(PortId port, const Message* message) {
    CloseFinished(Depth());
    Frame& frame = Open(Kind::kSend, port, message);
    frame.delivery.arrival = Arrival::kSent;
    frame.delivery.fromPort = RunningPort();
    Flush();
}

void DeliveryTracker::EndSend(uint16_t result, const Message* message) {
    CloseFinished(Depth() + 1);
    if (open_.empty() || open_.back().kind != Kind::kSend || open_.back().message != message) {
        return;  // not the send that began at this depth: nothing to close
    }
    Frame& frame = open_.back();
    if (!frame.captured) {  // no thunk ran: no handler, or one the spy could not wrap
        Capture(frame, result != 0 ? message->time : host_.Now());
    }
    CloseTop();
    Flush();
}

void DeliveryTracker::BeginSlice() {
    CloseFinished(Depth());
    Flush();
}

void DeliveryTracker::EndSlice() {
    CloseFinished(Depth());
    Flush();
}

void DeliveryTracker::Posted(PortId port, const Message& message, uint32_t now, uint32_t delay) {
    CloseFinished(Depth());
    Flush();
    if (!filter_.Wants(port, message.type)) {
        return;
    }
    QueuedPost post{port, RunningPort(), Arrival::kPosted, now, 0, message};
    if (delay != 0 || message.time > now) {
        post.arrival = Arrival::kDelayed;
        post.delayMs = delay != 0 ? delay : message.time - now;
    }
    if (queued_.size() == kMaxQueuedPosts) {
        queued_.pop_front();
    }
    queued_.push_back(post);
}

void DeliveryTracker::RingDropped() {
    std::erase_if(queued_, [](const QueuedPost& post) { return post.arrival == Arrival::kPosted; });
}

void DeliveryTracker::EnterHandler(PortId port, const Message* message) {
    const size_t depth = Depth();
    const bool sameDelivery = !open_.empty() && open_.back().depth == depth &&
                              open_.back().delivery.port == port &&
                              open_.back().message == message && open_.back().kind != Kind::kDirect;
    if (!sameDelivery) {
        CloseFinished(depth);
        Flush();
        Open(Kind::kQueued, port, message);
    }
    Frame& frame = open_.back();
    if (!frame.captured) {
        Capture(frame, message->time);
    }
    ++frame.delivery.handlers;
    running_.push_back(port);
}

void DeliveryTracker::LeaveHandler() {
    if (!running_.empty()) {
        running_.pop_back();
    }
    CloseFinished(Depth() + 1);
}

void DeliveryTracker::BeginDirectCall(PortId port, const Message* message) {
    CloseFinished(Depth());
    Flush();
    Frame& frame = Open(Kind::kDirect, port, message);
    frame.delivery.arrival = Arrival::kSent;
    frame.delivery.fromPort = RunningPort();
    frame.delivery.handlers = 1;
    Capture(frame, host_.Now());
    running_.push_back(port);
}

void DeliveryTracker::EndDirectCall() {
    if (!running_.empty()) {
        running_.pop_back();
    }
    CloseFinished(Depth() + 1);
    if (!open_.empty() && open_.back().kind == Kind::kDirect) {
        CloseTop();
    }
    Flush();
}

void DeliveryTracker::EndAll() {
    while (!open_.empty()) {
        CloseTop();
    }
    Flush();
}

}  // namespace orvane::spy
