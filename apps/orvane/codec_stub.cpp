// TEMPORARY stand-in for the codec module, until the streaming one lands: the same calls,
// done the way `orvane convert` does them on this branch (whole file, libsamplerate), so that
// a sound converted for playing holds exactly what convert writes. Removed when codec.cpp
// comes in.
#include <samplerate.h>
#include <sndfile.h>

#include <cmath>
#include <memory>
#include <vector>

#include "codec.h"
#include "input_file.h"
#include "orvane/sound.h"
#include "sample_format.h"

namespace orvane::codec {
namespace {

// Decodes a sound with libsndfile, averages its channels to mono, resamples it with libsamplerate
// when its rate is not the device's, and hands device samples to the sink in blocks. Probe and
// Convert both start in OpenSound, whose checks on channels and rate let the later divisions go
// unguarded. Failures come back as false, with the reason in error. Convert holds the entire sound
// in memory before the sink gets its first block, so a decoding or resampling failure reaches the
// caller with nothing yet handed out.
struct SndfileCloser {
    void operator()(SNDFILE* file) const { sf_close(file); }
};

// libsndfile expects a zeroed SF_INFO when it opens a file for reading, so callers must pass one;
// both do.
std::unique_ptr<SNDFILE, SndfileCloser> OpenSound(const std::string& path, SF_INFO& info,
                                                  std::string& error) {
    if (!InputFile::Open(path, error)) {
        return nullptr;
    }
    std::unique_ptr<SNDFILE, SndfileCloser> file(sf_open(path.c_str(), SFM_READ, &info));
    if (!file) {
        error = sf_strerror(nullptr);
        return nullptr;
    }
    if (info.channels < 1 || info.samplerate < 1) {
        error = "no channels or no sample rate";
        return nullptr;
    }
    return file;
}

std::string MajorName(int format) {
    SF_FORMAT_INFO info{};
    // The mask drops the subtype bits, because the lookup by major format matches the container
    // alone.
    info.format = format & SF_FORMAT_TYPEMASK;
    if (sf_command(nullptr, SFC_GET_FORMAT_INFO, &info, sizeof info) != 0 || info.name == nullptr) {
        return "unknown";
    }
    return info.name;
}

}  // namespace

bool Probe(const std::string& path, AudioInfo& info, std::string& error) {
    SF_INFO found{};
    auto file = OpenSound(path, found, error);
    if (!file) {
        return false;
    }
    info.container = MajorName(found.format);
    info.encoding.clear();
    info.rate = found.samplerate;
    info.channels = found.channels;
    info.frames = found.frames;
    info.seconds = static_cast<double>(found.frames) / found.samplerate;
    return true;
}

bool Convert(const std::string& path, const ConvertSettings&, const SampleSink& sink,
             std::string& error) {
    SF_INFO info{};
    auto file = OpenSound(path, info, error);
    if (!file) {
        return false;
    }
    const size_t channels = static_cast<size_t>(info.channels);
    std::vector<float> frames(channels * 4096);
    std::vector<float> mono;
    for (;;) {
        const sf_count_t got = sf_readf_float(file.get(), frames.data(),
                                              static_cast<sf_count_t>(frames.size() / channels));
        // Both the end of the sound and a decoding failure stop the loop; sf_error below tells
        // them apart.
        if (got <= 0) {
            break;
        }
        for (sf_count_t f = 0; f < got; ++f) {
            double sum = 0;
            for (size_t c = 0; c < channels; ++c) {
                sum += frames[static_cast<size_t>(f) * channels + c];
            }
            // The mean, not the sum, keeps full-scale channels in range: 0.5 and 0.25 give 0.375.
            mono.push_back(static_cast<float>(sum / static_cast<double>(channels)));
        }
    }
    if (sf_error(file.get()) != SF_ERR_NO_ERROR) {
        error = sf_strerror(file.get());
        return false;
    }
    std::vector<float> out = std::move(mono);
    if (info.samplerate != static_cast<int>(SOUND_SAMPLES_PER_SECOND) && !out.empty()) {
        const double ratio = static_cast<double>(SOUND_SAMPLES_PER_SECOND) / info.samplerate;
        // Rounds up and leaves 16 samples to spare for the resampler: 1001 samples at a ratio of
        // 0.25 make 251 + 16 = 267.
        std::vector<float> resampled(
            static_cast<size_t>(std::ceil(static_cast<double>(out.size()) * ratio)) + 16);
        SRC_DATA data{};
        data.data_in = out.data();
        data.input_frames = static_cast<long>(out.size());
        data.data_out = resampled.data();
        data.output_frames = static_cast<long>(resampled.size());
        data.src_ratio = ratio;
        const int result = src_simple(&data, SRC_SINC_BEST_QUALITY, 1);
        if (result != 0) {
            error = src_strerror(result);
            return false;
        }
        // Cuts the spare room off, so that unwritten zeros are not played as sound.
        resampled.resize(static_cast<size_t>(data.output_frames_gen));
        out = std::move(resampled);
    }
    std::vector<uint8_t> block;
    for (size_t at = 0; at < out.size(); at += kSinkBlockSamples) {
        block.clear();
        for (size_t i = at; i < std::min(out.size(), at + kSinkBlockSamples); ++i) {
            block.push_back(DeviceSample(out[i]));
        }
        // The sink gets error too, so a sink that refuses a block can leave its own reason there.
        if (!sink(block, error)) {
            return false;
        }
    }
    return true;
}

// An estimate from the header's numbers, rounded to the nearest sample. Convert does not use it:
// its length comes from the frames decoded and what the resampler generates.
uint64_t DeviceSamples(const AudioInfo& info) {
    if (info.rate <= 0 || info.frames <= 0) {
        return 0;
    }
    return static_cast<uint64_t>(
        std::llround(static_cast<double>(info.frames) * SOUND_SAMPLES_PER_SECOND / info.rate));
}

bool RateSupported(int rate, std::string& error) {
    if (rate < 1) {
        error = "no sample rate";
        return false;
    }
    return true;
}

}  // namespace orvane::codec
