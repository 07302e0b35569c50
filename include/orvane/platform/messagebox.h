/* Message boxes and bounded text formatting. */
#ifndef ORVANE_PLATFORM_MESSAGEBOX_H
#define ORVANE_PLATFORM_MESSAGEBOX_H

#include <stddef.h>

#include "orvane/platform/types.h"

ORVANE_BEGIN_C

#define MB_OK 0x0000u
#define IDOK 1

/* Replaces how message boxes are shown; the handler's result is what MessageBox gives. */
typedef int (*MessageBoxHandler)(HWND owner, const char* text, const char* caption, UINT type);

/* Shows text under caption. By default writes "CAPTION: TEXT" as one line to standard error
 * and answers IDOK; an installed handler decides otherwise. */
OVPLATFORM_API int MessageBox(HWND owner, const char* text, const char* caption, UINT type);
/* Installs handler; null restores the default. */
OVPLATFORM_API void PlatformSetMessageBoxHandler(MessageBoxHandler handler);

/* printf-style formatting into buffer of size bytes, always NUL-terminated when size > 0;
 * longer text is cut. Gives the number of characters written, without the NUL. */
OVPLATFORM_API int wsprintf(char* buffer, size_t size, const char* format, ...)
    __attribute__((format(printf, 3, 4)));

ORVANE_END_C

#endif
