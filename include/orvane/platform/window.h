/* Windows and the message queue: dialogs made from module resources, sent and posted messages.
 *
 * Windows exist for their procedures: a window is a dialog procedure with a handle and the
 * dialog resource it was made from; nothing is drawn. Window calls, sends and dispatch run on
 * the host's thread; PostMessage may be called from any thread. A window handle is never
 * reused while the process runs; messages for a destroyed window are discarded.
 */
#ifndef ORVANE_PLATFORM_WINDOW_H
#define ORVANE_PLATFORM_WINDOW_H

#include "orvane/platform/module.h"
#include "orvane/platform/types.h"

ORVANE_BEGIN_C

#define WM_NULL 0x0000u
#define WM_DESTROY 0x0002u
#define WM_QUIT 0x0012u
#define WM_ACTIVATEAPP 0x001Cu
#define WM_INITDIALOG 0x0110u
#define WM_USER 0x0400u

/* PeekMessage: take the message off the queue, or leave it there. */
#define PM_NOREMOVE 0x0000u
#define PM_REMOVE 0x0001u

/* A dialog procedure: TRUE when it handled the message. */
typedef BOOL (*DLGPROC)(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

/* A queued message; time is timeGetTime() when it was posted. */
typedef struct MSG {
    HWND hwnd; /* null for a message to the thread (WM_QUIT) */
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
    DWORD time;
} MSG;

/* ---- Windows ---------------------------------------------------------------------------- */

/* Creates a window from dialog number templateName of instance's module, owned by owner (may
 * be null), with procedure proc, which receives WM_INITDIALOG (wParam 0, lParam initParam)
 * before the call returns. The window is hidden unless the resource's style has WS_VISIBLE.
 * Null, no window made, when the module, the dialog or proc is missing or owner is not a
 * window, or when memory for the window's record runs out (the procedure is then not called);
 * null too when the procedure destroyed the window during WM_INITDIALOG. */
OVPLATFORM_API HWND CreateDialogParam(HINSTANCE instance, const char* templateName, HWND owner,
                                      DLGPROC proc, LPARAM initParam);
/* CreateDialogParam with initParam 0. */
OVPLATFORM_API HWND CreateDialog(HINSTANCE instance, const char* templateName, HWND owner,
                                 DLGPROC proc);
/* Destroys the windows window owns, then sends WM_DESTROY to window and destroys it; messages
 * still queued for it are discarded. FALSE when window is not a window or is already being
 * destroyed. Needs no memory. */
OVPLATFORM_API BOOL DestroyWindow(HWND window);
/* TRUE while window exists (also during its WM_DESTROY). */
OVPLATFORM_API BOOL IsWindow(HWND window);
/* TRUE when window exists and its resource's style has WS_VISIBLE. */
OVPLATFORM_API BOOL IsWindowVisible(HWND window);
/* Copies the window's caption into text (size bytes, always NUL-terminated when size > 0).
 * Gives the characters copied; 0 when window is not a window. */
OVPLATFORM_API int GetWindowText(HWND window, char* text, int size);
/* The dialog resource the window was made from; null when window is not a window. */
OVPLATFORM_API const DialogResource* PlatformGetWindowDialog(HWND window);

/* ---- Messages --------------------------------------------------------------------------- */

/* Calls window's procedure now and gives its result; 0 when window is not a window. */
OVPLATFORM_API LRESULT SendMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
/* Queues the message for window (null: for the thread). Any thread may call it. FALSE, nothing
 * queued, when window is not a window or is being destroyed, when the queue is full (65536
 * messages), or when the queue must grow and the memory cannot be had. The queue's room is
 * allocated by the first post and grows by doubling, never shrinking: a post needs memory only
 * when more messages wait than ever before. */
OVPLATFORM_API BOOL PostMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
/* Posts WM_QUIT with wParam exitCode; GetMessage then gives 0. Nothing is posted when
 * PostMessage would give FALSE for a full queue or want of memory. */
OVPLATFORM_API void PostQuitMessage(int exitCode);
/* Takes (PM_REMOVE) or looks at (PM_NOREMOVE) the oldest queued message that is for filter
 * (null: any) and whose number lies in first..last (both 0: any). First gives the wave devices
 * the chance to report what has come due. FALSE when no such message waits or msg is null. */
OVPLATFORM_API BOOL PeekMessage(MSG* msg, HWND filter, UINT first, UINT last, UINT remove);
/* As PeekMessage with PM_REMOVE, but waits until such a message comes. Gives 0 for WM_QUIT,
 * -1 when msg is null, 1 otherwise. Under a virtual clock the file device's completions come
 * only as the host moves the clock, so such a host loops on PeekMessage instead. */
OVPLATFORM_API BOOL GetMessage(MSG* msg, HWND filter, UINT first, UINT last);
/* Calls the procedure of msg's window with the message; gives its result, 0 when msg is null
 * or its window is not a window. */
OVPLATFORM_API LRESULT DispatchMessage(const MSG* msg);
/* Waits up to timeoutMs milliseconds of real time for a message to be queued. TRUE when one
 * waits, FALSE on timeout. */
OVPLATFORM_API BOOL PlatformWaitMessage(DWORD timeoutMs);

/* ---- The host ----------------------------------------------------------------------------- */

/* Tells every window that the application became active (TRUE) or inactive (FALSE): sends
 * WM_ACTIVATEAPP with wParam 1 or 0 and lParam 0, in the order the windows were created, to
 * each that exists and is not being destroyed when its turn comes. Needs no memory. */
OVPLATFORM_API void PlatformActivateApp(BOOL active);

ORVANE_END_C

#endif
