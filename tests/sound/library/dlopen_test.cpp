// libovaudio.so loaded by path as a host loads it: every export resolves by name, the names
// are registered at load, the service runs through "SoundPort", and unloading a library whose
// service still runs leaves nothing behind, so that a second load starts fresh.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "export_names.h"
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
    // The export list names the two static members as C++ does; they resolve by their symbols.
    const orvane_testing::ExportedSymbols symbols(OVAUDIO_PATH);
    const std::string callback = symbols.Find("SOUNDMANAGER::CALLBACK");
    const std::string dmaCallback = symbols.Find("SOUNDMANAGER::DMACALLBACK");
    ASSERT_FALSE(callback.empty());
    ASSERT_FALSE(dmaCallback.empty());
    PlatformUseVirtualClock(1000);
    ASSERT_EQ(PlatformSelectWaveBackend("capture", nullptr), MMSYSERR_NOERROR);
    for (int round = 0; round < 2; ++round) {
        void* audio = dlopen(OVAUDIO_PATH, RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(audio, nullptr) << dlerror();
        void* messenger = dlopen(ZMPOST_PATH, RTLD_NOW | RTLD_NOLOAD);
        ASSERT_NE(messenger, nullptr) << "loaded with the sound library";
        const std::vector<std::string> names = orvane_testing::ExportNames(OVAUDIO_EXPORTS);
        ASSERT_FALSE(names.empty());
        for (const std::string& name : names) {
            EXPECT_NE(dlsym(audio, symbols.Find(name).c_str()), nullptr) << name;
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
        Resolve<Callback>(audio, dmaCallback.c_str())(nullptr, WOM_DONE, 0, 0, 0);
        Resolve<Callback>(audio, callback.c_str())(nullptr, WOM_DONE, 0, 0, 0);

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
