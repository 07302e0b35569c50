/* Basic types of the platform layer: integer widths and opaque handles. */
#ifndef ORVANE_PLATFORM_TYPES_H
#define ORVANE_PLATFORM_TYPES_H

#include <stdint.h>

#include "orvane/abi.h"

#define OVPLATFORM_API ORVANE_EXPORT

typedef int32_t BOOL;
typedef uint8_t BYTE;
typedef uint16_t WORD;
typedef uint32_t DWORD;
typedef uint32_t UINT;
typedef int32_t LONG;
/* Window-message parameters are pointer-sized, so an lParam can carry a native pointer. */
typedef uintptr_t WPARAM;
typedef intptr_t LPARAM;
typedef intptr_t LRESULT;

/* Handles are opaque; a handle value is never reused while the process runs. */
typedef struct HWND__* HWND;
typedef struct HINSTANCE__* HINSTANCE;
typedef struct HGLOBAL__* HGLOBAL;
typedef struct HLOCAL__* HLOCAL;

#ifndef TRUE
#define TRUE 1
#define FALSE 0
#endif

#endif
