// The hidden proxy window: dialog resource 101 and the procedure behind SNDDLGPROC. The
// window is where the wave device posts its completions, and the manager lives as long as it:
// the service builds the manager when the window is created and destroys it with the window.
// It is never shown.
#ifndef ORVANE_SOUND_PROXY_DIALOG_H
#define ORVANE_SOUND_PROXY_DIALOG_H

#include "orvane/platform/module.h"
#include "orvane/platform/window.h"

namespace ovaudio {

constexpr WORD kProxyDialogId = 101;

// Dialog 101 "Sound Proxy Wnd": a popup with caption and system menu, without WS_VISIBLE. Its
// buttons carry no behaviour.
extern const DialogResource kProxyDialog;

// Hands every message of the window to the service (SoundService::ProxyMessage), which builds
// the manager on WM_INITDIALOG, destroys it on WM_DESTROY and gives it the activation and the
// device's completions. FALSE but for WM_INITDIALOG.
BOOL ProxyDialogProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

}  // namespace ovaudio

#endif
