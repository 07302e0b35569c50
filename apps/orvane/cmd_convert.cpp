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
#include "device_wave_writer.h"
#include "printable_text.h"

namespace orvane {
namespace {

constexpr double kMaxGainDb = 60;
// The progress line appears once a conversion has run this long, and changes at most this
// often: short conversions print nothing.
constexpr auto kProgressDelay = std::chrono::milliseconds(500);
constexpr auto kProgressInterval = std::chrono::milliseconds(100);

struct ConvertOptions {
    std::string in;
    std::string out;
    double gainDb = 0;
};

// "orvane: converting IN: 42%" on a terminal, rewritten in place and cleared at the end.
class ProgressLine {
  public:
    explicit ProgressLine(const std::string& in)
        : in_(Printable(in)), shown_(isatty(STDERR_FILENO) != 0), start_(Clock::now()) {}
    ~ProgressLine() {
        if (printed_) {
            std::fprintf(stderr, "\r\033[K");
            std::fflush(stderr);
        }
    }
    ProgressLine(const ProgressLine&) = delete;
    ProgressLine& operator=(const ProgressLine&) = delete;

    void Show(double done) {
        if (!shown_) {
            return;
        }
        const Clock::time_point now = Clock::now();
        if (now - start_ < kProgressDelay || (printed_ && now - last_ < kProgressInterval)) {
            return;
        }
        last_ = now;
        printed_ = true;
        std::fprintf(stderr, "\rorvane: converting %s: %3d%%", in_.c_str(),
                     static_cast<int>(std::floor(done * 100)));
        std::fflush(stderr);
    }

  private:
    using Clock = std::chrono::steady_clock;
    std::string in_;
    bool shown_;
    bool printed_ = false;
    Clock::time_point start_;
    Clock::time_point last_;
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
        ProgressLine progress(options.in);  // cleared before any refusal is printed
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
