// orvane play SOUND...: plays sounds and cue files through the sound service on a device, or
// renders what the device would have played into a WAVE file on the virtual clock.

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "channel_model.h"
#include "cli_checks.h"
#include "commands.h"
#include "cue_file.h"
#include "orvane/platform/waveout.h"
#include "orvane/sound.h"
#include "play_run.h"
#include "prepared_sound.h"
#include "wave_image.h"

namespace orvane {
namespace {

constexpr int kTickMin = 1;
constexpr int kTickMax = 1000;
constexpr double kRenderMaxSeconds = 600;
// --max-seconds: no more than the 32-bit millisecond clock counts (less than a millisecond is one).
constexpr double kMaxLimitSeconds = 4294967;

struct PlayOptions {
    std::vector<std::string> sounds;
    std::string out;
    int buffers = SOUND_BUFFERS_DEFAULT;
    int bufferSize = SOUND_BUFFERSIZE_DEFAULT;
    std::string device;
    int tick = 10;
    std::string cues;
    bool verbose = false;
    std::string timeline;
    std::optional<double> maxSeconds;
};

// A --max-seconds limit in milliseconds of the run's clock: rounded to the nearest one but at
// least 1, since 0 means no limit, and no more than the 32-bit clock counts.
uint32_t LimitMs(double seconds) {
    if (seconds <= 0) {
        return 0;
    }
    constexpr double kMsPerSecond = 1000;
    const double ms = std::min(std::round(seconds * kMsPerSecond), double{UINT32_MAX});
    return std::max<uint32_t>(1, static_cast<uint32_t>(ms));
}

// Cue lines read from standard input are refused as "<stdin>:LINE: ...".
constexpr const char* kStandardInputName = "<stdin>";

std::string CuesName(const PlayOptions& options) {
    return options.cues == "-" ? kStandardInputName : options.cues;
}

// The command line's sounds at time 0, then the cue file's lines; false after refusals.
bool GatherCues(const PlayOptions& options, std::vector<Cue>& cues) {
    for (const std::string& path : options.sounds) {
        Cue cue;
        cue.path = path;
        cues.push_back(cue);
    }
    if (options.cues.empty()) {
        return true;
    }
    // "-" reads the cues from standard input; their paths are then taken from here.
    const bool fromInput = options.cues == "-";
    const std::string name = CuesName(options);
    std::string error;
    std::string text;
    if (fromInput) {
        auto read = ReadCueStream(stdin, error);
        if (read) {
            text = std::move(*read);
        }
    } else if (auto bytes = ReadWholeFile(options.cues, error)) {
        text.assign(bytes->begin(), bytes->end());
    }
    if (!error.empty()) {
        Refuse(name + ": " + error);
        return false;
    }
    const std::string folder =
        fromInput ? "" : std::filesystem::path(options.cues).parent_path().string();
    CueList list = ParseCues(text, folder);
    for (const CueError& e : list.errors) {
        Refuse(name + ":" + std::to_string(e.line) + ": " + e.reason);
    }
    cues.insert(cues.end(), list.cues.begin(), list.cues.end());
    return list.errors.empty();
}

// Every play cue's sound checked, then, when all pass, loaded (read or converted into memory
// where the request needs it); false after refusals.
bool PrepareSounds(const PlayOptions& options, const std::vector<Cue>& cues,
                   std::vector<std::unique_ptr<PreparedSound>>& prepared) {
    const auto refuse = [&options](const Cue& cue, const std::string& reason) {
        const std::string where =
            cue.line == 0 ? "" : CuesName(options) + ":" + std::to_string(cue.line) + ": ";
        Refuse(where + cue.path + ": " + reason);
    };
    bool ok = true;
    prepared.resize(cues.size());
    for (size_t i = 0; i < cues.size(); ++i) {
        std::string reason;
        if (cues[i].kind == CueKind::kPlay && !(prepared[i] = PrepareSound(cues[i], reason))) {
            refuse(cues[i], reason);
            ok = false;
        }
    }
    SoundLoader loader;
    for (size_t i = 0; ok && i < cues.size(); ++i) {
        std::string reason;
        bool converted = false;
        if (prepared[i] && !loader.Load(*prepared[i], converted, reason)) {
            refuse(cues[i], reason);
            ok = false;
        }
        if (converted && options.verbose) {
            std::printf("0.000 converted %s (%s) into memory\n", prepared[i]->path.c_str(),
                        DescribeConverted(*prepared[i]->converted).c_str());
        }
    }
    return ok;
}

// The files the run writes must not be ones it reads: the file device empties --out when the
// service opens it, before a sound read by name has played, and the timeline is written over
// its path at the end. False after a refusal for each output that names an input.
bool OutputsSpareInputs(const PlayOptions& options, const std::vector<Cue>& cues) {
    std::vector<std::string> inputs;
    if (!options.cues.empty() && options.cues != "-") {
        inputs.push_back(options.cues);
    }
    for (const Cue& cue : cues) {
        if (cue.kind == CueKind::kPlay) {
            inputs.push_back(cue.path);
        }
    }
    bool ok = true;
    for (const auto& [option, output] :
         {std::pair{"--out", &options.out}, std::pair{"--timeline", &options.timeline}}) {
        for (const std::string& input : inputs) {
            std::error_code error;
            if (!output->empty() && std::filesystem::equivalent(*output, input, error)) {
                Refuse(*output + ": " + option + " would overwrite the input " + input);
                ok = false;
                break;
            }
        }
    }
    return ok;
}

bool HasBackend(const std::string& name) {
    for (UINT i = 0; const char* backend = PlatformWaveBackendName(i); ++i) {
        if (name == backend) {
            return true;
        }
    }
    return false;
}

// Whether the real device opens; the device is closed again at once.
bool AudioDeviceOpens() {
    if (!HasBackend("sdl") || PlatformSelectWaveBackend("sdl", nullptr) != MMSYSERR_NOERROR ||
        waveOutGetNumDevs() == 0) {
        return false;
    }
    PCMWAVEFORMAT format{};
    format.wf.wFormatTag = WAVE_FORMAT_PCM;
    format.wf.nChannels = 1;
    format.wf.nSamplesPerSec = SOUND_SAMPLES_PER_SECOND;
    format.wf.nAvgBytesPerSec = SOUND_SAMPLES_PER_SECOND;
    format.wf.nBlockAlign = 1;
    format.wBitsPerSample = 8;
    HWAVEOUT device = nullptr;
    if (waveOutOpen(&device, WAVE_MAPPER, &format.wf, 0, 0, CALLBACK_NULL) != MMSYSERR_NOERROR) {
        PlatformSelectWaveBackend("none", nullptr);
        return false;
    }
    waveOutClose(device);
    return true;
}

// The device and clock for the run; nullopt after a refusal (status set).
std::optional<HostSettings> ChooseDevice(const PlayOptions& options, int& status) {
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
        // The device creates the file when the service opens it and cannot say it failed.
        std::FILE* out = std::fopen(options.out.c_str(), "wb");
        if (out == nullptr) {
            status = kExitRefused;
            Refuse(options.out + ": " + std::strerror(errno));
            return std::nullopt;
        }
        std::fclose(out);
        settings.device = "file";
        settings.outPath = options.out;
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
        settings.virtualClock = true;  // nothing to hear, so nothing to wait for
        return settings;
    }
    if (!AudioDeviceOpens()) {
        status = kExitRefused;
        Refuse("no audio device to play on (the sdl device " +
               std::string(HasBackend("sdl") ? "does not open" : "is not built") +
               "); render to a file instead: orvane play SOUND... --out out.wav");
        return std::nullopt;
    }
    return settings;
}

int RunPlay(const PlayOptions& options) {
    if (options.sounds.empty() && options.cues.empty()) {
        Refuse("play needs a SOUND or --cues FILE");
        return kExitUsage;
    }
    std::vector<Cue> cues;
    bool ok = GatherCues(options, cues);
    NameUnaliasedSounds(cues);
    std::vector<std::unique_ptr<PreparedSound>> prepared;
    ok = PrepareSounds(options, cues, prepared) && ok;
    ok = OutputsSpareInputs(options, cues) && ok;
    if (!ok) {
        return kExitRefused;
    }
    int status = kExitDone;
    auto settings = ChooseDevice(options, status);
    if (!settings) {
        return status;
    }
    RunSettings run;
    run.host = *settings;
    run.tickMs = static_cast<uint32_t>(options.tick);
    const double maxSeconds =
        options.maxSeconds.value_or(settings->device == "sdl" ? 0.0 : kRenderMaxSeconds);
    run.maxMs = LimitMs(maxSeconds);
    run.verbose = options.verbose;
    run.timelinePath = options.timeline;
    run.title = options.cues.empty() ? "orvane play" : "orvane play --cues " + options.cues;

    // Sorted for playing; each cue keeps its prepared sound.
    std::vector<size_t> order(cues.size());
    for (size_t i = 0; i < order.size(); ++i) {
        order[i] = i;
    }
    std::stable_sort(order.begin(), order.end(),
                     [&cues](size_t a, size_t b) { return cues[a].timeMs < cues[b].timeMs; });
    for (size_t i : order) {
        run.cues.push_back({cues[i], prepared[i].get()});
    }
    return RunCues(run);
}

}  // namespace

void AddPlayCommand(CLI::App& app, Runner& run) {
    auto options = std::make_shared<PlayOptions>();
    CLI::App* sub = app.add_subcommand(
        "play",
        "Play WAVE sounds and cue files through the sound service, on the audio device "
        "or rendered to a WAVE file");
    sub->add_option("SOUND", options->sounds,
                    "WAVE files to play at time 0 (pair 0, priority 0, no alias, loop 0)");
    sub->add_option("--out", options->out,
                    "render what the device would play into FILE.wav, faster than real time");
    // Settings the service would ignore are refused here instead.
    WholeRange(sub->add_option("--buffers", options->buffers, "output buffers, 1 to 9 (default 4)"),
               SOUND_BUFFERS_MIN, SOUND_BUFFERS_MAX);
    WholeRange(sub->add_option("--buffer-size", options->bufferSize,
                               "bytes per output buffer, 512 to 8192 (default 2048)"),
               SOUND_BUFFERSIZE_MIN, SOUND_BUFFERSIZE_MAX);
    sub->add_option("--device", options->device,
                    "sdl (default), file (with --out) or none; built: " + DeviceNames())
        ->check(CLI::IsMember({"sdl", "file", "none"}));
    WholeRange(sub->add_option("--tick", options->tick,
                               "milliseconds between SOUND_TICKs, 1 to 1000 (default 10)"),
               kTickMin, kTickMax);
    sub->add_option("--cues", options->cues,
                    "a cue file scripting the soundscape; - reads it from standard input");
    sub->add_flag("--verbose", options->verbose,
                  "one line per SOUND_DONE, at the time the device had played the sound's first "
                  "pass, and per refused request, at the time of the request");
    sub->add_option("--timeline", options->timeline, "draw the run into FILE.svg");
    FiniteAbove(sub->add_option("--max-seconds", options->maxSeconds,
                                "end the run after S seconds, more than 0 and up to 4294967 "
                                "(default 600 with --out, none on a device)"),
                0, kMaxLimitSeconds);
    sub->callback([options, &run] { run = [options] { return RunPlay(*options); }; });
}

}  // namespace orvane
