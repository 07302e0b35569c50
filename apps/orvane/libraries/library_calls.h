// orvane's calls into the platform, the messenger and the sound library, resolved on first use
// instead of when the program starts: a command that never reaches them (orvane --help,
// --version, tone, convert of a file to decode) loads none of the three libraries, and info
// (and convert of a file the service plays as it is) loads only the platform.
// Each table is filled by dlopen of its library, found beside the program (LibraryFolders) or
// else where the system looks, and dlsym of each name; the types are the public headers' own.
#ifndef ORVANE_APPS_LIBRARY_CALLS_H
#define ORVANE_APPS_LIBRARY_CALLS_H

#include <atomic>
#include <filesystem>
#include <vector>

#include "orvane/platform/clock.h"
#include "orvane/platform/farptr.h"
#include "orvane/platform/mmio.h"
#include "orvane/platform/waveout.h"
#include "orvane/platform/window.h"
#include "orvane/sound.h"
#include "orvane/zmpost.h"

namespace orvane::calls {

// Where the program's own libraries lie, relative to the program: the installed tree's <libdir>
// (bin/../lib/<multiarch> for most prefixes), then the build tree's (build/bin beside
// build/lib). Empty when the program's path cannot be read.
std::vector<std::filesystem::path> LibraryFolders();

// clang-format off
// The platform's RIFF reader, which checks a sound as the service will read it.
#define ORVANE_READER_CALLS(X)  \
    X(mmioOpen)                 \
    X(mmioClose)                \
    X(mmioDescend)              \
    X(mmioRead)                 \
    X(mmioSeek)

// What a host drives the service with.
#define ORVANE_SERVICE_CALLS(X)   \
    X(PM_MAIN)                    \
    X(OVPORTINITIALIZE)           \
    X(OVPORTCLOSE)                \
    X(OVPORTATTACH)               \
    X(OVPORTDETACH)               \
    X(OVPORTPOST)                 \
    X(OVPORTSEND)                 \
    X(OVPORTTIMESLICE)            \
    X(ZMNAMEGET)                  \
    X(ZMNAMEGETSTRING)            \
    X(ZMNAMEDUMPSTATS)            \
    X(PeekMessage)                \
    X(DispatchMessage)            \
    X(PlatformWaitMessage)        \
    X(MapLS)                      \
    X(UnMapLS)                    \
    X(timeGetTime)                \
    X(PlatformSetClock)           \
    X(PlatformUseVirtualClock)    \
    X(PlatformSelectWaveBackend)  \
    X(PlatformWaveBackendName)    \
    X(PlatformSetWaveTap)         \
    X(PlatformWaveFileError)      \
    X(PlatformWaveQueuedBuffers)      \
    X(PlatformWavePullFrames)  \
    X(PlatformWaveUnderruns)      \
    X(waveOutGetNumDevs)          \
    X(waveOutOpen)                \
    X(waveOutClose)
// clang-format on

#define ORVANE_CALL_FIELD(name) decltype(&::name) name = nullptr;
struct ReaderCalls {
    ORVANE_READER_CALLS(ORVANE_CALL_FIELD)
};
struct ServiceCalls {
    ORVANE_SERVICE_CALLS(ORVANE_CALL_FIELD)
};
#undef ORVANE_CALL_FIELD

namespace detail {
extern std::atomic<const ReaderCalls*> gReader;
extern std::atomic<const ServiceCalls*> gService;
const ReaderCalls& LoadReader();
const ServiceCalls& LoadService();
}  // namespace detail

// libovplatform.so.0's reader. Throws std::runtime_error (one line: what could not be loaded
// and why) when the library or a name is missing; the next call tries again.
inline const ReaderCalls& Reader() {
    const ReaderCalls* loaded = detail::gReader.load(std::memory_order_acquire);
    return loaded != nullptr ? *loaded : detail::LoadReader();
}

// libovaudio.so.0, which brings libzmpost.so.0 and libovplatform.so.0 and starts the three in
// the order a program linked to it does: the sound library registers its well-known names
// before the host names anything. Throws as Reader does. Inline: the host calls through it at
// every step.
inline const ServiceCalls& Service() {
    const ServiceCalls* loaded = detail::gService.load(std::memory_order_acquire);
    return loaded != nullptr ? *loaded : detail::LoadService();
}

}  // namespace orvane::calls

#endif
