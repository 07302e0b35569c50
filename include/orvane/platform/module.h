/* Modules and their resources: a library registers itself at load and gets its instance handle.
 *
 * A module is a name with the dialog resources it carries. The registry keeps its own copy of
 * every record, so the caller's tables need not outlive the call. An instance handle is never
 * reused while the process runs; a handle that names no registered module is refused.
 */
#ifndef ORVANE_PLATFORM_MODULE_H
#define ORVANE_PLATFORM_MODULE_H

#include "orvane/platform/types.h"

ORVANE_BEGIN_C

/* Resources are found by number: MAKEINTRESOURCE(101) names dialog 101. */
#ifdef __cplusplus
#define MAKEINTRESOURCE(id) \
    (reinterpret_cast<const char*>(static_cast<uintptr_t>(static_cast<WORD>(id))))
#define IS_INTRESOURCE(name) ((reinterpret_cast<uintptr_t>(name) >> 16) == 0)
#else
#define MAKEINTRESOURCE(id) ((const char*)(uintptr_t)(WORD)(id))
#define IS_INTRESOURCE(name) (((uintptr_t)(name) >> 16) == 0)
#endif

/* Window and dialog styles. */
#define WS_POPUP 0x80000000u
#define WS_CHILD 0x40000000u
#define WS_VISIBLE 0x10000000u
#define WS_CAPTION 0x00C00000u
#define WS_SYSMENU 0x00080000u
#define WS_TABSTOP 0x00010000u
#define DS_SETFONT 0x00000040u
#define DS_MODALFRAME 0x00000080u
#define BS_PUSHBUTTON 0x00000000u
#define SS_LEFT 0x00000000u

/* One control of a dialog; positions and sizes in dialog units. */
typedef struct DialogItem {
    WORD id;               /* control id */
    const char* className; /* "BUTTON", "STATIC", ...; null counts as "" */
    const char* text;      /* null counts as "" */
    DWORD style;
    int16_t x, y, cx, cy;
} DialogItem;

/* What a dialog template holds; positions and sizes in dialog units. */
typedef struct DialogResource {
    WORD id; /* resource number, unique within the module */
    DWORD style;
    int16_t x, y, cx, cy;
    const char* caption;  /* null counts as "" */
    WORD pointSize;       /* font, used with DS_SETFONT */
    const char* faceName; /* null counts as "" */
    const DialogItem* items;
    UINT itemCount;
} DialogResource;

/* Registers the module name (compared without regard to case) with dialogCount dialogs.
 * Gives its instance handle; null, nothing registered, when name is null or empty or already
 * registered, when a table pointer is null while its count is not 0, when two dialogs share
 * a number, or when memory for the copy runs out. */
OVPLATFORM_API HINSTANCE PlatformRegisterModule(const char* name, const DialogResource* dialogs,
                                                UINT dialogCount);
/* Destroys the module's remaining windows (their procedures get WM_DESTROY), then forgets the
 * module. FALSE when instance names no module. */
OVPLATFORM_API BOOL PlatformUnregisterModule(HINSTANCE instance);
/* Instance handle of the module called name; null when none is. */
OVPLATFORM_API HINSTANCE GetModuleHandle(const char* name);
/* The module's dialog named by MAKEINTRESOURCE(number); null when the instance or the dialog
 * is unknown or name is not a number. The record stays valid while the module is registered. */
OVPLATFORM_API const DialogResource* PlatformFindDialog(HINSTANCE instance, const char* name);

ORVANE_END_C

#endif
