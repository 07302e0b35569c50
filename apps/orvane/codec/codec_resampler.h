// The codec module's resampler: libsoxr set up to convert one channel from a sound's rate to
// the device's.
#ifndef ORVANE_APPS_CODEC_RESAMPLER_H
#define ORVANE_APPS_CODEC_RESAMPLER_H

#include <soxr.h>

#include <memory>

namespace orvane::codec {

struct SoxrDeleter {
    void operator()(soxr_t resampler) const { soxr_delete(resampler); }
};
using Resampler = std::unique_ptr<soxr, SoxrDeleter>;

// A resampler from inputRate to the device's rate, float samples in and out; throws Failure.
Resampler MakeResampler(int inputRate);

}  // namespace orvane::codec

#endif
