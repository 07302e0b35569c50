// The sound service's library-wide state and PM_MAIN's dispatch: the instance handle, the
// proxy window, the manager the window built, the configuration and the write pacing.
#ifndef ORVANE_SOUND_SOUND_SERVICE_H
#define ORVANE_SOUND_SOUND_SERVICE_H

#include <cstdint>

#include "configuration.h"
#include "orvane/message.h"
#include "orvane/platform/types.h"
#include "sound_manager.h"
#include "write_pacing.h"

namespace ovaudio {

// The service is started while a manager exists: from a SOUND_START whose proxy window built
// one to the SOUND_SHUTDOWN that destroys it. Until then, and afterwards, every message but
// SOUND_START is ignored.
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

    bool Started() const { return manager_ != nullptr; }
    SOUNDMANAGER* Manager() const { return manager_; }
    HWND Window() const { return window_; }
    HINSTANCE Instance() const { return instance_; }
    const Configuration& Settings() const { return configuration_; }
    const WritePacing& Pacing() const { return pacing_; }

    // The library's entry routine and exit: the instance handle of the registered module.
    void SetInstance(HINSTANCE instance) { instance_ = instance; }
    // Sets the read-ahead size from the default buffer size, at load.
    void InitialiseConfiguration() { configuration_.SetBufferSize(configuration_.bufferSize); }

    // The proxy window's side: the manager it built on WM_INITDIALOG (null when building
    // failed), taken back on WM_DESTROY; the pacing every manager ticks with.
    void SetManager(SOUNDMANAGER* manager) { manager_ = manager; }
    SOUNDMANAGER* TakeManager() {
        SOUNDMANAGER* manager = manager_;
        manager_ = nullptr;
        return manager;
    }
    WritePacing& PacingState() { return pacing_; }

  private:
    void SetActive(const Message& message);
    void Stop(const Message& message);

    HINSTANCE instance_ = nullptr;
    HWND window_ = nullptr;
    SOUNDMANAGER* manager_ = nullptr;
    Configuration configuration_;
    WritePacing pacing_;
};

// The library's one service.
SoundService& Service();

}  // namespace ovaudio

#endif
