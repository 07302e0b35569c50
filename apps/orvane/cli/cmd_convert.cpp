// orvane convert IN OUT: any file libsndfile reads, to what the service plays (PCM, mono,
// 11025 Hz, 8-bit unsigned): mixed down, resampled with libsoxr, scaled by --gain and
// quantised without dither so that digital silence is exactly 127. Everything is checked
// before a sample is read, and the output appears only once it is complete.

#include <cmath>
#include <cstdio>
#include <memory>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "cli/cli_checks.h"
#include "cli/commands.h"
#include "codec/codec.h"
#include "codec/conversion_progress.h"
#include "codec/sample_format.h"
#include "files/device_wave_writer.h"
#include "files/input_file.h"
#include "files/wave_image.h"
#include "text/printable_text.h"

namespace orvane {
namespace {

constexpr double kMaxGainDb = 60;
// Samples copied at a time from a file the service plays as it is.
constexpr uint64_t kCopyBlock = 64 * 1024;

struct ConvertOptions {
    std::string in;
    std::string out;
    double gainDb = 0;
};

// As sox warns: the samples the gain took beyond what a byte holds, when there were any.
void SayClipped(uint64_t clipped) {
    if (clipped > 0) {
        std::fprintf(stderr, "orvane: %llu sample%s clipped\n",
                     static_cast<unsigned long long>(clipped), clipped == 1 ? "" : "s");
    }
}

// Where the samples of a WAVE file that the service plays as it is lie: the "data" chunk the
// service reads, which libsndfile need not pick in a malformed file (it takes the last of two,
// say). Nullopt for any other file.
std::optional<std::pair<uint64_t, uint64_t>> ServiceSamples(const InputFile& file) {
    const WaveReport report = InspectWaveFile(file, 0, file.Size(), WaveAccess::kNamedFile);
    if (!report.riffWave || !report.problem.empty() || !report.readError.empty() ||
        !report.dataOffset || !report.dataBytes) {
        return std::nullopt;
    }
    return std::make_pair(*report.dataOffset, *report.dataBytes);
}

// The copy of a sound the service plays as it is: the samples it reads, scaled about the
// device's silence when there is gain, as the decoder scales the samples of other 8-bit files.
int CopyServiceSamples(const ConvertOptions& options, const InputFile& file, uint64_t offset,
                       uint64_t count) {
    std::string error;
    DeviceWaveWriter writer;
    if (!writer.Open(options.out, error)) {
        return Refuse(options.out + ": " + error);
    }
    const double gain = std::pow(10.0, options.gainDb / 20.0);
    std::vector<uint8_t> block(static_cast<size_t>(std::min<uint64_t>(kCopyBlock, count)));
    std::string failed;  // the file that failed: printed once the progress line is gone
    uint64_t clipped = 0;
    {
        ConversionProgress progress(options.in);
        for (uint64_t done = 0; done < count && failed.empty();) {
            const std::span<uint8_t> part(block.data(),
                                          static_cast<size_t>(std::min(kCopyBlock, count - done)));
            if (!file.ReadAt(offset + done, part, error)) {
                failed = options.in;
                break;
            }
            if (options.gainDb != 0) {
                for (uint8_t& sample : part) {
                    sample = DeviceSample((sample - kDeviceSilence) / kDeviceScale * gain, clipped);
                }
            }
            if (!writer.Append(part, error)) {
                failed = options.out;
            }
            done += part.size();
            progress.Show(static_cast<double>(done) / static_cast<double>(count));
        }
    }
    if (!failed.empty()) {
        return Refuse(failed + ": " + error);
    }
    if (!writer.Commit(error)) {
        return Refuse(options.out + ": " + error);
    }
    SayClipped(clipped);
    return kExitDone;
}

int RunConvert(const ConvertOptions& options) {
    std::string error;
    if (const auto file = InputFile::Open(options.in, error)) {
        if (const auto samples = ServiceSamples(*file)) {
            return CopyServiceSamples(options, *file, samples->first, samples->second);
        }
    }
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
    SayClipped(clipped);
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
