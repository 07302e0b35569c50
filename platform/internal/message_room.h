// Room in the process's message queue, for a service that must not lose a post later: it
// reserves the room before the action whose notices it will post, so that running out of
// memory refuses the action instead of dropping a notice. Only the platform's own files
// include this; it is not exported.
#ifndef ORVANE_PLATFORM_INTERNAL_MESSAGE_ROOM_H
#define ORVANE_PLATFORM_INTERNAL_MESSAGE_ROOM_H

#include <cstddef>

namespace ovplatform {

// Grows the queue until count more messages fit without any memory; false when the memory
// cannot be had or the queue would pass its limit. The queued messages are untouched either
// way, and the room is not held for the caller: other posts may take it.
bool ReservePostRoom(size_t count);

}  // namespace ovplatform

#endif
