// Checking and loading a play cue's sound: the check reads the chunk headers where they lie in
// the file, as the service will (InspectWaveFile); loading reads or converts what goes from
// memory.
#include "play/prepared_sound.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <new>

#include "codec/conversion_progress.h"
#include "files/device_wave_writer.h"
#include "files/input_file.h"
#include "files/wave_image.h"
#include "play/standard_streams.h"

namespace orvane {
namespace {

// The RIFF walk's reason for refusing, with the convert line where converting fixes it.
std::string WaveReason(const WaveReport& report, const std::string& path) {
    std::string reason = report.problem;
    if (report.format && !report.problem.starts_with("the \"")) {
        reason += "; fix: " + ConvertHint(path);
    }
    return reason;
}

// The samples a converted sound's image holds, at most playable (all the run can play of it),
// when they fit what the service can address from memory; nullopt with reason set otherwise.
std::optional<uint64_t> ConvertedSamples(const codec::AudioInfo& info, uint64_t playable,
                                         std::string& reason) {
    if (!codec::RateSupported(info.rate, reason)) {
        return std::nullopt;
    }
    const uint64_t samples = std::min(codec::DeviceSamples(info), playable);
    if (samples > kServiceImageMaxBytes - kDeviceWaveHeaderBytes - 1) {
        reason = "converts to " + std::to_string(samples) + " samples, more than the " +
                 std::to_string(kServiceImageMaxBytes) +
                 " bytes the service reads of a sound in memory";
        return std::nullopt;
    }
    return samples;
}

// Checks a sound the service would not play as asked for conversion, which takes the whole
// file of fileBytes; false with reason set when it cannot be converted.
bool PrepareConversion(const Cue& cue, const WaveReport& report, uint64_t fileBytes,
                       uint64_t playable, PreparedSound& prepared, std::string& reason) {
    if (cue.from == SoundFrom::kHandle) {
        reason = report.problem +
                 "; from=handle hands the service the file as it is (from=file or from=memory " +
                 "would convert it)";
        if (report.format) {
            reason += "; fix: " + ConvertHint(std::string(cue.path));
        }
        return false;
    }
    if (cue.from == SoundFrom::kMemory && cue.length && *cue.length != fileBytes) {
        reason = WaveReason(report, std::string(cue.path)) +
                 " (a sound converted for playing is the whole file: leave length out)";
        return false;
    }
    codec::AudioInfo info;
    std::string codecError;
    if (!codec::Probe(prepared.path, info, codecError)) {
        // What the RIFF walk says is clearer for a WAVE file; convert cannot help then.
        reason =
            report.riffWave
                ? report.problem + "; orvane convert cannot read it either (" + codecError + ")"
                : report.problem + ", nor a sound file libsndfile reads (" + codecError + ")";
        return false;
    }
    const auto samples = ConvertedSamples(info, playable, reason);
    if (!samples) {
        return false;
    }
    prepared.from = SoundFrom::kMemory;
    prepared.converted = info;
    prepared.dataBytes = *samples;
    prepared.cut = *samples < codec::DeviceSamples(info);
    return true;
}

}  // namespace

std::unique_ptr<PreparedSound> PrepareSound(const Cue& cue, uint64_t playable,
                                            std::string& reason) {
    // A command-line "-" is standard input, read into a file of its own before.
    const bool fromInput = cue.line == 0 && cue.path == kStandardStream;
    const std::string source = fromInput ? StandardInputFile() : std::string(cue.path);
    auto file = InputFile::Open(source, reason);
    if (!file) {
        return nullptr;
    }
    auto prepared = std::make_unique<PreparedSound>();
    prepared->path = source;
    prepared->name = cue.path;
    prepared->from = cue.from;
    prepared->label = !cue.alias.empty() ? std::string(cue.alias)
                                         : std::filesystem::path(cue.path).filename().string();
    const uint64_t size = file->Size();
    const uint64_t offset = cue.offset.value_or(0);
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
    if (length > size - offset) {
        reason = "length " + std::to_string(length) + " runs past the file's end (" +
                 std::to_string(size) + " bytes)";
        return nullptr;
    }
    const auto access = cue.from == SoundFrom::kFile ? WaveAccess::kNamedFile : WaveAccess::kBlock;
    const WaveReport report = InspectWaveFile(*file, offset, length, access);
    if (!report.readError.empty()) {
        reason = report.readError;
        return nullptr;
    }
    if (!report.problem.empty()) {
        // A device-format image too large to address would convert to one as large.
        if (report.tooLarge) {
            reason = report.problem;
            return nullptr;
        }
        return PrepareConversion(cue, report, size, playable, *prepared, reason)
                   ? std::move(prepared)
                   : nullptr;
    }
    prepared->offset = static_cast<uint32_t>(offset);
    prepared->length = static_cast<uint32_t>(length);
    prepared->dataBytes = report.dataBytes.value_or(0);
    if (cue.from == SoundFrom::kHandle) {
        // The open file the request hands over is the one checked: nothing swapped in since.
        const int descriptor = file->Descriptor();
        fcntl(descriptor, F_SETFL, fcntl(descriptor, F_GETFL) & ~O_NONBLOCK);
        prepared->stream.reset(fdopen(descriptor, "rb"));
        if (!prepared->stream) {
            reason = std::string("cannot be opened as a stream: ") + std::strerror(errno);
            return nullptr;
        }
        file->Release();
    }
    return prepared;
}

namespace {

// What identifies an image among those loaded: the file, and the length read of it (-1: the
// whole file converted).
std::pair<std::string, int64_t> ImageKey(const PreparedSound& sound) {
    return {sound.path, sound.converted ? int64_t{-1} : int64_t{sound.length}};
}

// A converted image: the header, the samples and a pad byte after an odd count.
uint64_t ConvertedImageBytes(uint64_t samples) {
    return kDeviceWaveHeaderBytes + samples + (samples & 1u);
}

}  // namespace

uint64_t MemoryHeld(const std::vector<const PreparedSound*>& sounds) {
    std::map<std::pair<std::string, int64_t>, uint64_t> images;
    for (const PreparedSound* sound : sounds) {
        if (sound->from == SoundFrom::kMemory) {
            images[ImageKey(*sound)] =
                sound->converted ? ConvertedImageBytes(sound->dataBytes) : sound->length;
        }
    }
    uint64_t total = 0;
    for (const auto& image : images) {
        total += image.second;
    }
    return total;
}

bool SoundLoader::Load(PreparedSound& sound, bool& converted, std::string& reason) {
    try {
        return LoadImage(sound, converted, reason);
    } catch (const std::bad_alloc&) {
        const uint64_t bytes =
            sound.converted ? kDeviceWaveHeaderBytes + sound.dataBytes : uint64_t{sound.length};
        reason = "no memory for the " + std::to_string(bytes) + " bytes it needs there";
        return false;
    }
}

bool SoundLoader::LoadImage(PreparedSound& sound, bool& converted, std::string& reason) {
    converted = false;
    if (sound.from != SoundFrom::kMemory) {
        return true;
    }
    const auto key = ImageKey(sound);
    if (const auto it = images_.find(key); it != images_.end()) {
        sound.memory = it->second;
    } else if (sound.converted) {
        auto image = std::make_shared<std::vector<uint8_t>>();
        constexpr uint64_t kSlack = 64;  // the resampler may give a few samples more
        image->reserve(ConvertedImageBytes(sound.dataBytes) + kSlack);
        image->resize(kDeviceWaveHeaderBytes);
        // A cut sound's conversion stops once its part is held.
        const uint64_t most = kDeviceWaveHeaderBytes + sound.dataBytes;
        bool held = false;
        const auto sink = [&image, &held, most, cut = sound.cut](std::span<const uint8_t> samples,
                                                                 std::string& error) {
            if (cut && image->size() + samples.size() >= most) {
                image->insert(image->end(), samples.begin(),
                              samples.begin() + static_cast<ptrdiff_t>(most - image->size()));
                held = true;
                return false;
            }
            if (image->size() + samples.size() + 1 > kServiceImageMaxBytes) {
                error = "converts to more than the " + std::to_string(kServiceImageMaxBytes) +
                        " bytes the service reads of a sound in memory";
                return false;
            }
            image->insert(image->end(), samples.begin(), samples.end());
            return true;
        };
        // A long conversion shows the progress convert shows; cleared before anything else.
        bool whole = false;
        {
            ConversionProgress progress(sound.name);
            codec::ConvertSettings settings;
            settings.progress = [&progress](double done) { progress.Show(done); };
            whole = codec::Convert(sound.path, settings, sink, reason);
        }
        if (!whole && !held) {
            return false;
        }
        const auto samples = static_cast<uint32_t>(image->size() - kDeviceWaveHeaderBytes);
        const auto header = DeviceWaveHeader(samples);
        std::copy(header.begin(), header.end(), image->begin());
        if (samples & 1u) {
            image->push_back(0);  // the pad byte, as a file written by convert has it
        }
        sound.memory = images_[key] = std::move(image);
        converted = true;
    } else {
        auto file = InputFile::Open(sound.path, reason);
        if (!file) {
            return false;
        }
        auto image = std::make_shared<std::vector<uint8_t>>(sound.length);
        if (!file->ReadAt(0, *image, reason)) {
            return false;
        }
        sound.memory = images_[key] = std::move(image);
    }
    if (sound.converted) {
        sound.length = static_cast<uint32_t>(sound.memory->size());
        sound.dataBytes = sound.length - kDeviceWaveHeaderBytes - (sound.length & 1u);
    }
    return true;
}

std::string DescribeConverted(const codec::AudioInfo& info) {
    const std::string container = info.container.substr(0, info.container.find(" ("));
    return container + ", " + std::to_string(info.channels) +
           (info.channels == 1 ? " channel, " : " channels, ") + std::to_string(info.rate) + " Hz";
}

SoundKey KeyOf(const Cue& cue) {
    return {cue.name, cue.line == 0, cue.from, cue.offset ? int64_t{*cue.offset} : -1,
            cue.length ? int64_t{*cue.length} : -1};
}

void PreparedSounds::Add(size_t index, const Cue& cue, std::unique_ptr<PreparedSound> sound) {
    const size_t at = owned_.size();
    owned_.push_back(std::move(sound));
    firstCue_.push_back(index);
    if (cue.from == SoundFrom::kHandle) {
        handles_.emplace(index, at);
    } else {
        shared_.emplace(KeyOf(cue), at);
    }
}

const PreparedSound* PreparedSounds::For(size_t index, const Cue& cue) const {
    if (cue.kind != CueKind::kPlay) {
        return nullptr;
    }
    if (cue.from == SoundFrom::kHandle) {
        const auto found = handles_.find(index);
        return found == handles_.end() ? nullptr : owned_[found->second].get();
    }
    const auto found = shared_.find(KeyOf(cue));
    return found == shared_.end() ? nullptr : owned_[found->second].get();
}

}  // namespace orvane
