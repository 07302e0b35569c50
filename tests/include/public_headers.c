/* Every public header compiles as strict C11, together, with its layout checks; a few records
 * and macros of each are used, so their C spelling is checked too. */
#include "orvane/abi.h"
#include "orvane/message.h"
#include "orvane/objectcell.h"
#include "orvane/platform.h"
#include "orvane/sound.h"
#include "orvane/zmpost.h"

ORVANE_STATIC_ASSERT(kCellTypeReference == 31, "reference code");
ORVANE_STATIC_ASSERT(sizeof(ObjectCell) == kObjectCellSize, "cell size");
ORVANE_STATIC_ASSERT(WAVE_MAPPER == 0xFFFFFFFFu, "wave mapper");
ORVANE_STATIC_ASSERT(MM_WOM_DONE == 0x03BD, "MM_WOM_DONE");

int PublicHeadersUsedFromC(void) {
    ObjectCell cell = {0, kCellTypeInteger, 1, 42u};
    WAVEHDR header = {0};
    PCMWAVEFORMAT format = {{WAVE_FORMAT_PCM, 1, 11025, 11025, 1}, 8};
    MSG msg = {0};
    const char* dialog = MAKEINTRESOURCE(101);
    Message* message = 0;
    header.dwFlags = WHDR_PREPARED;
    msg.message = MM_WOM_DONE;
    return (int)(cell.value + sizeof(format) + header.dwFlags + (IS_INTRESOURCE(dialog) ? 1 : 0) +
                 msg.message + (message == 0 ? 1 : 0));
}
