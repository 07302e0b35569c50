// The platform's internal interface between services: a service that produces window
// messages when asked registers a poller, and the message calls run the pollers. Only the
// platform's own files include this; it is not exported.
#ifndef ORVANE_PLATFORM_INTERNAL_MESSAGE_POLLERS_H
#define ORVANE_PLATFORM_INTERNAL_MESSAGE_POLLERS_H

namespace ovplatform {

// A service that produces messages when asked (a wave device whose completions come due with
// the clock). PeekMessage, GetMessage and PlatformWaitMessage run every poller first, on the
// caller's thread.
using MessagePoller = void (*)();
// Adds poller once (adding it again has no effect); false when the poller slots are full.
bool AddMessagePoller(MessagePoller poller);
// Runs every poller added so far, in the order they were added. Cannot fail.
void RunMessagePollers();

// A service whose messages come due with the clock alone, with no thread of its own to post
// them (the file device while open), asks the waiting message calls to run the pollers every
// few milliseconds; one call each way. Without any such service a wait sleeps until a message
// is posted or its time is up. Thread-safe.
void WantTimedPolling();
void DropTimedPolling();
bool TimedPollingWanted();

}  // namespace ovplatform

#endif
