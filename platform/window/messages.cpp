// Sent and posted messages: SendMessage, PostMessage, the host's loop calls and dispatch.
#include <algorithm>
#include <chrono>

#include "internal/message_poller.h"
#include "orvane/platform/clock.h"
#include "window/message_queue.h"
#include "window/window_table.h"

namespace {

using ovplatform::Queue;
using ovplatform::Windows;

// GetMessage and PlatformWaitMessage wake this often to let the poller report what the clock
// has brought due, while a service wants it (a tenth of the shortest buffer a device is likely
// to play); otherwise they sleep until a post, or for GetMessage an hour at a time.
constexpr std::chrono::milliseconds kPollSlice{5};
constexpr std::chrono::milliseconds kLongSleep = std::chrono::hours(1);

std::chrono::milliseconds PollSlice() {
    return ovplatform::TimedPollingWanted() ? kPollSlice : kLongSleep;
}

bool Alive(HWND window) {
    return Windows().ProcOf(window) != nullptr;
}

// Drops messages of windows that are gone; true when any message waits.
bool AnyWaiting() {
    MSG ignored;
    return Queue().Take(&ignored, nullptr, 0, 0, false, Alive);
}

}  // namespace

extern "C" {

LRESULT SendMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    const DLGPROC proc = Windows().ProcOf(window);
    return proc != nullptr ? proc(window, message, wParam, lParam) : 0;
}

BOOL PostMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (window != nullptr && !Windows().AcceptsPosts(window)) {
        return FALSE;
    }
    return Queue().Post(MSG{window, message, wParam, lParam, timeGetTime()}) ? TRUE : FALSE;
}

void PostQuitMessage(int exitCode) {
    Queue().Post(MSG{nullptr, WM_QUIT, static_cast<WPARAM>(exitCode), 0, timeGetTime()});
}

BOOL PeekMessage(MSG* msg, HWND filter, UINT first, UINT last, UINT remove) {
    if (msg == nullptr) {
        return FALSE;
    }
    ovplatform::RunMessagePoller();
    return Queue().Take(msg, filter, first, last, (remove & PM_REMOVE) != 0, Alive) ? TRUE : FALSE;
}

BOOL GetMessage(MSG* msg, HWND filter, UINT first, UINT last) {
    if (msg == nullptr) {
        return -1;
    }
    for (;;) {
        const uint64_t seen = Queue().Posts();
        if (PeekMessage(msg, filter, first, last, PM_REMOVE)) {
            return msg->message == WM_QUIT ? 0 : 1;
        }
        Queue().WaitForPost(seen, PollSlice());
    }
}

LRESULT DispatchMessage(const MSG* msg) {
    if (msg == nullptr || msg->hwnd == nullptr) {
        return 0;
    }
    return SendMessage(msg->hwnd, msg->message, msg->wParam, msg->lParam);
}

BOOL PlatformWaitMessage(DWORD timeoutMs) {
    using Steady = std::chrono::steady_clock;
    const Steady::time_point deadline = Steady::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        const uint64_t seen = Queue().Posts();
        ovplatform::RunMessagePoller();
        if (AnyWaiting()) {
            return TRUE;
        }
        // Rounded up: a fraction of a millisecond left is a millisecond's wait, not none (the
        // queue waits in whole milliseconds), so a caller's loop sleeps instead of spinning.
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Steady::now());
        if (left.count() <= 0) {
            return FALSE;
        }
        Queue().WaitForPost(seen, std::min(left, PollSlice()));
    }
}

}  // extern "C"
