// The table of windows: handle -> procedure, owner, module and the dialog it was made from.
#ifndef ORVANE_PLATFORM_WINDOW_WINDOW_TABLE_H
#define ORVANE_PLATFORM_WINDOW_WINDOW_TABLE_H

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>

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
    // Enters record under a new handle; null, nothing entered, when the table cannot grow.
    HWND Add(WindowRecord record) noexcept;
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
    // A bound above every handle given out so far: the windows that exist now lie below it.
    uintptr_t End() const;
    // The first window in creation order after after (null: from the first) and below end
    // that is not being destroyed; with owner or instance set, only one owned by owner or made
    // from instance's module. Null when there is none. Walking the windows this way needs no
    // memory, and windows made during the walk (at or above end) are not met.
    HWND NextLive(HWND after, uintptr_t end, HWND owner = nullptr,
                  HINSTANCE instance = nullptr) const;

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
