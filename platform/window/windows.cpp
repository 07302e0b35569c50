// Dialog windows: creation from a module's resource, destruction, and the activation broadcast.
#include <cstring>

#include "window/message_queue.h"
#include "window/window_table.h"

namespace ovplatform {

HWND WindowTable::Add(WindowRecord record) {
    std::lock_guard<std::mutex> lock(mutex_);
    const uintptr_t key = next_++;
    windows_.emplace(key, std::move(record));
    return reinterpret_cast<HWND>(key);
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

std::vector<HWND> WindowTable::Live(HWND owner, HINSTANCE instance) const {
    std::lock_guard<std::mutex> lock(mutex_);
    std::vector<HWND> result;
    for (const auto& [key, record] : windows_) {
        if (!record.destroying && (owner == nullptr || record.owner == owner) &&
            (instance == nullptr || record.instance == instance)) {
            result.push_back(reinterpret_cast<HWND>(key));
        }
    }
    return result;
}

WindowTable& Windows() {
    static WindowTable* table = new WindowTable;  // lives until exit
    return *table;
}

void DestroyModuleWindows(HINSTANCE instance) {
    for (HWND window : Windows().Live(nullptr, instance)) {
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
    record.module = ovplatform::Modules().Find(reinterpret_cast<uintptr_t>(instance));
    record.dialog = dialog;
    const HWND window = Windows().Add(std::move(record));
    SendMessage(window, WM_INITDIALOG, 0, initParam);
    return IsWindow(window) ? window : nullptr;
}

HWND CreateDialog(HINSTANCE instance, const char* templateName, HWND owner, DLGPROC proc) {
    return CreateDialogParam(instance, templateName, owner, proc, 0);
}

BOOL DestroyWindow(HWND window) {
    if (!Windows().BeginDestroy(window)) {
        return FALSE;
    }
    for (HWND owned : Windows().Live(window)) {
        DestroyWindow(owned);
    }
    SendMessage(window, WM_DESTROY, 0, 0);
    Windows().Remove(window);
    ovplatform::Queue().Purge(window);
    return TRUE;
}

BOOL IsWindow(HWND window) {
    return Windows().ProcOf(window) != nullptr ? TRUE : FALSE;
}

BOOL IsWindowVisible(HWND window) {
    ovplatform::WindowRecord record;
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
    const WPARAM flag = active ? 1 : 0;
    for (HWND window : Windows().Live()) {
        // A procedure may destroy windows on the way; SendMessage skips the ones gone.
        SendMessage(window, WM_ACTIVATEAPP, flag, 0);
    }
}

}  // extern "C"
