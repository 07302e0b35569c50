// Modules, dialog windows and the message queue.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "orvane/platform/clock.h"
#include "orvane/platform/window.h"

namespace {

// One call of a dialog procedure, kept for the test to check afterwards. The existence flag is
// sampled inside the call because the window may be gone by the time the test looks.
struct Call {
    HWND window;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
    BOOL windowExisted;  // IsWindow(window) during the call
};

// Shared by the dialog procedures, which append, and the tests, which read. SetUp empties it; a
// test that creates windows first often clears it again so that its indexes count from the action
// under test.
std::vector<Call> gCalls;

BOOL Record(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    gCalls.push_back({window, message, wParam, lParam, IsWindow(window)});
    return TRUE;
}

// Records before destroying, so the WM_INITDIALOG entry comes ahead of the WM_DESTROY one.
// DestroyWindow calls back into this procedure, and that nested call only records, because its
// message is not WM_INITDIALOG.
BOOL DestroyOnInit(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    Record(window, message, wParam, lParam);
    if (message == WM_INITDIALOG) {
        DestroyWindow(window);
    }
    return TRUE;
}

// Compares handle values only, so it also works for a window that has since been destroyed.
// Messages stay in the order in which they were recorded.
std::vector<UINT> MessagesTo(HWND window) {
    std::vector<UINT> messages;
    for (const Call& call : gCalls) {
        if (call.window == window) {
            messages.push_back(call.message);
        }
    }
    return messages;
}

// Empties the queue without dispatching, so no dialog procedure is called from here. The null
// window and the range 0 to 0 mean no filter.
std::vector<MSG> Drain() {
    std::vector<MSG> all;
    MSG msg;
    while (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) {
        all.push_back(msg);
    }
    return all;
}

constexpr WORD kProxyDialog = 101;
constexpr WORD kVisibleDialog = 102;

// The first record in kDialogs gives this array's length as a literal 3; change both together.
const DialogItem kProxyItems[] = {
    {1000, "BUTTON", "Play", WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON, 7, 7, 40, 14},
    {1001, "BUTTON", "Stop", WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON, 56, 7, 40, 14},
    {0xFFFF, "STATIC", "ding.wav", WS_CHILD | WS_VISIBLE | SS_LEFT, 7, 30, 60, 8},
};

// The first dialog lacks WS_VISIBLE and has items and a font; the second has WS_VISIBLE and
// neither of them. The visibility test depends on that difference, and SetUp passes the number of
// records as a literal 2.
const DialogResource kDialogs[] = {
    {kProxyDialog, WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SETFONT, 0, 0, 103, 52,
     "Sound Proxy Wnd", 8, "MS Sans Serif", kProxyItems, 3},
    {kVisibleDialog, WS_POPUP | WS_VISIBLE, 10, 10, 50, 20, "Shown", 0, nullptr, nullptr, 0},
};

class WindowTest : public ::testing::Test {
  protected:
    // TESTMOD must be free at this point: registering a name already in use returns null, and the
    // assertion would then end the test before its body runs.
    void SetUp() override {
        gCalls.clear();
        instance_ = PlatformRegisterModule("TESTMOD", kDialogs, 2);
        ASSERT_NE(instance_, nullptr);
    }

    // Returns null when creation is refused, and leaves the check to the caller. With the default
    // procedure each successful call adds a WM_INITDIALOG entry to gCalls.
    HWND Create(WORD dialog = kProxyDialog, HWND owner = nullptr, DLGPROC proc = Record) {
        return CreateDialog(instance_, MAKEINTRESOURCE(dialog), owner, proc);
    }

    HINSTANCE instance_ = nullptr;
};

TEST_F(WindowTest, ModuleIsFoundByNameInAnyCase) {
    EXPECT_EQ(GetModuleHandle("testmod"), instance_);
    EXPECT_EQ(GetModuleHandle("TestMod"), instance_);
    EXPECT_EQ(GetModuleHandle("OTHER"), nullptr);
    EXPECT_EQ(GetModuleHandle(nullptr), nullptr);
}

TEST_F(WindowTest, BadRegistrationsAreRefusedWholly) {
    // Two kinds of bad record: the same dialog number twice, and an item count of 2 with no item
    // array.
    const DialogResource twice[] = {kDialogs[0], kDialogs[0]};
    const DialogResource noItems[] = {{7, 0, 0, 0, 1, 1, "x", 0, nullptr, nullptr, 2}};
    struct Case {
        const char* name;
        const DialogResource* dialogs;
        UINT count;
    } cases[] = {
        {nullptr, kDialogs, 2}, {"", kDialogs, 2}, {"TESTMOD", kDialogs, 2},
        {"M1", nullptr, 1},     {"M2", twice, 2},  {"M3", noItems, 1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(PlatformRegisterModule(c.name, c.dialogs, c.count), nullptr)
            << (c.name != nullptr ? c.name : "(null)");
    }
    // The refused duplicate must leave nothing behind, so the name M2 is still unknown and can be
    // registered next. A null dialog array is accepted there because the count is 0; with a count
    // of 1 it was refused above.
    EXPECT_EQ(GetModuleHandle("M2"), nullptr);
    EXPECT_NE(PlatformRegisterModule("M2", nullptr, 0), nullptr);
}

TEST_F(WindowTest, TheRegistryKeepsItsOwnCopyOfTheRecords) {
    std::string caption = "Temporary";
    std::string text = "Button text";
    DialogItem item = {5, "BUTTON", text.c_str(), WS_CHILD, 1, 2, 3, 4};
    DialogResource dialog = {9, WS_POPUP, 1, 2, 30, 40, caption.c_str(), 10, "Face", &item, 1};
    HINSTANCE copy = PlatformRegisterModule("COPY", &dialog, 1);
    // Changes the sources after registration. A registry that had kept the caller's pointers, or
    // only a shallow copy of the item array, would now show the new text or id 77.
    caption.assign("overwritten");
    text.assign("overwritten too");
    item.id = 77;

    const DialogResource* found = PlatformFindDialog(copy, MAKEINTRESOURCE(9));
    ASSERT_NE(found, nullptr);
    EXPECT_STREQ(found->caption, "Temporary");
    EXPECT_STREQ(found->faceName, "Face");
    EXPECT_EQ(found->pointSize, 10);
    EXPECT_EQ(found->cx, 30);
    EXPECT_EQ(found->cy, 40);
    ASSERT_EQ(found->itemCount, 1u);
    EXPECT_EQ(found->items[0].id, 5);
    EXPECT_STREQ(found->items[0].text, "Button text");
    EXPECT_STREQ(found->items[0].className, "BUTTON");
}

TEST_F(WindowTest, DialogsAreFoundByNumberOnly) {
    const DialogResource* proxy = PlatformFindDialog(instance_, MAKEINTRESOURCE(kProxyDialog));
    ASSERT_NE(proxy, nullptr);
    // WS_POPUP 0x80000000, WS_CAPTION 0x00C00000, WS_SYSMENU 0x00080000, DS_MODALFRAME 0x80 and
    // DS_SETFONT 0x40 combine to this value.
    EXPECT_EQ(proxy->style, 0x80C800C0u);
    EXPECT_STREQ(proxy->caption, "Sound Proxy Wnd");
    EXPECT_EQ(PlatformFindDialog(instance_, MAKEINTRESOURCE(103)), nullptr);
    EXPECT_EQ(PlatformFindDialog(instance_, "SOUNDDLG"), nullptr);
    EXPECT_EQ(PlatformFindDialog(nullptr, MAKEINTRESOURCE(kProxyDialog)), nullptr);
}

TEST_F(WindowTest, CreateDialogSendsInitDialogDuringTheCall) {
    HWND window =
        CreateDialogParam(instance_, MAKEINTRESOURCE(kProxyDialog), nullptr, Record, 1234);
    ASSERT_NE(window, nullptr);
    // No message loop has run yet, so the single entry shows that WM_INITDIALOG is sent directly
    // and not posted.
    ASSERT_EQ(gCalls.size(), 1u);
    EXPECT_EQ(gCalls[0].window, window);
    EXPECT_EQ(gCalls[0].message, WM_INITDIALOG);
    EXPECT_EQ(gCalls[0].lParam, 1234);
    EXPECT_TRUE(gCalls[0].windowExisted);
    EXPECT_TRUE(IsWindow(window));
    // Compares pointers, not contents: the window must refer to the very record that the registry
    // hands out.
    EXPECT_EQ(PlatformGetWindowDialog(window),
              PlatformFindDialog(instance_, MAKEINTRESOURCE(kProxyDialog)));
}

TEST_F(WindowTest, WindowIsHiddenUnlessItsStyleSaysVisible) {
    EXPECT_FALSE(IsWindowVisible(Create(kProxyDialog)));
    EXPECT_TRUE(IsWindowVisible(Create(kVisibleDialog)));
}

TEST_F(WindowTest, WindowTextIsTheCaptionCutToTheBuffer) {
    HWND window = Create();
    char text[64];
    // The result counts characters without the terminator: 15 for the whole caption.
    EXPECT_EQ(GetWindowText(window, text, sizeof text), 15);
    EXPECT_STREQ(text, "Sound Proxy Wnd");
    // Six bytes hold five characters and the terminator, so the caption is cut to "Sound" and 5 is
    // returned.
    char small[6];
    EXPECT_EQ(GetWindowText(window, small, sizeof small), 5);
    EXPECT_STREQ(small, "Sound");
    EXPECT_EQ(GetWindowText(nullptr, text, sizeof text), 0);
    // The buffer still held the full caption, so an empty string proves that the failing call
    // wrote a terminator.
    EXPECT_STREQ(text, "");
}

TEST_F(WindowTest, CreateDialogRefusesWhatItCannotFind) {
    HWND gone = Create();
    DestroyWindow(gone);
    // Drops the entries made by creating and destroying the owner, so the final check sees only
    // calls caused by the refused creations.
    gCalls.clear();
    EXPECT_EQ(CreateDialog(nullptr, MAKEINTRESOURCE(kProxyDialog), nullptr, Record), nullptr);
    EXPECT_EQ(CreateDialog(instance_, MAKEINTRESOURCE(999), nullptr, Record), nullptr);
    EXPECT_EQ(CreateDialog(instance_, MAKEINTRESOURCE(kProxyDialog), nullptr, nullptr), nullptr);
    // A destroyed owner is an error; it is not treated like a null owner, which is allowed.
    EXPECT_EQ(CreateDialog(instance_, MAKEINTRESOURCE(kProxyDialog), gone, Record), nullptr);
    EXPECT_TRUE(gCalls.empty());
}

TEST_F(WindowTest, DestroyWindowSendsDestroyWhileTheWindowStillExists) {
    HWND window = Create();
    EXPECT_TRUE(DestroyWindow(window));
    ASSERT_EQ(MessagesTo(window), (std::vector<UINT>{WM_INITDIALOG, WM_DESTROY}));
    EXPECT_TRUE(gCalls.back().windowExisted);
    EXPECT_FALSE(IsWindow(window));
    EXPECT_FALSE(DestroyWindow(window));
    EXPECT_EQ(SendMessage(window, WM_USER, 0, 0), 0);
    // Still the two entries from before: neither the second DestroyWindow nor the SendMessage
    // reached the procedure.
    EXPECT_EQ(gCalls.size(), 2u);
}

// Every handle is remembered after its window is destroyed, so a later window that got an old
// value would be counted. Reuse would let a stale handle reach an unrelated window.
TEST_F(WindowTest, WindowHandlesAreNotReused) {
    std::vector<HWND> seen;
    for (int i = 0; i < 50; ++i) {
        HWND window = Create();
        EXPECT_EQ(std::count(seen.begin(), seen.end(), window), 0);
        seen.push_back(window);
        DestroyWindow(window);
    }
}

TEST_F(WindowTest, WindowDestroyedDuringInitDialogIsNotReturned) {
    // The window is gone before CreateDialog returns, so the caller must get null and not a dead
    // handle. The procedure still sees both messages.
    EXPECT_EQ(CreateDialog(instance_, MAKEINTRESOURCE(kProxyDialog), nullptr, DestroyOnInit),
              nullptr);
    ASSERT_EQ(gCalls.size(), 2u);
    EXPECT_EQ(gCalls[1].message, WM_DESTROY);
}

// Destroying the owner also destroys the window it owns, and the owned one gets its WM_DESTROY
// first.
TEST_F(WindowTest, OwnedWindowsGoFirst) {
    HWND owner = Create();
    HWND owned = Create(kProxyDialog, owner);
    gCalls.clear();
    DestroyWindow(owner);
    ASSERT_EQ(gCalls.size(), 2u);
    EXPECT_EQ(gCalls[0].window, owned);
    EXPECT_EQ(gCalls[1].window, owner);
    EXPECT_FALSE(IsWindow(owned));
}

TEST_F(WindowTest, UnregisteringAModuleDestroysItsWindows) {
    HWND window = Create();
    EXPECT_TRUE(PlatformUnregisterModule(instance_));
    EXPECT_EQ(MessagesTo(window).back(), WM_DESTROY);
    EXPECT_FALSE(IsWindow(window));
    EXPECT_EQ(GetModuleHandle("TESTMOD"), nullptr);
    // Create still passes the old instance handle, which no longer finds any dialog.
    EXPECT_EQ(Create(), nullptr);
    EXPECT_FALSE(PlatformUnregisterModule(instance_));
    HINSTANCE again = PlatformRegisterModule("TESTMOD", kDialogs, 2);
    EXPECT_NE(again, nullptr);
    // A new registration under the same name gets a different handle, so the old one does not come
    // back to life.
    EXPECT_NE(again, instance_);
}

TEST_F(WindowTest, PostedMessagesComeOutInOrderAndDispatchToTheirWindow) {
    // With the virtual clock, message times are exact: the first post is stamped 500 and, after
    // the advance by 7, the others 507. The stamp is taken at the post, not at retrieval.
    PlatformUseVirtualClock(500);
    HWND a = Create();
    HWND b = Create();
    gCalls.clear();
    ASSERT_TRUE(PostMessage(a, WM_USER + 1, 11, 111));
    PlatformAdvanceClock(7);
    ASSERT_TRUE(PostMessage(b, WM_USER + 2, 22, 222));
    ASSERT_TRUE(PostMessage(a, WM_USER + 3, 33, 333));

    MSG msg;
    // PM_NOREMOVE leaves the message queued, which is why Drain still finds all three.
    ASSERT_TRUE(PeekMessage(&msg, nullptr, 0, 0, PM_NOREMOVE));
    EXPECT_EQ(msg.message, WM_USER + 1);
    std::vector<MSG> all = Drain();
    ASSERT_EQ(all.size(), 3u);
    EXPECT_EQ(all[0].time, 500u);
    EXPECT_EQ(all[1].time, 507u);
    for (const MSG& m : all) {
        DispatchMessage(&m);
    }
    ASSERT_EQ(gCalls.size(), 3u);
    EXPECT_EQ(gCalls[0].window, a);
    EXPECT_EQ(gCalls[0].lParam, 111);
    EXPECT_EQ(gCalls[1].window, b);
    EXPECT_EQ(gCalls[1].wParam, 22u);
    EXPECT_EQ(gCalls[2].message, WM_USER + 3);
    EXPECT_FALSE(PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE));
}

TEST_F(WindowTest, PeekMessageFiltersByWindowAndRange) {
    HWND a = Create();
    HWND b = Create();
    PostMessage(a, WM_USER + 1, 0, 0);
    PostMessage(b, WM_USER + 2, 0, 0);
    PostMessage(a, WM_USER + 3, 0, 0);
    MSG msg;
    // The window filter skips the older message for a. The range filter then skips WM_USER + 1 and
    // takes WM_USER + 3, so one message is left for Drain at the end.
    ASSERT_TRUE(PeekMessage(&msg, b, 0, 0, PM_REMOVE));
    EXPECT_EQ(msg.message, WM_USER + 2);
    ASSERT_TRUE(PeekMessage(&msg, nullptr, WM_USER + 3, WM_USER + 9, PM_REMOVE));
    EXPECT_EQ(msg.message, WM_USER + 3);
    EXPECT_FALSE(PeekMessage(&msg, b, 0, 0, PM_REMOVE));
    EXPECT_FALSE(PeekMessage(nullptr, nullptr, 0, 0, PM_REMOVE));
    ASSERT_EQ(Drain().size(), 1u);
}

TEST_F(WindowTest, MessagesForADestroyedWindowAreDiscarded) {
    HWND a = Create();
    HWND b = Create();
    PostMessage(a, WM_USER + 1, 0, 0);
    PostMessage(b, WM_USER + 2, 0, 0);
    PostMessage(a, WM_USER + 3, 0, 0);
    // Removes both of a's queued messages, on either side of b's, which must survive.
    DestroyWindow(a);
    EXPECT_FALSE(PostMessage(a, WM_USER + 4, 0, 0));
    EXPECT_FALSE(PostMessage(reinterpret_cast<HWND>(UINTPTR_MAX), WM_USER, 0, 0));
    const std::vector<MSG> all = Drain();
    ASSERT_EQ(all.size(), 1u);
    EXPECT_EQ(all[0].hwnd, b);
}

TEST_F(WindowTest, DispatchToAGoneWindowCallsNothing) {
    HWND a = Create();
    // Holds the handle by value, as a message does when it was taken from the queue before its
    // window went away.
    const MSG stale = {a, WM_USER, 0, 0, 0};
    DestroyWindow(a);
    gCalls.clear();
    EXPECT_EQ(DispatchMessage(&stale), 0);
    EXPECT_EQ(DispatchMessage(nullptr), 0);
    EXPECT_TRUE(gCalls.empty());
}

TEST_F(WindowTest, QuitEndsGetMessage) {
    HWND a = Create();
    PostMessage(a, WM_USER, 0, 0);
    PostQuitMessage(3);
    MSG msg;
    // The message posted before the quit comes out first with result 1. Only then does GetMessage
    // return 0, with the exit code in wParam and no window.
    EXPECT_EQ(GetMessage(&msg, nullptr, 0, 0), 1);
    EXPECT_EQ(msg.message, WM_USER);
    EXPECT_EQ(GetMessage(&msg, nullptr, 0, 0), 0);
    EXPECT_EQ(msg.wParam, 3u);
    EXPECT_EQ(msg.hwnd, nullptr);
    EXPECT_EQ(GetMessage(nullptr, nullptr, 0, 0), -1);
}

TEST_F(WindowTest, GetMessageWaitsForAPostFromAnotherThread) {
    HWND a = Create();
    std::thread poster([a] {
        // The delay gives the main thread time to find the queue empty and block inside
        // GetMessage, so the post has to wake it.
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        PostMessage(a, WM_USER + 5, 0, 0);
    });
    MSG msg;
    EXPECT_EQ(GetMessage(&msg, nullptr, 0, 0), 1);
    EXPECT_EQ(msg.message, WM_USER + 5);
    poster.join();
}

TEST_F(WindowTest, WaitMessageReportsWhetherAMessageWaits) {
    HWND a = Create();
    // A timeout of 0 only asks; the next call really waits, and both report FALSE on an empty
    // queue.
    EXPECT_FALSE(PlatformWaitMessage(0));
    EXPECT_FALSE(PlatformWaitMessage(10));
    PostMessage(a, WM_USER, 0, 0);
    EXPECT_TRUE(PlatformWaitMessage(0));
    DestroyWindow(a);
    EXPECT_FALSE(PlatformWaitMessage(0)) << "the destroyed window's message does not count";
}

TEST_F(WindowTest, WaitMessageWithNothingPostedWaitsTheWholeTime) {
    // Waits of a millisecond or a few, and the last part of a longer wait, must sleep their
    // whole time: a wait that gives up with a fraction of a millisecond left makes a caller's
    // loop spin.
    for (const DWORD ms : {1u, 2u, 3u, 6u, 11u}) {
        // Taken before the call, so the measured span can only be longer than the wait itself,
        // never shorter.
        const auto start = std::chrono::steady_clock::now();
        EXPECT_FALSE(PlatformWaitMessage(ms));
        EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(ms))
            << "PlatformWaitMessage(" << ms << ") returned early";
    }
}

TEST_F(WindowTest, PostsFromManyThreadsAllArriveInEachThreadsOrder) {
    constexpr int kThreads = 4;
    constexpr int kPosts = 2000;
    HWND a = Create();
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([a, t] {
            for (int i = 0; i < kPosts; ++i) {
                // A full queue refuses the post, so the thread retries until the main loop has
                // made room. Moving on instead would leave a gap in the numbers, and the main loop
                // would never reach its total.
                while (!PostMessage(a, WM_USER, static_cast<WPARAM>(t), i)) {
                }
            }
        });
    }
    // The next number expected from each thread. wParam carries the thread and lParam its counter,
    // so order is checked within each thread while the threads may interleave freely.
    std::vector<LPARAM> next(kThreads, 0);
    int received = 0;
    while (received < kThreads * kPosts) {
        MSG msg;
        if (!PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) {
            // Waits briefly for more posts instead of spinning; the result is ignored because the
            // loop peeks again anyway.
            PlatformWaitMessage(10);
            continue;
        }
        ASSERT_EQ(msg.lParam, next[msg.wParam]++);
        ++received;
    }
    for (auto& thread : threads) {
        thread.join();
    }
}

TEST_F(WindowTest, AFullQueueRefusesPostsAndKeepsWhatItHas) {
    HWND a = Create();
    int accepted = 0;
    // Each message carries its own index, so the last one drained must hold accepted - 1. The
    // bound of 1 << 20 posts stops the loop if the queue never fills.
    while (PostMessage(a, WM_USER, 0, accepted)) {
        ++accepted;
        ASSERT_LT(accepted, 1 << 20) << "the queue has no limit";
    }
    const std::vector<MSG> all = Drain();
    ASSERT_EQ(static_cast<int>(all.size()), accepted);
    EXPECT_EQ(all.back().lParam, accepted - 1);
    // Draining made room, so posting works again after a refusal.
    EXPECT_TRUE(PostMessage(a, WM_USER, 0, 0));
}

TEST_F(WindowTest, ActivationIsSentToEveryWindowInCreationOrder) {
    HWND a = Create();
    HWND gone = Create();
    HWND b = Create();
    DestroyWindow(gone);
    gCalls.clear();
    PlatformActivateApp(FALSE);
    PlatformActivateApp(TRUE);
    ASSERT_EQ(gCalls.size(), 4u);
    // Each activation call goes through both remaining windows before the next begins: FALSE to a
    // and b, then TRUE to a and b. The window destroyed between them gets nothing.
    const HWND order[] = {a, b, a, b};
    const WPARAM flags[] = {0, 0, 1, 1};
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(gCalls[i].window, order[i]);
        EXPECT_EQ(gCalls[i].message, WM_ACTIVATEAPP);
        EXPECT_EQ(gCalls[i].wParam, flags[i]);
    }
}

}  // namespace
