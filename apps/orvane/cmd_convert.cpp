// orvane convert IN OUT: any file libsndfile reads, to what the service plays (PCM, mono,
// 11025 Hz, 8-bit unsigned): mixed down, resampled at libsamplerate's best quality, and
// quantised without dither so that digital silence is exactly 127.
#include <samplerate.h>
#include <sndfile.h>

#include <cmath>
#include <memory>
#include <vector>

#include "commands.h"
#include "orvane/sound.h"
#include "sample_format.h"
#include "wave_image.h"

namespace orvane {
namespace {

struct ConvertOptions {
    std::string in;
    std::string out;
};

struct SndfileCloser {
    void operator()(SNDFILE* file) const { sf_close(file); }
};

// The frames of in, mixed down to one channel; nullopt with error set when unreadable.
std::optional<std::vector<float>> ReadMono(const std::string& path, int& rate, std::string& error) {
    SF_INFO info{};
    std::unique_ptr<SNDFILE, SndfileCloser> file(sf_open(path.c_str(), SFM_READ, &info));
    if (!file) {
        error = sf_strerror(nullptr);
        return std::nullopt;
    }
    if (info.channels < 1 || info.samplerate < 1) {
        error = "no channels or no sample rate";
        return std::nullopt;
    }
    rate = info.samplerate;
    const size_t channels = static_cast<size_t>(info.channels);
    std::vector<float> frames(channels * 4096);
    std::vector<float> mono;
    for (;;) {
        const sf_count_t got = sf_readf_float(file.get(), frames.data(),
                                              static_cast<sf_count_t>(frames.size() / channels));
        if (got <= 0) {
            break;
        }
        for (sf_count_t f = 0; f < got; ++f) {
            double sum = 0;
            for (size_t c = 0; c < channels; ++c) {
                sum += frames[static_cast<size_t>(f) * channels + c];
            }
            mono.push_back(static_cast<float>(sum / static_cast<double>(channels)));
        }
    }
    if (sf_error(file.get()) != SF_ERR_NO_ERROR) {
        error = sf_strerror(file.get());
        return std::nullopt;
    }
    return mono;
}

// mono at rate, resampled to the device rate; nullopt with error set when it fails.
std::optional<std::vector<float>> Resample(std::vector<float> mono, int rate, std::string& error) {
    if (rate == static_cast<int>(SOUND_SAMPLES_PER_SECOND) || mono.empty()) {
        return mono;
    }
    const double ratio = static_cast<double>(SOUND_SAMPLES_PER_SECOND) / rate;
    std::vector<float> out(
        static_cast<size_t>(std::ceil(static_cast<double>(mono.size()) * ratio)) + 16);
    SRC_DATA data{};
    data.data_in = mono.data();
    data.input_frames = static_cast<long>(mono.size());
    data.data_out = out.data();
    data.output_frames = static_cast<long>(out.size());
    data.src_ratio = ratio;
    const int result = src_simple(&data, SRC_SINC_BEST_QUALITY, 1);
    if (result != 0) {
        error = src_strerror(result);
        return std::nullopt;
    }
    out.resize(static_cast<size_t>(data.output_frames_gen));
    return out;
}

int RunConvert(const ConvertOptions& options) {
    std::string error;
    int rate = 0;
    auto mono = ReadMono(options.in, rate, error);
    if (!mono) {
        return Refuse(options.in + ": " + error);
    }
    auto resampled = Resample(std::move(*mono), rate, error);
    if (!resampled) {
        return Refuse(options.in + ": resampling failed: " + error);
    }
    std::vector<uint8_t> samples(resampled->size());
    for (size_t i = 0; i < samples.size(); ++i) {
        samples[i] = DeviceSample((*resampled)[i]);
    }
    if (!WriteDeviceWave(options.out, samples, error)) {
        return Refuse(options.out + ": " + error);
    }
    return kExitDone;
}

}  // namespace

void AddConvertCommand(CLI::App& app, Runner& run) {
    auto options = std::make_shared<ConvertOptions>();
    CLI::App* sub = app.add_subcommand(
        "convert",
        "Convert any sound file libsndfile reads into what the service plays: PCM, "
        "mono, 11025 Hz, 8-bit (silence at 127)");
    sub->add_option("IN", options->in, "the sound to convert")->required();
    sub->add_option("OUT", options->out, "the WAVE file to write")->required();
    sub->callback([options, &run] { run = [options] { return RunConvert(*options); }; });
}

}  // namespace orvane
