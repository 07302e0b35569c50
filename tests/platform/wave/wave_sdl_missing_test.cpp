// The sdl device on a system without SDL2: the library is loaded only when the device is
// selected, and where it cannot be loaded the selection fails as for a missing device. The
// test stands in for the dynamic loader: its dlopen refuses SDL2 while told to.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

#include "orvane/platform/waveout.h"

namespace {

bool gRefuseSdl = true;

}  // namespace

// Found before the C library's by the platform library's calls.
extern "C" __attribute__((visibility("default"))) void* dlopen(const char* file,
                                                               int mode) noexcept {
    using Open = void* (*)(const char*, int);
    static const auto next = reinterpret_cast<Open>(dlsym(RTLD_NEXT, "dlopen"));
    if (gRefuseSdl && file != nullptr && std::strstr(file, "libSDL2") != nullptr) {
        return nullptr;
    }
    return next(file, mode);
}

namespace {

TEST(SdlMissing, SelectingFailsAsForAMissingDeviceAndIsTriedAgain) {
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILE", "/dev/null", 1);
    EXPECT_EQ(PlatformSelectWaveBackend("sdl", nullptr), MMSYSERR_NODRIVER);
    EXPECT_STREQ(PlatformSelectedWaveBackend(), "none");
    EXPECT_EQ(waveOutGetNumDevs(), 0u);

    gRefuseSdl = false;  // SDL2 installed since
    if (PlatformSelectWaveBackend("sdl", nullptr) != MMSYSERR_NOERROR) {
        GTEST_SKIP() << "SDL's disk audio driver is not available";
    }
    EXPECT_STREQ(PlatformSelectedWaveBackend(), "sdl");
    EXPECT_EQ(waveOutGetNumDevs(), 1u);
    EXPECT_EQ(PlatformSelectWaveBackend("none", nullptr), MMSYSERR_NOERROR);
}

}  // namespace
