// Dialog windows: creation from a module's resource, destruction, and the activation broadcast.
#include <cstring>
#include <new>

#include "internal/lasting.h"
#include "window/message_queue.h"
#include "window/window_table.h"

namespace ovplatform {

// Holds dialog windows in one locked table and drives their creation, destruction and activation
// messages. Creation enters a record that shares ownership of the module, then sends
// WM_INITDIALOG; destruction marks the window, destroys those it owns, sends WM_DESTROY, and only
// then removes the record. Table methods lock for themselves and return copies or handles, so
// messages go out with the lock free and procedures may create or destroy windows. Walks therefore
// resume from a handle, not an iterator.
HWND WindowTable::Add(WindowRecord record) noexcept {
    std::lock_guard<std::mutex> lock(mutex_);
    try {
        windows_.emplace(next_, std::move(record));
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
    return reinterpret_cast<HWND>(next_++);
}

bool WindowTable::Find(HWND window, WindowRecord* out) const {
    std::lock_guard<std::mutex> lock(mutex_);
    const auto found = windows_.find(reinterpret_cast<uintptr_t>(window));
    if (found == windows_.end()) {
        return false;
    }
    *out = found->second;
    return true;
}

// CreateDialogParam refuses a null procedure, so null here can only mean an absent window;
// IsWindow relies on that.
DLGPROC WindowTable::ProcOf(HWND window) const {
    std::lock_guard<std::mutex> lock(mutex_);
    const auto found = windows_.find(reinterpret_cast<uintptr_t>(window));
    return found == windows_.end() ? nullptr : found->second.proc;
}

bool WindowTable::AcceptsPosts(HWND window) const {
    std::lock_guard<std::mutex> lock(mutex_);
    const auto found = windows_.find(reinterpret_cast<uintptr_t>(window));
    return found != windows_.end() && !found->second.destroying;
}

// Test and mark happen under one lock, so a single caller gets true for a window. A procedure that
// calls DestroyWindow again from WM_DESTROY gets false instead of recursing.
bool WindowTable::BeginDestroy(HWND window) {
    std::lock_guard<std::mutex> lock(mutex_);
    const auto found = windows_.find(reinterpret_cast<uintptr_t>(window));
    if (found == windows_.end() || found->second.destroying) {
        return false;
    }
    found->second.destroying = true;
    return true;
}

void WindowTable::Remove(HWND window) {
    std::lock_guard<std::mutex> lock(mutex_);
    windows_.erase(reinterpret_cast<uintptr_t>(window));
}

uintptr_t WindowTable::End() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return next_;
}

HWND WindowTable::NextLive(HWND after, uintptr_t end, HWND owner, HINSTANCE instance) const {
    std::lock_guard<std::mutex> lock(mutex_);
    // The search starts strictly above after, which need not be in the table any more. With 1, 4
    // and 6 left and end 6, after 3 gives 4, and after 4 gives null. A null after counts as 0,
    // below the first handle.
    for (auto it = windows_.upper_bound(reinterpret_cast<uintptr_t>(after));
         it != windows_.end() && it->first < end; ++it) {
        const WindowRecord& record = it->second;
        if (!record.destroying && (owner == nullptr || record.owner == owner) &&
            (instance == nullptr || record.instance == instance)) {
            return reinterpret_cast<HWND>(it->first);
        }
    }
    return nullptr;
}

WindowTable& Windows() {
    return Lasting<WindowTable>();
}

void DestroyModuleWindows(HINSTANCE instance) {
    const uintptr_t end = Windows().End();
    // Destroying a window takes its owned windows along, so the next step searches the table
    // afresh.
    for (HWND window = Windows().NextLive(nullptr, end, nullptr, instance); window != nullptr;
         window = Windows().NextLive(window, end, nullptr, instance)) {
        DestroyWindow(window);
    }
}

}  // namespace ovplatform

using ovplatform::Windows;

extern "C" {

HWND CreateDialogParam(HINSTANCE instance, const char* templateName, HWND owner, DLGPROC proc,
                       LPARAM initParam) {
    const DialogResource* dialog = PlatformFindDialog(instance, templateName);
    if (dialog == nullptr || proc == nullptr || (owner != nullptr && !IsWindow(owner))) {
        return nullptr;
    }
    ovplatform::WindowRecord record;
    record.owner = owner;
    record.instance = instance;
    record.proc = proc;
    // This reference keeps the dialog record valid for the window even once the module is
    // unregistered.
    record.module = ovplatform::Modules().Find(reinterpret_cast<uintptr_t>(instance));
    record.dialog = dialog;
    const HWND window = Windows().Add(std::move(record));
    if (window == nullptr) {
        return nullptr;
    }
    SendMessage(window, WM_INITDIALOG, 0, initParam);
    // The procedure may have destroyed its own window while handling WM_INITDIALOG; the caller
    // then gets null, not a dead handle.
    return IsWindow(window) ? window : nullptr;
}

HWND CreateDialog(HINSTANCE instance, const char* templateName, HWND owner, DLGPROC proc) {
    return CreateDialogParam(instance, templateName, owner, proc, 0);
}

BOOL DestroyWindow(HWND window) {
    if (!Windows().BeginDestroy(window)) {
        return FALSE;
    }
    const uintptr_t end = Windows().End();
    for (HWND owned = Windows().NextLive(nullptr, end, window); owned != nullptr;
         owned = Windows().NextLive(owned, end, window)) {
        // Owned windows go first, depth first: if 1 owns 2 and 2 owns 3, WM_DESTROY reaches 3,
        // then 2, then 1.
        DestroyWindow(owned);
    }
    // The record is still in the table here, so IsWindow and GetWindowText work for the handle
    // during WM_DESTROY.
    SendMessage(window, WM_DESTROY, 0, 0);
    Windows().Remove(window);
    // New posts have been refused since the mark, as AcceptsPosts is false from then on, so the
    // purge comes last to deal with earlier ones.
    ovplatform::Queue().Purge(window);
    return TRUE;
}

BOOL IsWindow(HWND window) {
    return Windows().ProcOf(window) != nullptr ? TRUE : FALSE;
}

BOOL IsWindowVisible(HWND window) {
    ovplatform::WindowRecord record;
    // The dialog pointer is read only after Find has filled the record; until then it is null.
    return Windows().Find(window, &record) && (record.dialog->style & WS_VISIBLE) != 0 ? TRUE
                                                                                       : FALSE;
}

int GetWindowText(HWND window, char* text, int size) {
    ovplatform::WindowRecord record;
    if (text == nullptr || size <= 0) {
        return 0;
    }
    text[0] = '\0';
    if (!Windows().Find(window, &record)) {
        return 0;
    }
    const size_t length = std::strlen(record.dialog->caption);
    // size includes the terminator: a caption of 10 characters gives 4 with size 5, and all 10
    // with size 20. The caption is not null, since Module stores an empty string in its place.
    const size_t copied =
        length < static_cast<size_t>(size) ? length : static_cast<size_t>(size) - 1;
    std::memcpy(text, record.dialog->caption, copied);
    text[copied] = '\0';
    return static_cast<int>(copied);
}

const DialogResource* PlatformGetWindowDialog(HWND window) {
    ovplatform::WindowRecord record;
    return Windows().Find(window, &record) ? record.dialog : nullptr;
}

void PlatformActivateApp(BOOL active) {
    // Any nonzero BOOL is sent as exactly 1.
    const WPARAM flag = active ? 1 : 0;
    // A procedure may destroy windows on the way; the walk goes on from the last one sent to.
    const uintptr_t end = Windows().End();
    for (HWND window = Windows().NextLive(nullptr, end); window != nullptr;
         window = Windows().NextLive(window, end)) {
        SendMessage(window, WM_ACTIVATEAPP, flag, 0);
    }
}

}  // extern "C"
