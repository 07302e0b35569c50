/* OVAUDIO, the sound service: a port handler on "SoundPort" that plays 8-bit mono WAVE sounds
 * on four prioritised channels through the platform's wave output device.
 *
 * A host starts the service by calling PM_MAIN directly with a SOUND_START message, then
 * reaches it by sending or posting messages to the port named SOUND_PORT_NAME. It sends
 * SOUND_TICK at a steady rate and dispatches its window messages, through which the device
 * reports played buffers. Requests get no reply and unusable ones are dropped silently; the
 * only message the service sends is SOUND_DONE, posted to the PORT of a play request when the
 * sound's data is first used up. Field values are NameIds (ALIAS, PORT, the three settings,
 * whose number is the text of the name) or numbers; addresses are far pointers (farptr.h).
 */
#ifndef ORVANE_SOUND_H
#define ORVANE_SOUND_H

#include <stdint.h>

#include "orvane/abi.h"
#include "orvane/message.h"
#include "orvane/platform/types.h"
#include "orvane/platform/window.h"

#define OVAUDIO_API ORVANE_EXPORT

/* Message types of the protocol on "SoundPort". */
enum {
    SOUND_START = 31100,     /* fields Buffers, BufferSize, QueueSize (optional) */
    SOUND_SHUTDOWN = 31101,  /* no fields */
    SOUND_STOP = 31300,      /* ALIAS */
    SOUND_PLAY = 31301,      /* CHANNEL PRIORITY ALIAS FILENAME|MEMORY|FILEHANDLE LENGTH OFFSET
                                PORT LOOP */
    SOUND_DONE = 31320,      /* sent by the service: NAME holds the ended sound's ALIAS */
    SOUND_TICK = 31321,      /* no fields */
    SOUND_SETACTIVE = 31322, /* ACTIVE (optional): low 16 bits 0 release, else open */
    SOUND_STOPALL = 31323    /* no fields */
};

/* The settings SOUND_START accepts; a value outside its range is ignored and the previous one
 * stays. */
enum {
    SOUND_BUFFERS_DEFAULT = 4, /* output buffers */
    SOUND_BUFFERS_MIN = 1,
    SOUND_BUFFERS_MAX = 9,
    SOUND_BUFFERSIZE_DEFAULT = 2048, /* bytes (= samples) per output buffer */
    SOUND_BUFFERSIZE_MIN = 512,
    SOUND_BUFFERSIZE_MAX = 8192
};

/* The port the service attaches to. */
#define SOUND_PORT_NAME "SoundPort"

/* Field names; register each with ZMNAMEGET for its key. */
#define SOUND_FIELD_ALIAS "ALIAS" /* short: NameId naming the sound, 0 none */
#define SOUND_FIELD_CHANNEL                                                                     \
    "CHANNEL"                               /* long: low 16 bits 0 pair 0 (channels 0, 1), else \
                                               pair 1 (channels 2, 3) */
#define SOUND_FIELD_FILEHANDLE "FILEHANDLE" /* long: far pointer to the sender's FILE */
#define SOUND_FIELD_FILENAME "FILENAME"     /* long: far pointer to a NUL-terminated path */
#define SOUND_FIELD_LENGTH "LENGTH"         /* long: bytes of a MEMORY or FILEHANDLE sound */
#define SOUND_FIELD_LOOP                                                                    \
    "LOOP"                                  /* long: low 16 bits signed: -1 for ever, n > 0 \
                                               n more passes, else none */
#define SOUND_FIELD_MEMORY "MEMORY"         /* long: far pointer to a RIFF WAVE image */
#define SOUND_FIELD_OFFSET "OFFSET"         /* long: byte position of a FILEHANDLE sound */
#define SOUND_FIELD_PORT "PORT"             /* short: PortId that gets SOUND_DONE, 0 none */
#define SOUND_FIELD_PRIORITY "PRIORITY"     /* long: low 8 bits, 0 most important */
#define SOUND_FIELD_BUFFERS "Buffers"       /* short: NameId of a decimal text, 1 to 9 */
#define SOUND_FIELD_BUFFERSIZE "BufferSize" /* short: NameId of a decimal text, 512 to 8192 */
#define SOUND_FIELD_QUEUESIZE "QueueSize"   /* short: NameId of a decimal text, no effect */
#define SOUND_FIELD_ACTIVE "ACTIVE"         /* long: SOUND_SETACTIVE's switch */
#define SOUND_FIELD_NAME "NAME"             /* short: SOUND_DONE's alias */

/* The output format every device plays: PCM, 1 channel, 8-bit unsigned, 11025 samples per
 * second; 127 is silence. */
#define SOUND_SAMPLES_PER_SECOND 11025u
#define SOUND_SILENCE 127u

ORVANE_BEGIN_C

/* The service's port handler: dispatches on the message's type. Always 1. */
OVAUDIO_API uint16_t PM_MAIN(Message* message);

/* The proxy window's dialog procedure (WM_INITDIALOG builds the service's manager,
 * WM_DESTROY destroys it, WM_ACTIVATEAPP releases or reopens the device, MM_WOM_DONE returns a
 * played buffer). For the window system; hosts do not call it. */
OVAUDIO_API BOOL SNDDLGPROC(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

/* The library's exit procedure: does no sound-service work (a host sends SOUND_SHUTDOWN
 * before unloading). Always 1. */
OVAUDIO_API int16_t WEP(int16_t exitType);

ORVANE_END_C

#endif
