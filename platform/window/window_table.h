// The table of windows: handle -> procedure, owner, module and the dialog it was made from.
#ifndef ORVANE_PLATFORM_WINDOW_WINDOW_TABLE_H
#define ORVANE_PLATFORM_WINDOW_WINDOW_TABLE_H

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "orvane/platform/window.h"
#include "window/module_registry.h"

namespace ovplatform {

struct WindowRecord {
    HWND owner = nullptr;
    HINSTANCE instance = nullptr;
    DLGPROC proc = nullptr;
    std::shared_ptr<const Module> module;  // keeps the dialog record alive
    const DialogResource* dialog = nullptr;
    bool destroying = false;  // between DestroyWindow's start and the record's removal
};

// Windows by handle, in creation order. Handles come from a counter, so none is given out
// twice. Every operation takes the table's lock; no procedure is called under it.
class WindowTable {
  public:
    // Enters record under a new handle.
    HWND Add(WindowRecord record);
    // Copy of the window's record into *out; false when window is not in the table.
    bool Find(HWND window, WindowRecord* out) const;
    // The window's procedure; null when window is not in the table.
    DLGPROC ProcOf(HWND window) const;
    // True when window is in the table and not being destroyed.
    bool AcceptsPosts(HWND window) const;
    // Marks the window as being destroyed; false when it is absent or already marked.
    bool BeginDestroy(HWND window);
    // Takes the window out of the table; unknown handles are ignored.
    void Remove(HWND window);
    // Windows not being destroyed, in creation order; with owner or instance set, only those
    // owned by owner or made from instance's module.
    std::vector<HWND> Live(HWND owner = nullptr, HINSTANCE instance = nullptr) const;

  private:
    mutable std::mutex mutex_;
    std::map<uintptr_t, WindowRecord> windows_;
    uintptr_t next_ = 1;
};

WindowTable& Windows();

// Destroys every window made from instance's module, in creation order.
void DestroyModuleWindows(HINSTANCE instance);

}  // namespace ovplatform

#endif
