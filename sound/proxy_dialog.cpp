// Dialog 101 as data, and the proxy window's procedure.
#include "proxy_dialog.h"

#include "sound_service.h"

namespace ovaudio {
namespace {

// DS_SETFONT goes with the pointSize and faceName of kProxyDialog; leaving out WS_VISIBLE keeps
// the window hidden on creation.
constexpr DWORD kProxyStyle = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SETFONT;
constexpr DWORD kButtonStyle = WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON;
constexpr DWORD kTextStyle = WS_CHILD | WS_VISIBLE | SS_LEFT;
// The static text has no id of its own.
constexpr WORD kNoId = 0xFFFF;

// Positions and sizes are in dialog units: the right column ends at 53 + 46 = 99 and the text at
// 38 + 10 = 48, leaving a margin of 4 inside 103 by 52.
constexpr DialogItem kProxyItems[] = {
    {1000, "BUTTON", "Play", kButtonStyle, 4, 4, 46, 14},
    {1001, "BUTTON", "Stop", kButtonStyle, 53, 4, 46, 14},
    {1002, "BUTTON", "Resume", kButtonStyle, 4, 20, 46, 14},
    {1003, "BUTTON", "Pause", kButtonStyle, 53, 20, 46, 14},
    {kNoId, "STATIC", "ding.wav", kTextStyle, 4, 38, 95, 10},
};

}  // namespace

// The header's extern declaration gives this const object external linkage; itemCount follows the
// array when items are added.
const DialogResource kProxyDialog = {
    .id = kProxyDialogId,
    .style = kProxyStyle,
    .x = 0,
    .y = 0,
    .cx = 103,
    .cy = 52,
    .caption = "Sound Proxy Wnd",
    .pointSize = 8,
    .faceName = "MS Sans Serif",
    .items = kProxyItems,
    .itemCount = sizeof(kProxyItems) / sizeof(kProxyItems[0]),
};

// Returns the service's answer unchanged; FALSE leaves a message to the dialog manager's default
// handling.
BOOL ProxyDialogProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    return Service().ProxyMessage(window, message, wParam, lParam);
}

}  // namespace ovaudio
