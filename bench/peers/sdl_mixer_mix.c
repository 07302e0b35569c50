/* A peer host: SDL2_mixer playing sounds together, one channel each, all started at once, until
 * the last has ended. Through SDL_AUDIODRIVER=disk (SDL_DISKAUDIOFILE the output) it renders:
 * unpaced with SDL_DISKAUDIODELAY=0, in real time without it.
 * Usage: peer_sdl_mixer CHUNK SOUND.wav...   (CHUNK: samples per mixing callback) */
#include <SDL.h>
#include <SDL_mixer.h>
#include <stdio.h>
#include <stdlib.h>

static SDL_sem* gEnded;

/* On SDL's audio thread: wakes the main thread at once, so a render ends with its last sound. */
static void ChannelEnded(int channel) {
    (void)channel;
    SDL_SemPost(gEnded);
}

int main(int argc, char** argv) {
    if (argc < 3) {
        fprintf(stderr, "usage: %s CHUNK SOUND.wav...\n", argv[0]);
        return 2;
    }
    const int chunk = atoi(argv[1]);
    const int sounds = argc - 2;
    SDL_LogSetPriority(SDL_LOG_CATEGORY_AUDIO, SDL_NUM_LOG_PRIORITIES);
    if (SDL_Init(SDL_INIT_AUDIO) != 0 || Mix_OpenAudio(11025, AUDIO_U8, 1, chunk) != 0) {
        fprintf(stderr, "%s: no audio: %s\n", argv[0], SDL_GetError());
        return 1;
    }
    Mix_AllocateChannels(sounds);
    gEnded = SDL_CreateSemaphore(0);
    Mix_ChannelFinished(ChannelEnded);
    Mix_Chunk** loaded = calloc((size_t)sounds, sizeof(Mix_Chunk*));
    for (int i = 0; i < sounds; ++i) {
        loaded[i] = Mix_LoadWAV(argv[i + 2]);
        if (loaded[i] == NULL) {
            fprintf(stderr, "%s: %s\n", argv[i + 2], SDL_GetError());
            return 1;
        }
    }
    Mix_Pause(-1);
    for (int i = 0; i < sounds; ++i) {
        Mix_PlayChannel(i, loaded[i], 0);
    }
    Mix_Resume(-1);
    for (int i = 0; i < sounds; ++i) {
        SDL_SemWait(gEnded);
    }
    Mix_CloseAudio();
    for (int i = 0; i < sounds; ++i) {
        Mix_FreeChunk(loaded[i]);
    }
    free(loaded);
    SDL_DestroySemaphore(gEnded);
    SDL_Quit();
    return 0;
}
