// The platform's internal interface between services: the service that produces window
// messages when asked registers its poller, and the message calls run it. Only the
// platform's own files include this; it is not exported.
#ifndef ORVANE_PLATFORM_INTERNAL_MESSAGE_POLLER_H
#define ORVANE_PLATFORM_INTERNAL_MESSAGE_POLLER_H

namespace ovplatform {

// A service that produces messages when asked (a wave device whose completions come due with
// the clock). PeekMessage, GetMessage and PlatformWaitMessage run the poller first, on the
// caller's thread. There is one slot, as there is one such service.
using MessagePoller = void (*)();
// Adds poller once (adding it again has no effect); false when another poller holds the slot.
bool AddMessagePoller(MessagePoller poller);
// Runs the poller, if one has been added. Cannot fail.
void RunMessagePoller();

// A service whose messages come due with the clock alone, with no thread of its own to post
// them (the file device while open), asks the waiting message calls to run the poller every
// few milliseconds; one call each way. Without any such service a wait sleeps until a message
// is posted or its time is up. Thread-safe.
void WantTimedPolling();
void DropTimedPolling();
bool TimedPollingWanted();

}  // namespace ovplatform

#endif
