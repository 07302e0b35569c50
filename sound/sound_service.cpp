// PM_MAIN's dispatch and the start and shutdown of the service.
#include "sound_service.h"

#include <new>

#include "orvane/platform/waveout.h"
#include "orvane/platform/window.h"
#include "orvane/sound.h"
#include "orvane/zmpost.h"
#include "play_request.h"
#include "proxy_dialog.h"
#include "well_known_names.h"

namespace ovaudio {

namespace {

// The service, constant-initialised, so it is ready before any load-time code runs, and never
// destroyed: the library's unload ends it (Shutdown), and a manager destroyed by the process's
// exit instead would release a device the platform may have closed already.
union Lasting {
    SoundService service;
    constexpr Lasting() : service() {}
    ~Lasting() {}
};
constinit Lasting gLasting;

}  // namespace

SoundService& Service() {
    return gLasting.service;
}

void SoundService::Dispatch(const Message& message) {
    const uint16_t type = MessageGetType(&message);
    if (type == SOUND_START) {
        Start(message);
        return;
    }
    if (manager_ == nullptr) {
        return;
    }
    switch (type) {
        case SOUND_SHUTDOWN:
            Shutdown();
            break;
        case SOUND_STOP:
            Stop(message);
            break;
        case SOUND_PLAY:
            PlayRequest(message, *manager_);
            break;
        case SOUND_TICK:
            manager_->Tick();
            break;
        case SOUND_SETACTIVE:
            SetActive(message);
            break;
        case SOUND_STOPALL:
            manager_->StopAll();
            break;
        default:
            break;
    }
}

void SoundService::Start(const Message& message) {
    if (Started()) {
        return;
    }
    configuration_.Read(message);
    window_ = CreateDialog(instance_, MAKEINTRESOURCE(kProxyDialogId), nullptr, SNDDLGPROC);
    if (manager_ == nullptr) {
        if (window_ != nullptr) {
            DestroyWindow(window_);
        }
        window_ = nullptr;
        return;
    }
    // A start that cannot attach would leave a service nobody reaches, a SOUND_SHUTDOWN
    // included: it is undone whole, so a later SOUND_START tries again. Before the host's
    // first OVPORTINITIALIZE there is no port table to attach to, and the lock entry attaches
    // PM_MAIN when the table is made; a detach tells the two apart (0 only without a table)
    // and changes nothing, PM_MAIN not being attached.
    const bool locked = OVPORTATTACHLOCK(Ids().soundPort, PM_MAIN) == 1;
    const bool attached = locked && OVPORTATTACH(Ids().soundPort, PM_MAIN) == 1;
    const bool beforePorts = locked && !attached && OVPORTDETACH(Ids().soundPort, PM_MAIN) == 0;
    if (!attached && !beforePorts) {
        if (locked) {
            OVPORTDETACHLOCK(Ids().soundPort, PM_MAIN);
        }
        DestroyWindow(window_);
        window_ = nullptr;
    }
}

void SoundService::Shutdown() {
    if (!Started()) {
        return;
    }
    OVPORTDETACHLOCK(Ids().soundPort, PM_MAIN);
    OVPORTDETACH(Ids().soundPort, PM_MAIN);
    DestroyWindow(window_);
    window_ = nullptr;
}

BOOL SoundService::ProxyMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_INITDIALOG) {
        if (manager_ == nullptr) {
            BuildManager(window);
        }
        return TRUE;
    }
    if (manager_ == nullptr || manager_->Window() != window) {
        return FALSE;
    }
    switch (message) {
        case WM_DESTROY:
            manager_.reset();
            break;
        case WM_ACTIVATEAPP:
            manager_->SetActive(wParam != 0);
            break;
        case MM_WOM_DONE:
            manager_->Completion(reinterpret_cast<const WAVEHDR*>(lParam));
            break;
        default:
            break;
    }
    return FALSE;
}

// A manager that could not get all its memory is destroyed at once; none is kept.
void SoundService::BuildManager(HWND window) {
    std::unique_ptr<SOUNDMANAGER> manager(new (std::nothrow)
                                              SOUNDMANAGER(window, configuration_, pacing_));
    if (manager != nullptr && manager->FullyBuilt()) {
        manager_ = std::move(manager);
    }
}

// SOUND_SETACTIVE: ACTIVE's low 16 bits open the device (not 0) or release it (0); without
// the field nothing happens. The sounds keep their places either way.
void SoundService::SetActive(const Message& message) {
    if (!MessageHasField(&message, Ids().active)) {
        return;
    }
    manager_->SetActive(static_cast<uint16_t>(MessageGetLong(&message, Ids().active)) != 0);
}

// SOUND_STOP: the sound playing under ALIAS stops; ALIAS 0 or absent stops nothing.
void SoundService::Stop(const Message& message) {
    if (const NameId alias = MessageGetShort(&message, Ids().alias); alias != 0) {
        manager_->Channels().StopAlias(alias);
    }
}

}  // namespace ovaudio
