/* The table of functions the codec module (orvane-codec.so, linked to libsndfile and libsoxr)
 * gives the host, which loads it with dlopen on first use. Plain C types only: the module's
 * one export, orvane_codec_table, hands it over. Host and module are built together; the
 * version field catches a module left over from another build. C++ only, for both sides. */
#ifndef ORVANE_APPS_CODEC_MODULE_H
#define ORVANE_APPS_CODEC_MODULE_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define ORVANE_CODEC_VERSION 2u
#define ORVANE_CODEC_TABLE_FUNCTION "orvane_codec_table"
/* The resampler converts up or down by at most this ratio from the device's rate. */
#define ORVANE_CODEC_MAX_RATIO 256
#define ORVANE_CODEC_MIN_RATE 44      /* the device's rate / the ratio, rounded up */
#define ORVANE_CODEC_MAX_RATE 2822400 /* the device's rate * the ratio */
#define ORVANE_CODEC_NAME_SIZE 96
/* The most samples the sink receives at a time. */
#define ORVANE_CODEC_SINK_BLOCK 65536

/* Results of the table's functions. */
#define ORVANE_CODEC_OK 0
#define ORVANE_CODEC_FAILED 1  /* error holds the reason */
#define ORVANE_CODEC_STOPPED 2 /* the sink said stop */

typedef struct OrvaneCodecInfo {
    char container[ORVANE_CODEC_NAME_SIZE]; /* libsndfile's major format name */
    char encoding[ORVANE_CODEC_NAME_SIZE];  /* libsndfile's subtype name */
    int rate;
    int channels;
    int64_t frames;
} OrvaneCodecInfo;

/* Receives count device samples; returns 0 to stop the conversion. */
typedef int (*OrvaneCodecSink)(void* context, const uint8_t* samples, size_t count);
/* Told the share of the input decoded so far, in [0, 1]. */
typedef void (*OrvaneCodecProgress)(void* context, double done);

typedef struct OrvaneCodecTable {
    uint32_t version; /* ORVANE_CODEC_VERSION */
    /* Fills info; ORVANE_CODEC_FAILED with a one-line reason in error otherwise. */
    int (*probe)(const char* path, OrvaneCodecInfo* info, char* error, size_t error_size);
    /* Converts path to device samples at gain_db and hands them to sink in blocks of at most
     * ORVANE_CODEC_SINK_BLOCK; progress may be NULL. ORVANE_CODEC_STOPPED when the sink stopped it.
     * clipped (may be NULL) is set to the samples clamped to 0 or 255, as far as converted. */
    int (*convert)(const char* path, double gain_db, OrvaneCodecSink sink,
                   OrvaneCodecProgress progress, void* context, uint64_t* clipped, char* error,
                   size_t error_size);
} OrvaneCodecTable;

typedef const OrvaneCodecTable* (*OrvaneCodecTableFunction)(void);

#ifdef __cplusplus
}

#include "sound/rules.h"

namespace orvane::codec {

static_assert(ORVANE_CODEC_MIN_RATE ==
              (ovaudio::kDeviceRate + ORVANE_CODEC_MAX_RATIO - 1) / ORVANE_CODEC_MAX_RATIO);
static_assert(ORVANE_CODEC_MAX_RATE == ovaudio::kDeviceRate * ORVANE_CODEC_MAX_RATIO);

// Device samples that frames at rate convert to: frames * the device's rate / rate, to the
// nearest;
// saturates rather than overflowing.
constexpr uint64_t DeviceSamplesOf(int64_t frames, int rate) {
    if (frames <= 0 || rate <= 0) {
        return 0;
    }
    const uint64_t f = static_cast<uint64_t>(frames);
    const uint64_t r = static_cast<uint64_t>(rate);
    const uint64_t whole = f / r;  // split so that nothing overflows
    const uint64_t rest = f % r;
    constexpr uint64_t kDevice = ovaudio::kDeviceRate;
    if (whole > UINT64_MAX / kDevice - 1) {
        return UINT64_MAX;
    }
    return whole * kDevice + (rest * kDevice * 2 + r) / (2 * r);
}

}  // namespace orvane::codec
#endif

#endif
