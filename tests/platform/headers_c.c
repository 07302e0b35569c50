/* The platform's public headers compile as C; a few of their records and macros are used. */
#include "orvane/platform.h"

int PlatformHeadersAsC(void) {
    WAVEHDR header = {0};
    PCMWAVEFORMAT format = {{WAVE_FORMAT_PCM, 1, 11025, 11025, 1}, 8};
    MSG msg = {0};
    const char* dialog = MAKEINTRESOURCE(101);
    header.dwFlags = WHDR_PREPARED;
    msg.message = MM_WOM_DONE;
    return (int)(sizeof(format) + header.dwFlags + (IS_INTRESOURCE(dialog) ? 1 : 0) +
                 (WAVE_MAPPER == 0xFFFFFFFFu ? 1 : 0) + (msg.message == 0x03BD ? 1 : 0));
}
