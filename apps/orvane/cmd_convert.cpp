// orvane convert IN OUT: any file libsndfile reads, to what the service plays (PCM, mono,
// 11025 Hz, 8-bit unsigned): mixed down, resampled with libsoxr, scaled by --gain and
// quantised without dither so that digital silence is exactly 127. Everything is checked
// before a sample is read, and the output appears only once it is complete.
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <memory>

#include "cli_checks.h"
#include "codec.h"
#include "commands.h"
#include "conversion_progress.h"
#include "device_wave_writer.h"
#include "printable_text.h"

namespace orvane {
namespace {

constexpr double kMaxGainDb = 60;
struct ConvertOptions {
    std::string in;
    std::string out;
    double gainDb = 0;
};

int RunConvert(const ConvertOptions& options) {
    std::string error;
    codec::AudioInfo info;
    if (!codec::Probe(options.in, info, error) || !codec::RateSupported(info.rate, error)) {
        return Refuse(options.in + ": " + error);
    }
    const uint64_t samples = codec::DeviceSamples(info);
    if (samples > kMaxDeviceWaveSamples) {
        return Refuse(options.in + ": converts to " + std::to_string(samples) +
                      " samples, more than a WAVE file holds (" +
                      std::to_string(kMaxDeviceWaveSamples) + ")");
    }
    DeviceWaveWriter writer;
    if (!writer.Open(options.out, error)) {
        return Refuse(options.out + ": " + error);
    }
    bool writeFailed = false;
    const codec::SampleSink sink = [&writer, &writeFailed](std::span<const uint8_t> block,
                                                           std::string& reason) {
        writeFailed = !writer.Append(block, reason);
        return !writeFailed;
    };
    bool converted = false;
    uint64_t clipped = 0;
    {
        ConversionProgress progress(options.in);  // cleared before any refusal is printed
        codec::ConvertSettings settings;
        settings.gainDb = options.gainDb;
        settings.progress = [&progress](double done) { progress.Show(done); };
        settings.clipped = &clipped;
        converted = codec::Convert(options.in, settings, sink, error);
    }
    if (!converted) {
        return Refuse((writeFailed ? options.out : options.in) + ": " + error);
    }
    if (!writer.Commit(error)) {
        return Refuse(options.out + ": " + error);
    }
    if (clipped > 0) {  // as sox warns: the gain took samples beyond what a byte holds
        std::fprintf(stderr, "orvane: %llu sample%s clipped\n",
                     static_cast<unsigned long long>(clipped), clipped == 1 ? "" : "s");
    }
    return kExitDone;
}

}  // namespace

void AddConvertOptions(CLI::App& command, Runner& run) {
    auto options = std::make_shared<ConvertOptions>();
    command.add_option("IN", options->in, "the sound to convert")->required();
    command.add_option("OUT", options->out, "the WAVE file to write (.wav)")->required();
    OutputNamed(command.get_option("OUT"), ".wav", "convert writes only WAVE files");
    FiniteRange(command.add_option("--gain", options->gainDb, "gain in dB, -60 to 60 (default 0)"),
                -kMaxGainDb, kMaxGainDb);
    command.callback([options, &run] { run = [options] { return RunConvert(*options); }; });
}

}  // namespace orvane
