// PM_MAIN as a host reaches it: start and shutdown, the proxy window, activation, messages
// the service does not act on, and a machine without a wave device.
#include <gtest/gtest.h>

#include <string>

#include "orvane/platform/clock.h"
#include "orvane/platform/window.h"
#include "orvane/sound.h"
#include "orvane/zmpost.h"
#include "sound_service.h"
#include "tests/sound/service/fake_source.h"
#include "tests/sound/service/service_driver.h"
#include "well_known_names.h"

namespace {

using soundtest::Make;
using soundtest::ServiceDriver;

constexpr PortId kSoundPort = 93;

// 1 when a message sent to "SoundPort" reaches a handler.
uint16_t SoundPortAnswers() {
    // The type is arbitrary, since just the return value counts: the tests expect 1 while PM_MAIN
    // is attached to the port and 0 once nothing is.
    Message message = Make(12345);
    return OVPORTSEND(kSoundPort, &message);
}

class Service : public ServiceDriver {};

TEST_F(Service, StartMakesTheHiddenProxyWindowOpensTheDeviceAndAttaches) {
    Start();
    const HWND window = ovaudio::Service().Window();
    ASSERT_TRUE(IsWindow(window));
    EXPECT_FALSE(IsWindowVisible(window));
    char caption[32];
    GetWindowText(window, caption, sizeof caption);
    EXPECT_STREQ(caption, "Sound Proxy Wnd");
    const DialogResource* dialog = PlatformGetWindowDialog(window);
    // An assertion, as for the item count further down: the lines below read through dialog and
    // index five items, so the test must not go on with a null dialog or fewer items.
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->id, 101);
    EXPECT_EQ(dialog->style, 0x80C800C0u);
    EXPECT_EQ(dialog->x, 0);
    EXPECT_EQ(dialog->y, 0);
    EXPECT_EQ(dialog->cx, 103);
    EXPECT_EQ(dialog->cy, 52);
    EXPECT_EQ(dialog->pointSize, 8);
    EXPECT_STREQ(dialog->faceName, "MS Sans Serif");
    ASSERT_EQ(dialog->itemCount, 5u);
    const struct {
        WORD id;
        const char* className;
        const char* text;
    } items[] = {{1000, "BUTTON", "Play"},
                 {1001, "BUTTON", "Stop"},
                 {1002, "BUTTON", "Resume"},
                 {1003, "BUTTON", "Pause"},
                 {0xFFFF, "STATIC", "ding.wav"}};
    for (size_t i = 0; i < 5; ++i) {
        EXPECT_EQ(dialog->items[i].id, items[i].id) << i;
        EXPECT_STREQ(dialog->items[i].className, items[i].className) << i;
        EXPECT_STREQ(dialog->items[i].text, items[i].text) << i;
    }

    ASSERT_NE(Manager(), nullptr);
    EXPECT_TRUE(Manager()->DeviceOpen());
    EXPECT_EQ(Stats().opens, 1u);
    EXPECT_EQ(SoundPortAnswers(), 1);
    OVPORTINITIALIZE();  // the attachment is locked: it comes back
    EXPECT_EQ(SoundPortAnswers(), 1);
}

TEST_F(Service, ShutdownUndoesTheStartAndALaterStartStartsAgain) {
    Start();
    // Kept past the shutdown for two checks: the handle must stop naming a window, and the next
    // start must give a different one.
    const HWND first = ovaudio::Service().Window();
    Send(SOUND_SHUTDOWN);
    EXPECT_FALSE(IsWindow(first));
    EXPECT_EQ(Manager(), nullptr);
    EXPECT_FALSE(Stats().open);
    EXPECT_EQ(Stats().closes, 1u);
    EXPECT_EQ(SoundPortAnswers(), 0);
    OVPORTINITIALIZE();
    EXPECT_EQ(SoundPortAnswers(), 0) << "the lock entry is gone too";

    Start();
    EXPECT_TRUE(IsWindow(ovaudio::Service().Window()));
    EXPECT_NE(ovaudio::Service().Window(), first);
    EXPECT_TRUE(Manager()->DeviceOpen());
    EXPECT_EQ(SoundPortAnswers(), 1);
    // After two starts and two shutdowns, rebuilding the port table must bring nothing back. Had a
    // start added two lock entries, or a shutdown kept one, the table would attach the handler
    // again and the probe would give 1.
    Send(SOUND_SHUTDOWN);
    OVPORTINITIALIZE();
    EXPECT_EQ(SoundPortAnswers(), 0) << "one lock entry per start";
}

TEST_F(Service, ASecondStartWhileStartedIsIgnoredWithItsSettings) {
    Start();
    const HWND window = ovaudio::Service().Window();
    SOUNDMANAGER* manager = Manager();
    // Asks for 2 buffers of size 512. The 4 and 2048 expected below are what the first start,
    // given no settings, left in place, so a change to either shows that the second start's
    // settings were taken.
    Start({{"Buffers", "2"}, {"BufferSize", "512"}});
    EXPECT_EQ(ovaudio::Service().Window(), window);
    EXPECT_EQ(Manager(), manager);
    EXPECT_EQ(Stats().opens, 1u);
    EXPECT_EQ(ovaudio::Service().Settings().buffers, 4);
    EXPECT_EQ(ovaudio::Service().Settings().bufferSize, 2048);
    Send(SOUND_SHUTDOWN);
    OVPORTINITIALIZE();
    EXPECT_EQ(SoundPortAnswers(), 0) << "the ignored start locked nothing";
}

TEST_F(Service, WithoutAManagerEveryMessageButStartIsIgnored) {
    const uint16_t types[] = {SOUND_SHUTDOWN,  SOUND_STOP,    SOUND_PLAY, SOUND_TICK,
                              SOUND_SETACTIVE, SOUND_STOPALL, SOUND_DONE, 1};
    for (int round = 0; round < 2; ++round) {  // before the start, then after shutdown
        for (uint16_t type : types) {
            // Each message carries both fields whatever its type, so a type that reads ACTIVE or
            // ALIAS is not ignored merely because the field is absent. PM_MAIN still answers 1 to
            // a message it ignores.
            Message message = Make(type);
            soundtest::SetLong(message, "ACTIVE", 1);
            soundtest::SetShort(message, "ALIAS", ZMNAMEGET("x"));
            EXPECT_EQ(PM_MAIN(&message), 1) << type;
        }
        EXPECT_EQ(Manager(), nullptr);
        // Round 0 expects no opening. The start at the end of that round opens the device once, so
        // round 1 expects exactly 1; the ignored messages, ACTIVE 1 among them, must add none.
        EXPECT_EQ(Stats().opens, static_cast<UINT>(round));
        Start();
        Send(SOUND_SHUTDOWN);
    }
}

TEST_F(Service, AStartWhoseManagerCannotBeBuiltLeavesTheServiceStopped) {
    // Without its module the proxy window cannot be made, so no manager is built.
    ASSERT_TRUE(PlatformUnregisterModule(ovaudio::Service().Instance()));
    Start();
    EXPECT_EQ(Manager(), nullptr);
    EXPECT_EQ(ovaudio::Service().Window(), nullptr);
    // The first probe shows that nothing is attached now, the second that no lock entry waits to
    // attach PM_MAIN when the table is rebuilt.
    EXPECT_EQ(SoundPortAnswers(), 0);
    OVPORTINITIALIZE();
    EXPECT_EQ(SoundPortAnswers(), 0);
}

// A window the host makes itself from dialog 101 runs the same procedure, but the manager is
// the service's window's alone: the other window neither builds a second one nor destroys or
// releases the service's.
TEST_F(Service, AnotherWindowOfTheProxyDialogLeavesTheManagerAlone) {
    Start();
    SOUNDMANAGER* manager = Manager();
    const HWND other =
        CreateDialog(ovaudio::Service().Instance(), MAKEINTRESOURCE(101), nullptr, SNDDLGPROC);
    ASSERT_TRUE(IsWindow(other));
    EXPECT_EQ(Manager(), manager);
    EXPECT_EQ(Stats().opens, 1u);
    // wParam 0 means the application is being deactivated, which releases the device when the
    // service's own window is told. Sent to the other window, it must leave the device open.
    SendMessage(other, WM_ACTIVATEAPP, 0, 0);
    EXPECT_TRUE(Manager()->DeviceOpen());
    DestroyWindow(other);
    EXPECT_EQ(Manager(), manager);
    EXPECT_TRUE(Manager()->DeviceOpen());
    Send(SOUND_SHUTDOWN);
    EXPECT_EQ(Manager(), nullptr);
    // One close in total, the shutdown's: neither the deactivation nor the destruction of the
    // other window may have closed and reopened the device unnoticed.
    EXPECT_EQ(Stats().closes, 1u);
}

// Fills the lock table on ports 501 to 532. Port 93 is not among them, so SoundPortAnswers cannot
// get its 1 from here.
uint16_t Other(Message*) {
    return 1;
}

// A start whose attachment is refused is undone whole, so that the service is not left deaf
// with a manager nobody reaches; the next start, with the cause gone, starts it.
TEST_F(Service, AStartWhoseAttachIsRefusedIsUndoneAndALaterStartStarts) {
    struct Case {
        const char* what;
        void (*refuse)();  // makes the attachment fail
        void (*allow)();   // takes the cause away
    };
    const Case cases[] = {
        {"the lock table is full",
         [] {
             for (PortId port = 1; port <= 32; ++port) {
                 // An ASSERT that fails in here returns from the lambda alone, so the test body
                 // carries on to Start regardless.
                 ASSERT_EQ(OVPORTATTACHLOCK(static_cast<PortId>(500 + port), Other), 1);
             }
         },
         [] { ASSERT_EQ(OVPORTDETACHLOCK(501, Other), 1); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.refuse();
        // Read after refuse and before Start, so the check is on this start's own opening: the
        // manager opens the device before the attachment is refused, and undoing the start has to
        // close it.
        const UINT opens = Stats().opens;
        Start();
        EXPECT_EQ(Manager(), nullptr);
        EXPECT_EQ(ovaudio::Service().Window(), nullptr);
        EXPECT_EQ(Stats().opens, opens + 1) << "the device opened with the manager";
        EXPECT_FALSE(Stats().open) << "and closed with it";
        c.allow();
        EXPECT_EQ(SoundPortAnswers(), 0) << "nothing stays attached or locked";
        OVPORTINITIALIZE();
        EXPECT_EQ(SoundPortAnswers(), 0);
        Start();
        EXPECT_NE(Manager(), nullptr);
        EXPECT_EQ(SoundPortAnswers(), 1);
        Send(SOUND_SHUTDOWN);
        EXPECT_EQ(Manager(), nullptr) << "the shutdown reaches it";
        // The allow step has already freed 501, so the 31 entries from 502 to 532 remain. Left
        // locked, they would still take up the table for whatever runs next.
        for (PortId port = 502; port <= 532; ++port) {
            OVPORTDETACHLOCK(port, Other);
        }
    }
}

// Before the host has made a port table there is nothing to attach to: the start stands, and
// its lock entry attaches PM_MAIN when the table is made.
TEST_F(Service, AStartBeforeThePortsAttachesWithTheirFirstInitialisation) {
    OVPORTCLOSE();
    Start();
    ASSERT_NE(Manager(), nullptr);
    EXPECT_EQ(SoundPortAnswers(), 0) << "no table, so nothing answers yet";
    ASSERT_EQ(OVPORTINITIALIZE(), 1);
    EXPECT_EQ(SoundPortAnswers(), 1);
    Send(SOUND_SHUTDOWN);
    EXPECT_EQ(Manager(), nullptr);
    OVPORTINITIALIZE();
    EXPECT_EQ(SoundPortAnswers(), 0) << "the shutdown took the lock entry away";
}

TEST_F(Service, MessagesItDoesNotActOnChangeNothing) {
    Start();
    Manager()->Channels().Place(0, new soundtest::FakeSource(2048, 1), 0, 0);
    // 0 and 65535 are the ends of the 16-bit range. The uint16_t{} spelling gives the braced list
    // one element type, without which the range-for could not deduce it.
    for (uint16_t type : {uint16_t{SOUND_DONE}, uint16_t{0}, uint16_t{31302}, uint16_t{65535}}) {
        Send(type);
    }
    // The placed source is there to be disturbed: a stop would empty its channel, and a tick that
    // mixed it would take buffers from the four free ones.
    EXPECT_EQ(Manager()->Channels().Occupied(), 1);
    EXPECT_EQ(FreeCount(), 4u);
    EXPECT_EQ(Stats().opens, 1u);
    EXPECT_EQ(SendMessage(ovaudio::Service().Window(), WM_USER, 0, 0), 0);
}

// Opening and releasing, by SOUND_SETACTIVE and by the application's activation.
TEST_F(Service, ActivationOpensAndReleasesTheDeviceOnlyWhenItChangesState) {
    Start();
    const NameId active = ovaudio::Ids().active;
    struct Step {
        const char* what;
        int32_t active;  // INT32_MIN: no ACTIVE field; INT32_MAX: WM_ACTIVATEAPP 1; 0x7FFFFFFE: 0
        bool open;
        UINT opens;
        UINT closes;
    };
    constexpr int32_t kNoField = INT32_MIN, kAppActive = INT32_MAX, kAppInactive = 0x7FFFFFFE;
    // The counts are cumulative from Start's one opening, and each step begins in the state the
    // one before left, so inserting or reordering steps shifts the later numbers. ACTIVE is judged
    // by its low 16 bits: 65536 gives 0 and releases, -1 gives 0xFFFF and opens.
    const Step steps[] = {
        {"no ACTIVE field", kNoField, true, 1, 0},
        {"ACTIVE 1 while open", 1, true, 1, 0},
        {"ACTIVE 0", 0, false, 1, 1},
        {"ACTIVE 0 while released", 0, false, 1, 1},
        {"ACTIVE 2", 2, true, 2, 1},
        {"ACTIVE 65536: low 16 bits 0", 65536, false, 2, 2},
        {"no ACTIVE field while released", kNoField, false, 2, 2},
        {"ACTIVE -1", -1, true, 3, 2},
        {"application inactive", kAppInactive, false, 3, 3},
        {"application inactive again", kAppInactive, false, 3, 3},
        {"application active", kAppActive, true, 4, 3},
        {"application active again", kAppActive, true, 4, 3},
    };
    for (const Step& step : steps) {
        if (step.active == kAppActive || step.active == kAppInactive) {
            PlatformActivateApp(step.active == kAppActive ? TRUE : FALSE);
        } else {
            Message message = Make(SOUND_SETACTIVE);
            if (step.active != kNoField) {
                MessageSetLong(&message, active, step.active);
            }
            PM_MAIN(&message);
        }
        Pump();
        EXPECT_EQ(Manager()->DeviceOpen(), step.open) << step.what;
        EXPECT_EQ(Stats().opens, step.opens) << step.what;
        EXPECT_EQ(Stats().closes, step.closes) << step.what;
    }
}

TEST_F(Service, WithoutADeviceSoundsTakeChannelsAndTicksWriteNothing) {
    // Has to come before Start, because the device is opened as the service starts.
    ASSERT_EQ(PlatformSelectWaveBackend("none", nullptr), MMSYSERR_NOERROR);
    Start();
    ASSERT_NE(Manager(), nullptr);
    EXPECT_FALSE(Manager()->DeviceOpen());
    // 5000 samples would need three buffers at the default size of 2048, so a tick that wrote
    // would show in the free count, which must stay at 4.
    PlayMemory(soundtest::WaveImage(soundtest::Samples(5000, 1)));
    EXPECT_EQ(Manager()->Channels().Occupied(), 1);
    for (int i = 0; i < 10; ++i) {
        Tick();
        PlatformAdvanceClock(100);
    }
    EXPECT_EQ(FreeCount(), 4u);
    Send(SOUND_SETACTIVE);
    PlatformActivateApp(TRUE);
    EXPECT_FALSE(Manager()->DeviceOpen());
}

}  // namespace
