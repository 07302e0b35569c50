/* Wave output: the waveOut calls, their records and result codes, and the host's choice of
 * device.
 *
 * The host chooses the device behind the calls with PlatformSelectWaveBackend before it is
 * opened: "none" (no device), "file" (plays into a WAVE file in the clock's time), "sdl" (a
 * real audio device through SDL2, when built with it), "capture" (the test device, see
 * wavecapture.h) or "discard" (takes every buffer and discards it, in the clock's time as the
 * "file" device plays, without a file: a dry run). Every device plays one format: PCM, 1
 * channel, 8 bits, 11025 samples per second. A device opens once at a time.
 *
 * The "file" device renders a selection into one file on one timeline that starts at the
 * device's first open after the selection: sample n of the file is what the device plays
 * n / 11025 s after that open. Silence (127) fills the time before the first buffer, every gap
 * and the time the device is closed; a reopen continues the same file. It has no thread: it
 * plays up to timeGetTime() whenever a waveOut call or the host's message loop asks, so under a
 * virtual clock the file is the same on every run. The file is a complete WAVE file whenever
 * the device is closed. It ends at the last close or, when the host selects a backend again
 * (any, "none" too) while the device is closed, at the time of that selection. A process that
 * ends with the device open keeps what had played by the device's last update. The first
 * failure to create or write the file (PlatformWaveFileError) ends it where it stands: the
 * device goes on in time and writes nothing more, and the header never claims more than the
 * file holds. The device prints nothing on a failure.
 *
 * The "sdl" device loads SDL2 (libSDL2-2.0.so.0) when it is selected; a process that never
 * selects it does not load SDL. Selecting it fails with MMSYSERR_NODRIVER where SDL2 is not
 * installed or its audio does not start.
 *
 * Buffers play back to back in the order written. A played buffer comes back as MM_WOM_DONE
 * posted to the window given at open, wParam the device handle and lParam the WAVEHDR*; the
 * device also posts MM_WOM_OPEN after opening and MM_WOM_CLOSE after closing. While a header
 * is written and not yet returned, the device owns its dwFlags and lpNext; its owner reads them
 * again after MM_WOM_DONE. Call the waveOut functions from the host's thread.
 */
#ifndef ORVANE_PLATFORM_WAVEOUT_H
#define ORVANE_PLATFORM_WAVEOUT_H

#include "orvane/platform/types.h"

ORVANE_BEGIN_C

typedef UINT MMRESULT;
typedef struct HWAVEOUT__* HWAVEOUT;

/* Results: 0 for success, a distinct code for each way of failing. */
#define MMSYSERR_NOERROR 0u
#define MMSYSERR_ERROR 1u       /* the device could not be started (file, audio system) */
#define MMSYSERR_BADDEVICEID 2u /* no device with that number */
#define MMSYSERR_ALLOCATED 4u   /* the device is open already */
#define MMSYSERR_INVALHANDLE 5u /* not an open device's handle */
#define MMSYSERR_NODRIVER 6u    /* there is no device at all, or no such backend */
#define MMSYSERR_NOMEM 7u       /* memory could not be had */
#define MMSYSERR_INVALFLAG 10u  /* a flag that is not understood */
#define MMSYSERR_INVALPARAM 11u /* a null or malformed argument */
#define WAVERR_BADFORMAT 32u    /* a format the device cannot play */
#define WAVERR_STILLPLAYING 33u /* buffers are still in the device's queue */
#define WAVERR_UNPREPARED 34u   /* the header has not been prepared */

/* waveOutOpen: any device that can play the format. */
#define WAVE_MAPPER 0xFFFFFFFFu

/* waveOutOpen flags. */
#define WAVE_FORMAT_QUERY 0x00000001u /* only ask whether the format can be played */
#define WAVE_ALLOWSYNC 0x00000002u    /* accepted; every device here is asynchronous */
#define CALLBACK_TYPEMASK 0x00070000u
#define CALLBACK_NULL 0x00000000u     /* no notification */
#define CALLBACK_WINDOW 0x00010000u   /* dwCallback is the HWND that gets MM_WOM_* */
#define CALLBACK_TASK 0x00020000u     /* refused: MMSYSERR_INVALFLAG */
#define CALLBACK_FUNCTION 0x00030000u /* refused: MMSYSERR_INVALFLAG */

/* Window messages of an open device, and the same numbers as callback messages. */
#define MM_WOM_OPEN 0x03BBu
#define MM_WOM_CLOSE 0x03BCu
#define MM_WOM_DONE 0x03BDu
#define WOM_OPEN MM_WOM_OPEN
#define WOM_CLOSE MM_WOM_CLOSE
#define WOM_DONE MM_WOM_DONE

#define WAVE_FORMAT_PCM 1u

/* The format record's common part, 14 bytes as in a RIFF "fmt " chunk. */
typedef struct __attribute__((packed, aligned(2))) WAVEFORMAT {
    WORD wFormatTag; /* WAVE_FORMAT_PCM */
    WORD nChannels;
    DWORD nSamplesPerSec;
    DWORD nAvgBytesPerSec;
    WORD nBlockAlign; /* bytes per sample frame */
} WAVEFORMAT;

/* A PCM format record, 16 bytes: byte for byte a PCM "fmt " chunk's contents. */
typedef struct PCMWAVEFORMAT {
    WAVEFORMAT wf;
    WORD wBitsPerSample;
} PCMWAVEFORMAT;

ORVANE_STATIC_ASSERT(sizeof(WAVEFORMAT) == 14, "WAVEFORMAT is 14 bytes");
ORVANE_STATIC_ASSERT(sizeof(PCMWAVEFORMAT) == 16, "PCMWAVEFORMAT is 16 bytes");

/* Header flags. */
#define WHDR_DONE 0x00000001u      /* returned by the device */
#define WHDR_PREPARED 0x00000002u  /* prepared for this device */
#define WHDR_BEGINLOOP 0x00000004u /* ignored */
#define WHDR_ENDLOOP 0x00000008u   /* ignored */
#define WHDR_INQUEUE 0x00000010u   /* written and not yet returned */

/* A buffer header, with native pointers: pass sizeof(WAVEHDR) as its size. */
typedef struct WAVEHDR {
    char* lpData;           /* the samples */
    DWORD dwBufferLength;   /* bytes at lpData */
    DWORD dwBytesRecorded;  /* unused by output */
    uintptr_t dwUser;       /* the owner's */
    DWORD dwFlags;          /* WHDR_ flags */
    DWORD dwLoops;          /* ignored */
    struct WAVEHDR* lpNext; /* the device's, while the header is in its queue */
    uintptr_t reserved;     /* the device's */
} WAVEHDR;

/* ---- The calls ---------------------------------------------------------------------------- */

/* Number of devices of the selected backend: 0 for "none", 1 for the others. Cannot fail. */
OVPLATFORM_API UINT waveOutGetNumDevs(void);
/* Opens device (0, or WAVE_MAPPER) for format, which points to a PCMWAVEFORMAT when its tag
 * is WAVE_FORMAT_PCM. With WAVE_FORMAT_QUERY only answers whether the format plays (device may
 * be null; nothing is opened). With CALLBACK_WINDOW, callback is the window that gets the
 * MM_WOM_ messages; instance is not used. Fails with MMSYSERR_INVALFLAG (unknown flag, a
 * callback kind other than null or window), MMSYSERR_INVALPARAM (null format or device, or a
 * callback that is not a window), MMSYSERR_NODRIVER (no device), MMSYSERR_BADDEVICEID,
 * WAVERR_BADFORMAT, MMSYSERR_ALLOCATED (already open), MMSYSERR_ERROR (could not be started),
 * MMSYSERR_NOMEM (memory ran out: nothing was started or posted); *device is written only on
 * success. A window-notified device makes room in the message queue before it starts, so its
 * MM_WOM_ messages need no memory while the host takes them off the queue as they come. */
OVPLATFORM_API MMRESULT waveOutOpen(HWAVEOUT* device, UINT deviceId, const WAVEFORMAT* format,
                                    uintptr_t callback, uintptr_t instance, DWORD flags);
/* Prepares header (size bytes, at least sizeof(WAVEHDR)) for writing: sets WHDR_PREPARED;
 * preparing a prepared header is no error. Fails with MMSYSERR_INVALHANDLE,
 * MMSYSERR_INVALPARAM (null header, short size, no data for a nonzero length) and
 * WAVERR_STILLPLAYING (the header is in the queue). */
OVPLATFORM_API MMRESULT waveOutPrepareHeader(HWAVEOUT device, WAVEHDR* header, UINT size);
/* Clears WHDR_PREPARED; unpreparing an unprepared header is no error. Fails with
 * MMSYSERR_INVALHANDLE, MMSYSERR_INVALPARAM and WAVERR_STILLPLAYING. */
OVPLATFORM_API MMRESULT waveOutUnprepareHeader(HWAVEOUT device, WAVEHDR* header, UINT size);
/* Queues header's buffer to play after the buffers written before it: clears WHDR_DONE, sets
 * WHDR_INQUEUE. Fails with MMSYSERR_INVALHANDLE, MMSYSERR_INVALPARAM, WAVERR_UNPREPARED and
 * WAVERR_STILLPLAYING (written already and not yet returned); nothing is queued then. */
OVPLATFORM_API MMRESULT waveOutWrite(HWAVEOUT device, WAVEHDR* header, UINT size);
/* Stops playing and returns every buffer the device holds at once, in the order written, each
 * marked WHDR_DONE with its MM_WOM_DONE posted. Fails with MMSYSERR_INVALHANDLE only. */
OVPLATFORM_API MMRESULT waveOutReset(HWAVEOUT device);
/* Closes the device; the handle is dead from then on. Fails with MMSYSERR_INVALHANDLE, and
 * with WAVERR_STILLPLAYING while buffers are still queued (the device stays open). */
OVPLATFORM_API MMRESULT waveOutClose(HWAVEOUT device);

/* ---- The host's choice of device -------------------------------------------------------- */

/* Selects the backend called name for the devices opened from now on; option is the WAVE
 * file's path for "file" and is ignored by the others. The default is "none". The backend
 * selected before is let go first (a "file" selection's file ends then). Fails with
 * MMSYSERR_ALLOCATED while a device is open (nothing changes), MMSYSERR_NODRIVER for an
 * unknown name or an audio system that cannot start, MMSYSERR_INVALPARAM for "file" without a
 * path, MMSYSERR_NOMEM when memory ran out; after these last three "none" is selected. */
OVPLATFORM_API MMRESULT PlatformSelectWaveBackend(const char* name, const char* option);
/* Name of the selected backend. */
OVPLATFORM_API const char* PlatformSelectedWaveBackend(void);
/* Name of the index-th backend built in, or null past the last: for a host's help text.
 * "capture" is the test device (see wavecapture.h): it plays nothing and returns buffers only
 * when a test says so, so a host's list of devices for users leaves it out. */
OVPLATFORM_API const char* PlatformWaveBackendName(UINT index);
/* Gaps in playing since the backend was selected: the times the device ran out of buffers and
 * then got another one, playing silence (127) in between. The time before the first buffer
 * after an open or a reset does not count, nor the time the device is closed. 0 for backends that
 * do not play in time. */
OVPLATFORM_API DWORD PlatformWaveUnderruns(void);
/* Buffers written to the open device and not yet returned, for every backend; 0 when no
 * device is open. The device first plays up to timeGetTime(), as the host's message loop has
 * it do, so a buffer that has played by now is returned (MM_WOM_DONE posted) and not counted.
 * Cannot fail. */
OVPLATFORM_API UINT PlatformWaveQueuedBuffers(void);
/* Sample frames the selected backend's device takes from its queue at a time: 512 for "sdl"
 * (one SDL callback), 0 for backends that take each buffer whole. A buffer whose length is
 * not a multiple of it ends inside a pull, which goes on into the next buffer at once: that
 * one must already be written, or the rest of the pull is a gap. Cannot fail. */
OVPLATFORM_API UINT PlatformWavePullFrames(void);
/* 0 while every write of the file device since it was last selected has succeeded
   (and, once it was closed or deselected, its header was written too); otherwise the
   errno of the first failure. Still readable after PlatformSelectWaveBackend("none")
   ends the file; cleared when the file device is selected again. */
OVPLATFORM_API int PlatformWaveFileError(void);

/* ---- Watching what the device plays ----------------------------------------------------- */

/* One buffer of the open device, as a tap sees it. */
typedef struct PLATFORMWAVEBUFFER {
    DWORD sequence;  /* 1 for the first buffer written after the backend was selected, then 2... */
    DWORD length;    /* its dwBufferLength */
    DWORD writtenAt; /* timeGetTime() of its waveOutWrite */
    /* PLATFORM_WAVE_PLAYED only (0 otherwise): the clock time its first sample played and the
     * time its last played sample ended. The "file" device gives the time of their place in
     * the file (sample n at the first open's time + n / 11025 s); a device that plays in real
     * time gives the time it returned the buffer, and that less the played bytes' duration. */
    DWORD playedFrom;
    DWORD playedTo;
    DWORD playedBytes;   /* PLATFORM_WAVE_PLAYED: length, or fewer when a reset cut it short */
    DWORD gapBefore;     /* PLATFORM_WAVE_PLAYED: 1 when the device ran out of buffers and played
                          * silence between the buffer before it and this one (a gap that
                          * PlatformWaveUnderruns counts), else 0 */
    const BYTE* samples; /* PLATFORM_WAVE_WRITTEN: its length bytes, readable during the call;
                          * null otherwise */
} PLATFORMWAVEBUFFER;

/* The tap's events. */
#define PLATFORM_WAVE_WRITTEN 1u /* the device has taken the buffer to play */
#define PLATFORM_WAVE_PLAYED 2u  /* the device has returned it (played, or cut by a reset) */

typedef void (*PLATFORMWAVETAP)(UINT event, const PLATFORMWAVEBUFFER* buffer, void* context);

/* Installs tap (null: none, the default) to hear of every buffer the open device takes and
 * returns, with context passed back. The tap runs on the host's thread, never under a device
 * lock: PLATFORM_WAVE_WRITTEN inside waveOutWrite, after the buffer is queued;
 * PLATFORM_WAVE_PLAYED, in the order the buffers were written, from the next waveOutWrite,
 * waveOutReset, waveOutClose, PlatformWaveQueuedBuffers or message-loop call after the device
 * returned the buffer, before that call returns (a device's own thread only notes the
 * return). Up to 64 returned buffers wait for their report; a device left longer without any
 * of those calls drops the oldest reports. The tap must not call the waveOut functions.
 * Cannot fail. */
OVPLATFORM_API void PlatformSetWaveTap(PLATFORMWAVETAP tap, void* context);

ORVANE_END_C

#endif
