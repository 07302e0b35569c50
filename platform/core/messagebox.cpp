// MessageBox with a replaceable handler, and bounded wsprintf.
#include "orvane/platform/messagebox.h"

#include <cstdarg>
#include <cstdio>

namespace {

int WriteToStandardError(HWND, const char* text, const char* caption, UINT) {
    std::fprintf(stderr, "%s: %s\n", caption != nullptr ? caption : "",
                 text != nullptr ? text : "");
    std::fflush(stderr);
    return IDOK;
}

MessageBoxHandler gHandler = WriteToStandardError;

}  // namespace

extern "C" {

int MessageBox(HWND owner, const char* text, const char* caption, UINT type) {
    return gHandler(owner, text, caption, type);
}

void PlatformSetMessageBoxHandler(MessageBoxHandler handler) {
    // Null restores the default, so gHandler is never null and MessageBox can call it unchecked.
    gHandler = handler != nullptr ? handler : WriteToStandardError;
}

int wsprintf(char* buffer, size_t size, const char* format, ...) {
    // Without room for even the NUL nothing can be written, and size - 1 below would wrap.
    if (buffer == nullptr || size == 0) {
        return 0;
    }
    va_list args;
    va_start(args, format);
    const int wanted = std::vsnprintf(buffer, size, format, args);
    va_end(args);
    if (wanted < 0) {
        buffer[0] = '\0';
        return 0;
    }
    // vsnprintf returns the length the whole text needs. With size 128, a text of 140 characters
    // is cut and gives 127, the characters stored before the NUL.
    return static_cast<size_t>(wanted) < size ? wanted : static_cast<int>(size - 1);
}

}  // extern "C"
