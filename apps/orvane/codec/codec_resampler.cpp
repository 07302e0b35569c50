// The codec module's resampler.
#include "codec/codec_resampler.h"

#include <string>

#include "codec/codec_decoder.h"
#include "codec/codec_module.h"

namespace orvane::codec {
namespace {

constexpr int kDeviceRate = static_cast<int>(ovaudio::kDeviceRate);

// The resampler's recipe: 20-bit precision, linear phase. scripts/measure-convert chose it: faster
// than sox on an hour of CD audio, and within 57 dB of sox's own conversion for speech.
constexpr unsigned long kSoxrRecipe = SOXR_HQ;

}  // namespace

Resampler MakeResampler(int inputRate) {
    soxr_error_t error = nullptr;
    const soxr_io_spec_t io = soxr_io_spec(SOXR_FLOAT32_I, SOXR_FLOAT32_I);
    const soxr_quality_spec_t quality = soxr_quality_spec(kSoxrRecipe, 0);
    const soxr_runtime_spec_t runtime = soxr_runtime_spec(1);
    Resampler resampler(soxr_create(inputRate, kDeviceRate, 1, &error, &io, &quality, &runtime));
    if (!resampler || error != nullptr) {
        throw Failure{std::string("the resampler cannot be set up (") +
                      (error != nullptr ? error : "no reason given") + ")"};
    }
    return resampler;
}

}  // namespace orvane::codec
