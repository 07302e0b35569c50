// The play request: channel choice, the three kinds of source and their opening, placement.
#include "play_request.h"

#include <cstdio>
#include <new>

#include "orvane/platform/farptr.h"
#include "orvane/platform/files.h"
#include "well_known_names.h"

namespace ovaudio {
namespace {

// The play request's side of the three WaveSource::Open routines, by the same names: each
// resolves the request's fields and calls the source's routine of its name.

// A FILENAME source: the name is read only when its NUL lies inside the sender's block.
void OpenFile(WaveSource& source, const Message& message) {
    if (const char* name = MapSLString(MessageGetPointer(&message, Ids().fileName))) {
        source.OpenFile(name);
    }
}

// A MEMORY source: only when all LENGTH bytes lie inside the sender's block.
void OpenMemory(WaveSource& source, const Message& message) {
    const auto length = static_cast<uint32_t>(MessageGetLong(&message, Ids().length));
    if (const void* block = MapSL(MessageGetPointer(&message, Ids().memory), length)) {
        source.OpenMemory(block, length);
    }
}

// A FILEHANDLE source reads LENGTH bytes from OFFSET of the sender's open file through a
// duplicate of its descriptor. The duplicate shares the file's offset, which is put back where
// the sender had it once the source is open. A stream that does not resolve, a descriptor
// that cannot be duplicated or an OFFSET that cannot be reached gives a source without data.
void OpenHandle(WaveSource& source, const Message& message) {
    auto* stream =
        static_cast<FILE*>(MapSL(MessageGetStream(&message, Ids().fileHandle), sizeof(FILE)));
    if (stream == nullptr) {
        return;
    }
    const HFILE sender = StreamFileHandle(stream);
    const HFILE duplicate = DosDuplicateHandle(sender);
    if (duplicate < 1) {
        return;
    }
    const LONG senderOffset = _llseek(duplicate, 0, SEEK_CUR);
    if (_llseek(duplicate, MessageGetLong(&message, Ids().offset), SEEK_SET) == HFILE_ERROR) {
        _lclose(duplicate);
        return;
    }
    source.OpenHandle(duplicate, static_cast<uint32_t>(MessageGetLong(&message, Ids().length)));
    if (senderOffset != HFILE_ERROR) {
        _llseek(sender, senderOffset, SEEK_SET);
    }
}

// A new source of the kind the message asks for, opened; null when the message names no
// source or the source cannot be allocated.
WaveSource* MakeSource(const Message& message, const SOUNDMANAGER& manager) {
    const ServiceIds& ids = Ids();
    void (*open)(WaveSource&, const Message&) = nullptr;
    if (MessageHasField(&message, ids.fileName)) {
        open = OpenFile;
    } else if (MessageHasField(&message, ids.memory)) {
        open = OpenMemory;
    } else if (MessageHasField(&message, ids.fileHandle)) {
        open = OpenHandle;
    } else {
        return nullptr;
    }
    auto* source = new (std::nothrow) WaveSource(manager.Format(), manager.BufferSize(), ids.name);
    if (source != nullptr) {
        open(*source, message);
    }
    return source;
}

}  // namespace

void PlayRequest(const Message& message, SOUNDMANAGER& manager) {
    const ServiceIds& ids = Ids();
    const unsigned pair = static_cast<uint16_t>(MessageGetLong(&message, ids.channel)) == 0 ? 0 : 1;
    const auto priority = static_cast<uint8_t>(MessageGetLong(&message, ids.priority));
    const NameId alias = MessageGetShort(&message, ids.alias);
    ChannelTable& channels = manager.Channels();
    if (alias != 0) {
        channels.StopAlias(alias);
    }
    const int channel = channels.Choose(pair, priority);
    if (channel < 0) {
        return;
    }
    WaveSource* source = MakeSource(message, manager);
    if (source == nullptr) {
        return;
    }
    if (source->IsPlayable() == 0) {
        delete source;
        return;
    }
    source->SetRequest(alias, MessageGetShort(&message, ids.port),
                       static_cast<int16_t>(MessageGetLong(&message, ids.loop)));
    channels.Place(static_cast<unsigned>(channel), source, alias, priority);
    manager.PreFill(*source);
}

}  // namespace ovaudio
