// Fuzz target: the codec module's decoding, as `orvane convert` and `info` use it. An
// arbitrary file through the module's probe, then its conversion at no gain and at a gain the
// input chooses. Checked: each call either succeeds or fails with a one-line reason; a file
// that converts also probes; the samples handed over never exceed what the probe said the file
// converts to, and come in blocks of at most the promised size.
#include <cmath>
#include <cstring>
#include <string>

#include "codec/codec_module.h"
#include "fuzz/fuzz_support.h"

// libsndfile leaves a vorbis_info uncleared when a malformed Ogg Vorbis file fails to open (the
// library's leak, not the module's; tests/lsan.supp names it for the test suite).
extern "C" const char* __lsan_default_suppressions() {
    return "leak:vorbis_info_init\n";
}

extern "C" const OrvaneCodecTable* orvane_codec_table();

namespace {

struct Count {
    uint64_t samples = 0;
    bool blocksFit = true;
};

int CountSink(void* context, const uint8_t* samples, size_t count) {
    auto* total = static_cast<Count*>(context);
    total->samples += count;
    total->blocksFit =
        total->blocksFit && samples != nullptr && count > 0 && count <= ORVANE_CODEC_SINK_BLOCK;
    return 1;
}

bool OneLine(const char* error) {
    return error[0] != '\0' && std::strchr(error, '\n') == nullptr;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) {
        return 0;
    }
    const OrvaneCodecTable* table = orvane_codec_table();
    FUZZ_CHECK(table != nullptr && table->version == ORVANE_CODEC_VERSION);
    // The first byte picks the gain: -60 to 67 dB in whole decibels.
    const double gainDb = static_cast<double>(data[0] % 128) - 60;
    const std::string path = fuzz::TempPath("sound");
    fuzz::WriteFile(path, std::string(reinterpret_cast<const char*>(data + 1), size - 1));

    OrvaneCodecInfo info{};
    char error[256] = {};
    const int probed = table->probe(path.c_str(), &info, error, sizeof error);
    FUZZ_CHECK(probed == ORVANE_CODEC_OK || probed == ORVANE_CODEC_FAILED);
    FUZZ_CHECK(probed == ORVANE_CODEC_OK || OneLine(error));
    const uint64_t promised =
        probed == ORVANE_CODEC_OK ? orvane::codec::DeviceSamplesOf(info.frames, info.rate) : 0;
    // Upsampling a long file of a low rate is slow and checks nothing more than a short one.
    if (probed == ORVANE_CODEC_OK && promised > (1u << 22)) {
        return 0;
    }
    for (const double gain : {0.0, gainDb}) {
        Count count;
        error[0] = '\0';
        const int converted = table->convert(path.c_str(), gain, CountSink, nullptr, &count,
                                             nullptr, error, sizeof error);
        FUZZ_CHECK(converted == ORVANE_CODEC_OK || converted == ORVANE_CODEC_FAILED);
        if (converted == ORVANE_CODEC_FAILED) {
            FUZZ_CHECK(OneLine(error));
            continue;
        }
        FUZZ_CHECK(probed == ORVANE_CODEC_OK);
        FUZZ_CHECK(count.blocksFit);
        FUZZ_CHECK(count.samples <= promised);
    }
    return 0;
}
