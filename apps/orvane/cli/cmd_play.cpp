// orvane play SOUND...: plays sounds and cue files through the sound service on a device, or
// renders what the device would have played into a WAVE file on the virtual clock.

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "cli/cli_checks.h"
#include "cli/commands.h"
#include "cli/play_device.h"
#include "cli/play_inputs.h"
#include "cli/play_options.h"
#include "cues/cue_file.h"
#include "files/output_file.h"
#include "orvane/sound.h"
#include "play/cue_sequence.h"
#include "play/play_run.h"
#include "play/standard_streams.h"

namespace orvane {
namespace {

// The command line's own mistakes, refused before any file is read; false after refusals.
bool CheckSoundOptions(const PlayOptions& options) {
    bool ok = true;
    if (options.mix && options.sounds.size() > kMixMax) {
        Refuse("--mix plays at most " + std::to_string(kMixMax) + " sounds, one a channel; " +
               std::to_string(options.sounds.size()) + " were given (play more with a cue file)");
        ok = false;
    }
    if (options.mix && options.pair) {
        Refuse("--pair does not go with --mix, which spreads the sounds over both pairs");
        ok = false;
    }
    const auto fromInput =
        std::count(options.sounds.begin(), options.sounds.end(), kStandardStream);
    if (fromInput > 1) {
        Refuse("- reads one sound from standard input; it was given " + std::to_string(fromInput) +
               " times");
        ok = false;
    }
    if (fromInput > 0 && options.cues == kStandardStream) {
        Refuse("- as a sound and --cues - would both read standard input; give one of them");
        ok = false;
    }
    if (!options.mix && options.loop == -1 && options.sounds.size() > 1) {
        Refuse(
            "--loop -1 plays the first sound for ever, so the sounds after it would never "
            "start; give one sound, or --mix to play them together");
        ok = false;
    }
    return ok;
}

// The timeline's title: the command that made it, naming its sounds and its cue file.
// The devices the platform library was built with, for the help text. Without the libraries
// the help and the usage errors still work: the run itself then says what is missing.
std::string BuiltDevices() {
    try {
        return "; built: " + DeviceNames();
    } catch (const std::runtime_error&) {
        return {};
    }
}

std::string Title(const PlayOptions& options) {
    std::string title = "orvane play";
    for (const std::string& sound : options.sounds) {
        title += " " + sound;
    }
    if (options.mix) {
        title += " --mix";
    }
    if (!options.cues.empty()) {
        title += " --cues " + options.cues;
    }
    return title;
}

int RunPlay(const PlayOptions& options) {
    if (options.sounds.empty() && options.cues.empty()) {
        Refuse("play needs a SOUND or --cues FILE");
        return kExitUsage;
    }
    if (!CheckSoundOptions(options)) {
        return kExitUsage;
    }
    // The outputs and the device come before the inputs are read and converted, so that a
    // target that cannot be written, or a device that does not open, is refused first.
    OutputFile timeline;
    if (std::string error; !options.timeline.empty() && !timeline.Open(options.timeline, error)) {
        return Refuse(options.timeline + ": " + error);
    }
    int status = kExitDone;
    OutputFile render;
    const auto settings = ChooseDevice(options, render, status);
    if (!settings) {
        return status;
    }

    CueTable cues;
    PreparedSounds prepared;
    bool ok = true;
    {
        InputRefusals refusals(options.cues.empty() ? "" : CuesName(options));
        ok = GatherCues(options, cues, refusals);
        ok = PrepareSounds(options, cues, prepared, refusals) && ok;
    }
    ok = OutputsSpareInputs(options, cues) && ok;
    if (!ok) {
        return kExitRefused;
    }

    // The command line's sounds one after another from time 0 (with --mix all at time 0 as
    // cues), beside the cue file's cues sorted for playing; each cue keeps its prepared sound.
    RunSettings run;
    const size_t sequenced = options.mix ? 0 : options.sounds.size();
    run.sequence = TimedCues::AsTheyStand(cues, prepared, 0, sequenced);
    run.cues = TimedCues::ByTime(cues, prepared, sequenced);
    // A run on the virtual clock that cannot end by itself would never end.
    const auto endless = EndlessBecause(options.cues, run.sequence, run.cues);
    if ((!options.out.empty() || options.device == "none") && !options.maxSeconds && endless) {
        Refuse(std::string(options.out.empty() ? "--device none" : "--out") +
               " needs --max-seconds for a run that cannot end by itself: " + *endless);
        return kExitUsage;
    }

    run.host.buffers = options.buffers;
    run.host.bufferSize = options.bufferSize;
    run.tickMs = static_cast<uint32_t>(options.tick);
    run.maxMs = LimitMs(options.maxSeconds.value_or(0));
    run.maxSeconds = options.maxSeconds.value_or(0);
    run.verbose = options.verbose;
    run.timelinePath = options.timeline;
    run.outName = options.out == kStandardStream ? "standard output" : options.out;
    run.eventsToStandardError = options.out == kStandardStream;
    run.title = Title(options);
    if (!options.out.empty()) {
        if (const int refused = RenderFitsWave(options, run, endless.has_value())) {
            return refused;
        }
    }

    run.timeline = &timeline;
    run.host = *settings;
    const int ran = RunCues(run);
    return options.out.empty() ? ran : PlaceRender(render, options.out, ran);
}

}  // namespace

void AddPlayOptions(CLI::App& command, Runner& run) {
    auto options = std::make_shared<PlayOptions>();
    command.add_option("SOUND", options->sounds,
                       "sound files to play (any file convert reads: WAV, FLAC, Ogg, MP3, AIFF, "
                       "...; - reads one from standard input), one after another from time 0 "
                       "(each when the one before has ended), or together with --mix");
    command.add_flag("--mix", options->mix,
                     "start the SOUNDs together at time 0, at most 4, spread over the pairs "
                     "(the 1st and 3rd on pair 0, the 2nd and 4th on pair 1)");
    WholeRange(
        command.add_option("--loop", options->loop,
                           "for every SOUND: -1 loops for ever, N plays N more passes, up to "
                           "32767 (default 0)"),
        kLoopMin, kLoopMax);
    WholeRange(command.add_option("--pair", options->pair,
                                  "for every SOUND: channel pair 0 (channels 0, 1) or 1 (2, 3); "
                                  "default 0"),
               0, kPairs - 1);
    WholeRange(command.add_option("--priority", options->priority,
                                  "for every SOUND: 0 (most important, the default) to 255"),
               0, kPriorityMax);
    OutputNamed(command.add_option("--out", options->out,
                                   "render what the device would play into FILE.wav, faster "
                                   "than real time; - writes the WAVE to standard output (the "
                                   "event lines of --verbose then go to standard error)"),
                ".wav", "the render is a WAVE file", true);
    // Settings the service would ignore are refused here instead.
    WholeRange(
        command.add_option("--buffers", options->buffers,
                           "output buffers, 1 to 9 (default " + std::to_string(kHostBuffers) + ")"),
        SOUND_BUFFERS_MIN, SOUND_BUFFERS_MAX);
    WholeRange(command.add_option("--buffer-size", options->bufferSize,
                                  "bytes per output buffer, 512 to 8192 (default " +
                                      std::to_string(kHostBufferSize) + ")"),
               SOUND_BUFFERSIZE_MIN, SOUND_BUFFERSIZE_MAX);
    command
        .add_option("--device", options->device,
                    "sdl (default), file (with --out) or none (a dry run: the device discards "
                    "what it plays, on the virtual clock)" +
                        BuiltDevices())
        ->check(CLI::IsMember({"sdl", "file", "none"}));
    WholeRange(command.add_option("--tick", options->tick,
                                  "milliseconds between SOUND_TICKs, 1 to 1000 (default 10)"),
               kTickMin, kTickMax);
    command.add_option("--cues", options->cues,
                       "a cue file scripting the soundscape; - reads it from standard input");
    command.add_flag("--verbose", options->verbose,
                     "one line per SOUND_DONE (standard output), at the time the device had played "
                     "the sound's first pass, and per sound replaced or refused (standard error), "
                     "at the time of the request");
    OutputNamed(command.add_option("--timeline", options->timeline, "draw the run into FILE.svg"),
                ".svg", "the timeline is an SVG picture");
    FiniteAbove(command.add_option("--max-seconds", options->maxSeconds,
                                   "end the run after S seconds, more than 0 and up to 4294967 "
                                   "(default: when the sounds end; required with --out and "
                                   "--device none for a run that cannot end by itself)"),
                0, kMaxLimitSeconds);
    WholeRange(command.add_option("--max-memory", options->maxMemoryMib,
                                  "MiB the run may hold of its sounds in memory together "
                                  "(converted sounds, from=memory blocks), 1 to 1048576 "
                                  "(default " +
                                      std::to_string(kDefaultMaxMemoryMib) + ")"),
               1, kMaxMemoryMib);
    command.callback([options, &run] { run = [options] { return RunPlay(*options); }; });
}

}  // namespace orvane
