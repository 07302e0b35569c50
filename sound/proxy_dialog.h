// The hidden proxy window: dialog resource 101 and the procedure behind SNDDLGPROC. The
// window exists so that the wave device has somewhere to post its completions; it owns the
// service's manager and is never shown.
#ifndef ORVANE_SOUND_PROXY_DIALOG_H
#define ORVANE_SOUND_PROXY_DIALOG_H

#include "orvane/platform/module.h"
#include "orvane/platform/window.h"

namespace ovaudio {

constexpr WORD kProxyDialogId = 101;

// Dialog 101 "Sound Proxy Wnd": a popup with caption and system menu, without WS_VISIBLE. Its
// buttons carry no behaviour.
extern const DialogResource kProxyDialog;

// WM_INITDIALOG builds the manager for window with the service's configuration (a manager
// that cannot be built completely is discarded and none is kept) and gives TRUE;
// WM_DESTROY destroys the manager; WM_ACTIVATEAPP opens the device (wParam not 0) or
// releases it (0); MM_WOM_DONE completes the buffer whose header is lParam. Everything else,
// and everything while there is no manager, does nothing. FALSE but for WM_INITDIALOG.
BOOL ProxyDialogProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

}  // namespace ovaudio

#endif
