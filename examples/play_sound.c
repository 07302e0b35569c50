/* A host of the sound service in plain C, with no command-line layer: starts the service,
 * posts one SOUND_PLAY to "SoundPort", drives the time slice and SOUND_TICK from its loop,
 * waits for SOUND_DONE on its own port, and shuts down.
 *
 *   play_sound [SOUND.wav] [--out OUT.wav]
 *
 * Without SOUND it plays a tone that it builds in memory (a MEMORY request); with --out it
 * renders into OUT.wav on the virtual clock instead of playing on the audio device. */
#define _POSIX_C_SOURCE 200809L /* nanosleep */
#include <math.h>
#include <stdio.h>
#include <string.h>
#include <time.h>

#include "orvane/message.h"
#include "orvane/platform/clock.h"
#include "orvane/platform/farptr.h"
#include "orvane/platform/waveout.h"
#include "orvane/platform/window.h"
#include "orvane/sound.h"
#include "orvane/zmpost.h"

enum {
    kTickMs = 10,
    kToneSamples = 11025 / 2, /* half a second */
    kHeaderSize = 44,         /* RIFF, "fmt " of 16 bytes, "data" */
    kDrainMs = 1000           /* after SOUND_DONE, what the device still holds plays out */
};

static unsigned char gTone[kHeaderSize + kToneSamples];
static int gDone;

static void Put32(unsigned char* at, uint32_t value) {
    for (int i = 0; i < 4; ++i) {
        at[i] = (unsigned char)(value >> (8 * i));
    }
}

/* A RIFF WAVE image of a 440 Hz tone in the device format: PCM, mono, 11025 Hz, 8 bits. */
static void BuildTone(void) {
    unsigned char* p = gTone;
    memcpy(p, "RIFF", 4);
    Put32(p + 4, sizeof gTone - 8);
    memcpy(p + 8, "WAVEfmt ", 8);
    Put32(p + 16, 16);
    Put32(p + 20, 1u | 1u << 16); /* PCM, 1 channel */
    Put32(p + 24, SOUND_SAMPLES_PER_SECOND);
    Put32(p + 28, SOUND_SAMPLES_PER_SECOND);
    Put32(p + 32, 1u | 8u << 16); /* 1 byte a sample, 8 bits */
    memcpy(p + 36, "data", 4);
    Put32(p + 40, kToneSamples);
    for (int n = 0; n < kToneSamples; ++n) {
        p[kHeaderSize + n] = (unsigned char)(127 + lround(64 * sin(2 * 3.14159265358979 * 440 * n /
                                                                   SOUND_SAMPLES_PER_SECOND)));
    }
}

static uint16_t OnMessage(Message* message) {
    if (MessageGetType(message) == SOUND_DONE) {
        printf("SOUND_DONE for %s at %u ms\n",
               ZMNAMEGETSTRING(MessageGetShort(message, ZMNAMEGET(SOUND_FIELD_NAME))),
               message->time);
        gDone = 1;
    }
    return 1;
}

static void Post(uint16_t type) {
    Message message;
    MessageInit(&message);
    MessageSetType(&message, type);
    OVPORTPOST(ZMNAMEGET(SOUND_PORT_NAME), &message, 0);
}

/* One turn of the host's loop: window messages (the device's played buffers), then the
 * posted messages, then a tick delivered with everything posted before it. */
static void Step(void) {
    MSG msg;
    while (PeekMessage(&msg, NULL, 0, 0, PM_REMOVE)) {
        DispatchMessage(&msg);
    }
    OVPORTTIMESLICE();
    Post(SOUND_TICK);
    OVPORTTIMESLICE();
}

static void Wait(int rendering) {
    if (rendering) {
        PlatformAdvanceClock(kTickMs);
    } else {
        struct timespec pause = {0, kTickMs * 1000000L};
        nanosleep(&pause, NULL);
    }
}

int main(int argc, char** argv) {
    const char* sound = NULL;
    const char* out = NULL;
    for (int i = 1; i < argc; ++i) {
        if (strcmp(argv[i], "--out") == 0 && i + 1 < argc) {
            out = argv[++i];
        } else {
            sound = argv[i];
        }
    }
    if (out != NULL) {
        PlatformUseVirtualClock(0);
        PlatformSelectWaveBackend("file", out);
    } else if (PlatformSelectWaveBackend("sdl", NULL) != MMSYSERR_NOERROR) {
        fprintf(stderr, "play_sound: no audio device; render instead with --out OUT.wav\n");
        return 1;
    }

    OVPORTINITIALIZE();
    const PortId myPort = ZMNAMEGET("PlaySoundPort");
    OVPORTATTACH(myPort, OnMessage);

    /* The first message goes to the service directly; the service attaches to SoundPort. */
    Message message;
    MessageInit(&message);
    MessageSetType(&message, SOUND_START);
    MessageSetShort(&message, ZMNAMEGET(SOUND_FIELD_BUFFERS), ZMNAMEGET("4"));
    MessageSetShort(&message, ZMNAMEGET(SOUND_FIELD_BUFFERSIZE), ZMNAMEGET("2048"));
    PM_MAIN(&message);

    /* Addresses travel in records as far pointers. */
    FarPointer far;
    MessageInit(&message);
    MessageSetType(&message, SOUND_PLAY);
    if (sound != NULL) {
        far = MapLS(sound, (uint32_t)strlen(sound) + 1);
        MessageSetLong(&message, ZMNAMEGET(SOUND_FIELD_FILENAME), (int32_t)far);
    } else {
        BuildTone();
        far = MapLS(gTone, sizeof gTone);
        MessageSetLong(&message, ZMNAMEGET(SOUND_FIELD_MEMORY), (int32_t)far);
        MessageSetLong(&message, ZMNAMEGET(SOUND_FIELD_LENGTH), (int32_t)sizeof gTone);
    }
    MessageSetShort(&message, ZMNAMEGET(SOUND_FIELD_ALIAS), ZMNAMEGET("example"));
    MessageSetShort(&message, ZMNAMEGET(SOUND_FIELD_PORT), myPort);
    OVPORTPOST(ZMNAMEGET(SOUND_PORT_NAME), &message, 0);

    const int rendering = out != NULL;
    const uint32_t limit = timeGetTime() + 60000;
    while (!gDone && timeGetTime() < limit) {
        Step();
        Wait(rendering);
    }
    for (uint32_t end = timeGetTime() + kDrainMs; timeGetTime() < end;) {
        Step();
        Wait(rendering);
    }

    MessageInit(&message);
    MessageSetType(&message, SOUND_SHUTDOWN);
    OVPORTSEND(ZMNAMEGET(SOUND_PORT_NAME), &message);
    OVPORTDETACH(myPort, OnMessage);
    OVPORTCLOSE();
    PlatformSelectWaveBackend("none", NULL); /* completes a rendered file */
    UnMapLS(far);
    if (out != NULL) {
        printf("rendered into %s\n", out);
    }
    return gDone ? 0 : 1;
}
