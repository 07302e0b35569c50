// The sound service's library-wide state and PM_MAIN's dispatch: the instance handle, the
// proxy window and the manager that lives as long as it, the configuration and the write
// pacing.
#ifndef ORVANE_SOUND_SOUND_SERVICE_H
#define ORVANE_SOUND_SOUND_SERVICE_H

#include <cstdint>
#include <memory>

#include "configuration.h"
#include "orvane/message.h"
#include "orvane/platform/types.h"
#include "orvane/platform/window.h"
#include "sound_manager.h"
#include "write_pacing.h"

namespace ovaudio {

// The service is started while a manager exists: from a SOUND_START whose proxy window built
// one to the SOUND_SHUTDOWN that destroys it. Until then, and afterwards, every message but
// SOUND_START is ignored. The service owns the manager; the proxy window's procedure hands the
// window's messages to ProxyMessage, so the manager is built when the window is created and
// destroyed with it.
class SoundService {
  public:
    // PM_MAIN: acts on message's type. Types it does not know, SOUND_DONE among them, are
    // ignored.
    void Dispatch(const Message& message);

    // SOUND_START: reads the configuration, creates the proxy window (whose WM_INITDIALOG
    // builds the manager) and attaches PM_MAIN to "SoundPort", persistently. Ignored entirely,
    // configuration included, while the service is started. When no manager could be built,
    // or either attachment is refused, the window is destroyed again (and with it the
    // manager) and nothing stays attached, so a later start tries again.
    void Start(const Message& message);
    // SOUND_SHUTDOWN: detaches PM_MAIN and destroys the proxy window, and with it the
    // manager. Nothing when not started.
    void Shutdown();

    // The proxy window's messages. WM_INITDIALOG builds the manager for window with the
    // configuration (a manager that cannot be built completely is discarded and none is kept)
    // and gives TRUE; while a manager exists, WM_INITDIALOG of another window builds none.
    // For the manager's own window: WM_DESTROY destroys the manager; WM_ACTIVATEAPP opens the
    // device (wParam not 0) or releases it (0); MM_WOM_DONE completes the buffer whose header
    // is lParam. Everything else, and every message of another window or while there is no
    // manager, does nothing. FALSE but for WM_INITDIALOG.
    BOOL ProxyMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

    bool Started() const { return manager_ != nullptr; }
    SOUNDMANAGER* Manager() const { return manager_.get(); }
    HWND Window() const { return window_; }
    HINSTANCE Instance() const { return instance_; }
    const Configuration& Settings() const { return configuration_; }
    const WritePacing& Pacing() const { return pacing_; }

    // The library's entry routine and exit: the instance handle of the registered module.
    void SetInstance(HINSTANCE instance) { instance_ = instance; }

  private:
    void BuildManager(HWND window);
    void SetActive(const Message& message);
    void Stop(const Message& message);

    HINSTANCE instance_ = nullptr;
    HWND window_ = nullptr;
    std::unique_ptr<SOUNDMANAGER> manager_;
    Configuration configuration_;
    WritePacing pacing_;
};

// The library's one service.
SoundService& Service();

}  // namespace ovaudio

#endif
