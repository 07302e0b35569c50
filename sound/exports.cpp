// The exports of libovaudio.so: thin C wrappers over the library's one service.
#include "orvane/sound.h"
#include "proxy_dialog.h"
#include "sound_service.h"

extern "C" {

uint16_t PM_MAIN(Message* message) {
    if (message != nullptr) {
        ovaudio::Service().Dispatch(*message);
    }
    return 1;
}

BOOL SNDDLGPROC(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    return ovaudio::ProxyDialogProcedure(window, message, wParam, lParam);
}

int16_t WEP(int16_t) {
    return 1;
}

}  // extern "C"
