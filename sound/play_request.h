// SOUND_PLAY: a sound source made from a play request and placed on a channel.
#ifndef ORVANE_SOUND_PLAY_REQUEST_H
#define ORVANE_SOUND_PLAY_REQUEST_H

#include "orvane/message.h"
#include "sound_manager.h"

namespace ovaudio {

// Plays the sound message asks for on manager, in this order: the sound under the same
// non-zero ALIAS stops; a channel of the pair CHANNEL selects is chosen by PRIORITY; a source
// is made from FILENAME, MEMORY or FILEHANDLE (the first present) and opened; a playable one
// takes the channel, displacing what played there, and is mixed into the buffers waiting to
// be written. A request with no channel at its priority, without a source field, whose source
// cannot be allocated or is not playable is dropped, leaving the channel as it was. An address
// that does not resolve gives a source without data: one block of silence, then SOUND_DONE.
void PlayRequest(const Message& message, SOUNDMANAGER& manager);

}  // namespace ovaudio

#endif
