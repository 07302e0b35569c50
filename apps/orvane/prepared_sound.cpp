// Loading and checking a play cue's sound: the whole file is read once and walked as RIFF.
#include "prepared_sound.h"

#include <filesystem>

#include "wave_image.h"

namespace orvane {

// Reads a cue's file whole, checks its offset and length against the size, and has InspectWave
// judge just that stretch; a failure at any step gives null and a reason. Memory cues keep the
// bytes, handle cues an open stream, and file cues neither. MakeRequest later joins the result
// with its cue.
std::unique_ptr<PreparedSound> PrepareSound(const Cue& cue, std::string& reason) {
    std::string error;
    auto bytes = ReadWholeFile(cue.path, error);
    if (!bytes) {
        reason = error;
        return nullptr;
    }
    auto prepared = std::make_unique<PreparedSound>();
    prepared->path = cue.path;
    const bool userAlias = !cue.alias.empty() && cue.alias[0] != '#';
    prepared->label = userAlias ? cue.alias : std::filesystem::path(cue.path).filename().string();
    const uint64_t size = bytes->size();
    const uint64_t offset = cue.offset.value_or(0);
    // Checked first, so that size - offset below cannot wrap. An offset equal to the size passes
    // and leaves 0 bytes.
    if (offset > size) {
        reason = "offset " + std::to_string(offset) + " lies past the file's end (" +
                 std::to_string(size) + " bytes)";
        return nullptr;
    }
    // The service reads a handle's LENGTH 0 as the rest of the file, as if none were given.
    const bool toTheEnd = !cue.length || (cue.from == SoundFrom::kHandle && *cue.length == 0);
    const uint64_t length = toTheEnd ? size - offset : *cue.length;
    if (length == 0 && cue.from == SoundFrom::kMemory) {
        reason = "length 0: the block holds no sound";
        return nullptr;
    }
    // Compared with what is left rather than by adding offset and length, which could overflow: in
    // a file of 1000 bytes, offset 44 leaves 956.
    if (length > size - offset) {
        reason = "length " + std::to_string(length) + " runs past the file's end (" +
                 std::to_string(size) + " bytes)";
        return nullptr;
    }
    const auto access = cue.from == SoundFrom::kFile ? WaveAccess::kNamedFile : WaveAccess::kBlock;
    const std::span<const uint8_t> image(bytes->data() + offset, static_cast<size_t>(length));
    const WaveReport report = InspectWave(image, access);
    if (!report.problem.empty()) {
        reason = report.problem;
        if (report.format && !report.problem.starts_with("the \"")) {
            reason += "; fix: " + ConvertHint(cue.path);
        }
        return nullptr;
    }
    prepared->offset = static_cast<uint32_t>(offset);
    prepared->length = static_cast<uint32_t>(length);
    prepared->dataBytes = report.dataBytes.value_or(0);
    if (cue.from == SoundFrom::kMemory) {
        // Moved only now, because image looks into these bytes during the inspection.
        prepared->memory = std::move(*bytes);
    } else if (cue.from == SoundFrom::kHandle) {
        prepared->stream.reset(std::fopen(cue.path.c_str(), "rb"));
        if (!prepared->stream) {
            reason = "cannot be opened";
            return nullptr;
        }
    }
    return prepared;
}

SoundRequest MakeRequest(const Cue& cue, const PreparedSound& prepared) {
    SoundRequest request;
    request.alias = cue.alias;
    request.pair = cue.pair;
    request.priority = cue.priority;
    request.loop = cue.loop;
    request.from = cue.from;
    // The path and the stream stay owned by prepared, which must outlive the request's use.
    request.path = &prepared.path;
    request.memory = prepared.memory;
    request.stream = prepared.stream.get();
    request.offset = prepared.offset;
    request.length = prepared.length;
    return request;
}

}  // namespace orvane
