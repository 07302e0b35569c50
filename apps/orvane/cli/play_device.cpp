// The device, the render's file and its size for a run of orvane play.
#include "cli/play_device.h"

#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "cli/cli_checks.h"
#include "cli/commands.h"
#include "files/device_wave_writer.h"
#include "orvane/sound.h"
#include "play/standard_streams.h"

namespace orvane {

std::optional<HostSettings> ChooseDevice(const PlayOptions& options, OutputFile& render,
                                         int& status) {
    HostSettings settings;
    settings.buffers = options.buffers;
    settings.bufferSize = options.bufferSize;
    settings.device = options.device;
    if (!options.out.empty()) {
        if (!settings.device.empty() && settings.device != "file") {
            status = kExitUsage;
            Refuse("--out renders with the file device, not --device " + settings.device);
            return std::nullopt;
        }
        // The render goes to a file of its own beside OUT, renamed into place once complete,
        // so that OUT is never a partial file; the file device writes it by that file's name.
        // A render for standard output is made in the folder for temporary files and sent
        // whole once complete: the file device writes its header last, and a render is done
        // long before a reader could play it.
        std::string error;
        const bool toOutput = options.out == kStandardStream;
        if (toOutput && !StandardOutputTakesSound(error)) {
            status = kExitRefused;
            Refuse(options.out + ": " + error);
            return std::nullopt;
        }
        std::error_code code;
        const std::filesystem::path temporaryFolder = std::filesystem::temp_directory_path(code);
        const std::string target =
            toOutput ? ((code ? "/tmp" : temporaryFolder) / "orvane-render.wav").string()
                     : options.out;
        if (!render.Open(target, error)) {
            status = kExitRefused;
            Refuse(options.out + ": " + error);
            return std::nullopt;
        }
        settings.outPath = render.temporary();
        settings.device = "file";
        settings.virtualClock = true;
        return settings;
    }
    if (settings.device == "file") {
        status = kExitUsage;
        Refuse("--device file needs --out FILE.wav");
        return std::nullopt;
    }
    if (settings.device.empty()) {
        settings.device = "sdl";
    }
    if (settings.device == "none") {
        // A dry run: a device that takes every buffer and discards it, as the render's file
        // device plays them, on the virtual clock since there is nothing to hear.
        settings.device = kDryRunBackend;
        settings.virtualClock = true;
        return settings;
    }
    if (!AudioDeviceOpens()) {
        status = kExitRefused;
        Refuse("no audio device to play on (the sdl device " +
               std::string(HasWaveBackend("sdl") ? "does not open" : "is not built") +
               "); render to a file instead: orvane play SOUND... --out out.wav");
        return std::nullopt;
    }
    return settings;
}

int PlaceRender(OutputFile& render, const std::string& out, int status) {
    std::string error;
    // The file device writes its header as it first opens: an empty file means the service
    // never opened it (its start failed for want of memory), so there is no render to place.
    struct stat written {};
    if (::stat(render.temporary().c_str(), &written) == 0 && written.st_size == 0) {
        render.Discard();
        return Refuse(out + ": not written: the sound service did not start");
    }
    if (const int failed = WaveFileError(); failed != 0) {
        render.Discard();
        error = std::strerror(failed);
    } else if (out == kStandardStream) {
        const bool copied = CopyToStandardOutput(render.temporary(), error);
        render.Discard();
        return copied ? status : Refuse("standard output: could not be written: " + error);
    } else if (render.Commit(error)) {
        return status;
    }
    return Refuse(out + ": could not be written: " + error);
}

int RenderFitsWave(const PlayOptions& options, const RunSettings& run, bool endless) {
    constexpr uint64_t kMsPerSecond = 1000;
    const uint64_t mostMs = kMaxDeviceWaveSamples * kMsPerSecond / SOUND_SAMPLES_PER_SECOND;
    const uint64_t longest = LongestRunMs(run, endless);
    if (longest <= mostMs) {
        return 0;
    }
    // The limit is reached at the first tick at or after it.
    const std::string most = std::to_string((mostMs - run.tickMs) / kMsPerSecond);
    if (options.maxSeconds) {
        char given[32];
        std::snprintf(given, sizeof given, "%.15g", *options.maxSeconds);
        Refuse("--max-seconds " + std::string(given) +
               ": a render into a WAVE file holds at most " + most + " s (4 GiB of samples)");
        return kExitUsage;
    }
    return Refuse(options.out + ": the run may last up to " +
                  std::to_string(longest / kMsPerSecond) + " s, more than the " + most +
                  " s a WAVE file holds (4 GiB of samples); give --max-seconds " + most +
                  " or less");
}

}  // namespace orvane
