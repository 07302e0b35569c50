// The host's side of the codec module: finds orvane-codec.so beside the host's own libraries,
// loads it on first use and calls through its table.
#include "codec/codec.h"

#include <dlfcn.h>
#include <unistd.h>

#include <array>
#include <filesystem>
#include <new>
#include <stdexcept>
#include <system_error>
#include <vector>

#include "codec/codec_module.h"
#include "libraries/library_calls.h"
#include "libraries/trusted_library.h"

namespace orvane::codec {
namespace {

constexpr size_t kErrorSize = 512;
static_assert(kSinkBlockSamples == ORVANE_CODEC_SINK_BLOCK);
constexpr const char* kModuleName = "orvane-codec.so";

// The module lies in an orvane folder beside the host's libraries.
std::vector<std::filesystem::path> ModuleCandidates() {
    std::vector<std::filesystem::path> candidates;
    for (const std::filesystem::path& folder : calls::LibraryFolders()) {
        candidates.push_back(folder / "orvane" / kModuleName);
    }
    return candidates;
}

struct LoadedModule {
    const OrvaneCodecTable* table = nullptr;
    std::string failure;  // why table is null
};

LoadedModule Load() {
    LoadedModule loaded;
    loaded.failure = "the codec module " + std::string(kModuleName) + " is not installed";
    for (const std::filesystem::path& candidate : ModuleCandidates()) {
        std::error_code code;
        if (!std::filesystem::exists(candidate, code)) {
            continue;
        }
        // Checked before anything of it runs (its constructors run at load, before the version
        // check). Never unloaded: the libraries it brings keep state for the life of the process.
        std::string reason;
        void* handle = calls::OpenTrustedLibrary(candidate, RTLD_NOW | RTLD_LOCAL, reason);
        if (handle == nullptr) {
            loaded.failure = "the codec module cannot be loaded (" + reason + ")";
            return loaded;
        }
        const auto get =
            reinterpret_cast<OrvaneCodecTableFunction>(dlsym(handle, ORVANE_CODEC_TABLE_FUNCTION));
        const OrvaneCodecTable* table = get != nullptr ? get() : nullptr;
        if (table == nullptr || table->version != ORVANE_CODEC_VERSION) {
            loaded.failure =
                "the codec module " + candidate.string() + " is from another build of orvane";
            return loaded;
        }
        loaded.table = table;
        return loaded;
    }
    return loaded;
}

// The module's table, loaded on the first call (from any thread); nullptr with error set when
// it cannot be loaded.
const OrvaneCodecTable* Module(std::string& error) {
    static const LoadedModule loaded = Load();
    if (loaded.table == nullptr) {
        error = loaded.failure;
    }
    return loaded.table;
}

// What Convert hands the module as the callbacks' context.
struct Callbacks {
    const ConvertSettings& settings;
    const SampleSink& sink;
    std::string error;
};

// No exception crosses into the module: a sink that throws stops the conversion.
int SinkThunk(void* context, const uint8_t* samples, size_t count) {
    auto& callbacks = *static_cast<Callbacks*>(context);
    try {
        return callbacks.sink(std::span<const uint8_t>(samples, count), callbacks.error) ? 1 : 0;
    } catch (const std::bad_alloc&) {
        callbacks.error = "out of memory";
    } catch (const std::exception& failure) {
        callbacks.error = failure.what();
    }
    return 0;
}

void ProgressThunk(void* context, double done) {
    try {
        static_cast<Callbacks*>(context)->settings.progress(done);
    } catch (...) {  // a progress line that cannot be shown is no reason to stop
    }
}

}  // namespace

bool Probe(const std::string& path, AudioInfo& info, std::string& error) {
    const OrvaneCodecTable* table = Module(error);
    if (table == nullptr) {
        return false;
    }
    OrvaneCodecInfo found{};
    std::array<char, kErrorSize> reason{};
    if (table->probe(path.c_str(), &found, reason.data(), reason.size()) != ORVANE_CODEC_OK) {
        error = reason.data();
        return false;
    }
    info.container = found.container;
    info.encoding = found.encoding;
    info.rate = found.rate;
    info.channels = found.channels;
    info.frames = found.frames;
    info.seconds = static_cast<double>(found.frames) / found.rate;
    return true;
}

bool Convert(const std::string& path, const ConvertSettings& settings, const SampleSink& sink,
             std::string& error) {
    const OrvaneCodecTable* table = Module(error);
    if (table == nullptr) {
        return false;
    }
    Callbacks callbacks{settings, sink, {}};
    std::array<char, kErrorSize> reason{};
    const int result = table->convert(path.c_str(), settings.gainDb, SinkThunk,
                                      settings.progress ? ProgressThunk : nullptr, &callbacks,
                                      settings.clipped, reason.data(), reason.size());
    if (result == ORVANE_CODEC_STOPPED) {
        error = callbacks.error.empty() ? "stopped" : callbacks.error;
        return false;
    }
    if (result != ORVANE_CODEC_OK) {
        error = reason.data();
        return false;
    }
    return true;
}

uint64_t DeviceSamples(const AudioInfo& info) {
    return DeviceSamplesOf(info.frames, info.rate);
}

bool RateSupported(int rate, std::string& error) {
    if (rate < ORVANE_CODEC_MIN_RATE) {
        error = std::to_string(rate) + " Hz is below the lowest rate converted, " +
                std::to_string(ORVANE_CODEC_MIN_RATE) + " Hz";
        return false;
    }
    if (rate > ORVANE_CODEC_MAX_RATE) {
        error = std::to_string(rate) + " Hz is above the highest rate converted, " +
                std::to_string(ORVANE_CODEC_MAX_RATE) + " Hz";
        return false;
    }
    return true;
}

}  // namespace orvane::codec
