// PM_MAIN's dispatch and the start and shutdown of the service.
#include "sound_service.h"

#include "orvane/platform/window.h"
#include "orvane/sound.h"
#include "orvane/zmpost.h"
#include "play_request.h"
#include "proxy_dialog.h"
#include "well_known_names.h"

namespace ovaudio {

SoundService& Service() {
    // Constant-initialised, so it is ready before any load-time code runs.
    static constinit SoundService service;
    return service;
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
    // included: it is undone whole, so a later SOUND_START tries again.
    const bool locked = OVPORTATTACHLOCK(Names().soundPort, PM_MAIN) == 1;
    if (!locked || OVPORTATTACH(Names().soundPort, PM_MAIN) != 1) {
        if (locked) {
            OVPORTDETACHLOCK(Names().soundPort, PM_MAIN);
        }
        DestroyWindow(window_);
        window_ = nullptr;
    }
}

void SoundService::Shutdown() {
    if (!Started()) {
        return;
    }
    OVPORTDETACHLOCK(Names().soundPort, PM_MAIN);
    OVPORTDETACH(Names().soundPort, PM_MAIN);
    DestroyWindow(window_);
    window_ = nullptr;
}

// SOUND_SETACTIVE: ACTIVE's low 16 bits open the device (not 0) or release it (0); without
// the field nothing happens. The sounds keep their places either way.
void SoundService::SetActive(const Message& message) {
    if (!MessageHasField(&message, Names().active)) {
        return;
    }
    manager_->SetActive(static_cast<uint16_t>(MessageGetLong(&message, Names().active)) != 0);
}

// SOUND_STOP: the sound playing under ALIAS stops; ALIAS 0 or absent stops nothing.
void SoundService::Stop(const Message& message) {
    if (const NameId alias = MessageGetShort(&message, Names().alias); alias != 0) {
        manager_->Channels().StopAlias(alias);
    }
}

}  // namespace ovaudio
