// libovaudio.so loaded by path as a host loads it: every export resolves by name, the names
// are registered at load, the service runs through "SoundPort", and unloading a library whose
// service still runs leaves nothing behind, so that a second load starts fresh.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include "orvane/message.h"
#include "orvane/platform/clock.h"
#include "orvane/platform/module.h"
#include "orvane/platform/wavecapture.h"
#include "orvane/platform/waveout.h"
#include "orvane/platform/window.h"
#include "orvane/sound.h"

namespace {

using Handler = uint16_t (*)(Message*);
using NameGet = NameId (*)(const char*);
using NoArgs = uint16_t (*)();
using Send = uint16_t (*)(PortId, Message*);
using Callback = void (*)(HWAVEOUT, UINT, uintptr_t, uintptr_t, uintptr_t);

// The two static members, by their mangled names.
constexpr const char* kCallback = "_ZN12SOUNDMANAGER8CALLBACKEP10HWAVEOUT__jmmm";
constexpr const char* kDmaCallback = "_ZN12SOUNDMANAGER11DMACALLBACKEP10HWAVEOUT__jmmm";

template <class F>
F Resolve(void* library, const char* name) {
    return reinterpret_cast<F>(dlsym(library, name));
}

Message Typed(uint16_t type) {
    Message message;
    MessageInit(&message);
    MessageSetType(&message, type);
    return message;
}

TEST(OvaudioDlopen, ExportsResolveTheServiceRunsAndAnUnloadCleansUp) {
    PlatformUseVirtualClock(1000);
    ASSERT_EQ(PlatformSelectWaveBackend("capture", nullptr), MMSYSERR_NOERROR);
    for (int round = 0; round < 2; ++round) {
        void* audio = dlopen(OVAUDIO_PATH, RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(audio, nullptr) << dlerror();
        void* messenger = dlopen(ZMPOST_PATH, RTLD_NOW | RTLD_NOLOAD);
        ASSERT_NE(messenger, nullptr) << "loaded with the sound library";
        for (const char* name : {"PM_MAIN", "SNDDLGPROC", "WEP", kCallback, kDmaCallback}) {
            EXPECT_NE(dlsym(audio, name), nullptr) << name;
        }
        EXPECT_EQ(dlsym(audio, "MessageInit"), nullptr) << "the accessors stay inside";
        EXPECT_NE(GetModuleHandle("OVAUDIO"), nullptr);

        auto nameGet = Resolve<NameGet>(messenger, "ZMNAMEGET");
        EXPECT_EQ(nameGet("SoundPort"), 93) << "round " << round;
        EXPECT_EQ(nameGet("QueueSize"), 186) << "round " << round;
        Resolve<NoArgs>(messenger, "OVPORTINITIALIZE")();
        auto pmMain = Resolve<Handler>(audio, "PM_MAIN");
        Message start = Typed(SOUND_START);
        EXPECT_EQ(pmMain(&start), 1);
        CaptureStats stats{};
        PlatformCaptureGetStats(&stats);
        EXPECT_TRUE(stats.open);
        Message tick = Typed(SOUND_TICK);
        EXPECT_EQ(Resolve<Send>(messenger, "OVPORTSEND")(93, &tick), 1) << "PM_MAIN is attached";
        Resolve<Callback>(audio, kDmaCallback)(nullptr, WOM_DONE, 0, 0, 0);
        Resolve<Callback>(audio, kCallback)(nullptr, WOM_DONE, 0, 0, 0);

        // Left running: unloading ends the service and closes the device.
        EXPECT_EQ(dlclose(messenger), 0);
        EXPECT_EQ(dlclose(audio), 0);
        EXPECT_EQ(GetModuleHandle("OVAUDIO"), nullptr);
        PlatformCaptureGetStats(&stats);
        EXPECT_FALSE(stats.open);
        MSG msg;
        while (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) {
            EXPECT_EQ(DispatchMessage(&msg), 0) << "no window of the library is left";
        }
    }
    PlatformSelectWaveBackend("none", nullptr);
}

}  // namespace
