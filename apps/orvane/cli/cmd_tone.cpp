// orvane tone OUT: a sine tone in the device format, so the system can be tried without a
// sound file of one's own.
#include <cmath>
#include <numbers>
#include <vector>

#include "cli/cli_checks.h"
#include "cli/commands.h"
#include "codec/sample_format.h"
#include "files/device_wave_writer.h"
#include "orvane/sound.h"

namespace orvane {
namespace {

constexpr double kToneLevel = 0.5;  // half of full scale: loud enough, never clipped
constexpr double kMinSeconds = 0.001;
constexpr double kMaxSeconds = 3600;  // an hour: 40 MB of samples

struct ToneOptions {
    std::string out;
    double hz = 440;
    double seconds = 1;
};

int RunTone(const ToneOptions& options) {
    const double rate = SOUND_SAMPLES_PER_SECOND;
    const size_t count = static_cast<size_t>(std::llround(options.seconds * rate));
    std::vector<uint8_t> samples(count);
    for (size_t n = 0; n < count; ++n) {
        const double phase = 2 * std::numbers::pi * options.hz * static_cast<double>(n) / rate;
        samples[n] = DeviceSample(kToneLevel * std::sin(phase));
    }
    std::string error;
    if (!WriteDeviceWave(options.out, samples, error)) {
        return Refuse(options.out + ": " + error);
    }
    return kExitDone;
}

}  // namespace

void AddToneOptions(CLI::App& command, Runner& run) {
    auto options = std::make_shared<ToneOptions>();
    command.add_option("OUT", options->out, "the WAVE file to write")->required();
    FiniteRange(
        command.add_option("--hz", options->hz,
                           "frequency in Hz, 1 to 5512.5 (half the device rate; default 440)"),
        1.0, SOUND_SAMPLES_PER_SECOND / 2.0);
    FiniteRange(command.add_option("--seconds", options->seconds,
                                   "length in seconds, 0.001 to 3600 (default 1)"),
                kMinSeconds, kMaxSeconds);
    command.callback([options, &run] { run = [options] { return RunTone(*options); }; });
}

}  // namespace orvane
