// orvane play SOUND...: plays sounds and cue files through the sound service on a device, or
// renders what the device would have played into a WAVE file on the virtual clock.

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <tuple>
#include <unordered_set>
#include <utility>
#include <vector>

#include "cli_checks.h"
#include "commands.h"
#include "cue_file.h"
#include "device_wave_writer.h"
#include "library_calls.h"
#include "orvane/platform/waveout.h"
#include "orvane/sound.h"
#include "output_file.h"
#include "play_run.h"
#include "prepared_sound.h"
#include "printable_text.h"
#include "standard_streams.h"
#include "wave_image.h"

namespace orvane {
namespace {

constexpr int kTickMin = 1;
constexpr int kTickMax = 1000;
// --max-seconds: no more than the 32-bit millisecond clock counts (less than a millisecond is one).
constexpr double kMaxLimitSeconds = 4294967;
// --mix gives every sound a channel of its own.
constexpr size_t kMixMax = 4;
// --max-memory: what the run holds of its sounds in memory together (converted sounds and
// from=memory blocks), in MiB. The default holds 13 hours of sound in the device format.
constexpr int kDefaultMaxMemoryMib = 512;
constexpr int kMaxMemoryMib = 1 << 20;
constexpr uint64_t kMib = uint64_t{1} << 20;
constexpr int kPairs = 2;

struct PlayOptions {
    std::vector<std::string> sounds;
    std::string out;
    int buffers = kHostBuffers;
    int bufferSize = kHostBufferSize;
    std::string device;
    int tick = 10;
    std::string cues;
    bool verbose = false;
    std::string timeline;
    std::optional<double> maxSeconds;
    bool mix = false;
    int loop = 0;
    std::optional<int> pair;
    int priority = 0;
    int maxMemoryMib = kDefaultMaxMemoryMib;
};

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

// The refusals of the sounds and cue lines, a line each up to a limit: a file that is no cue
// file at all would otherwise give thousands. The rest are counted in one closing line.
class InputRefusals {
  public:
    static constexpr size_t kShown = 20;

    explicit InputRefusals(std::string name) : name_(std::move(name)) {}
    ~InputRefusals() {
        if (count_ > kShown) {
            const size_t more = count_ - kShown;
            Refuse((name_.empty() ? "" : name_ + ": ") + "and " + std::to_string(more) +
                   (more == 1 ? " more error" : " more errors"));
        }
    }
    InputRefusals(const InputRefusals&) = delete;
    InputRefusals& operator=(const InputRefusals&) = delete;

    void Add(const std::string& text) {
        if (++count_ <= kShown) {
            Refuse(text);
        }
    }

  private:
    std::string name_;  // the cue file's, when there is one
    size_t count_ = 0;
};

// The command line's sounds, then the cue file's lines; false after refusals. The command
// line's sounds take the per-sound options; with --mix they go to the pairs in turn.
bool GatherCues(const PlayOptions& options, std::vector<Cue>& cues, InputRefusals& refusals) {
    if (std::find(options.sounds.begin(), options.sounds.end(), kStandardStream) !=
        options.sounds.end()) {
        std::string error;
        if (ReadStandardInputIntoFile(error).empty()) {
            Refuse(std::string(kStandardStream) + ": " + error);
            return false;
        }
    }
    for (size_t i = 0; i < options.sounds.size(); ++i) {
        Cue cue;
        cue.path = options.sounds[i];
        cue.loop = options.loop;
        cue.priority = options.priority;
        cue.pair = options.mix ? static_cast<int>(i % kPairs) : options.pair.value_or(0);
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
    } else if (error == "not a regular file") {
        error += "; cues from a pipe come through --cues - on standard input";
    }
    if (!error.empty()) {
        Refuse(name + ": " + error);
        return false;
    }
    const std::string folder =
        fromInput ? "" : std::filesystem::path(options.cues).parent_path().string();
    CueList list = ParseCues(text, folder);
    for (const CueError& e : list.errors) {
        refusals.Add(name + ":" + std::to_string(e.line) + ": " + e.reason);
    }
    if (cues.empty()) {
        cues = std::move(list.cues);
    } else {
        cues.insert(cues.end(), std::make_move_iterator(list.cues.begin()),
                    std::make_move_iterator(list.cues.end()));
    }
    return list.errors.empty();
}

// The prepared sounds of a run, one for each cue that plays. Cues that name the same sound in
// the same way share one, so that a file is checked and held once however many cues play it; a
// handle is each cue's own, as the service reads it.
struct PreparedSounds {
    std::vector<std::unique_ptr<PreparedSound>> owned;
    std::vector<size_t> firstCue;       // for each owned sound: the first cue that plays it
    std::vector<PreparedSound*> byCue;  // null for a cue that plays nothing
};

// What makes two play cues' prepared sounds the same: the file (a command-line "-" is standard
// input, a cue file's "-" a file of that name), how it goes to the service and the bar's name
// (the alias given, else none).
using SoundKey = std::tuple<std::string, bool, SoundFrom, int64_t, int64_t, std::string>;

SoundKey KeyOf(const Cue& cue) {
    const bool userAlias = !cue.alias.empty() && cue.alias[0] != '#';
    return {cue.path,
            cue.line == 0,
            cue.from,
            cue.offset ? int64_t{*cue.offset} : -1,
            cue.length ? int64_t{*cue.length} : -1,
            userAlias ? cue.alias : std::string()};
}

// The most samples of a converted sound the run can play: all of them without a limit; with
// one, the samples the device plays up to the step that ends the run (and 1% more, for a
// device whose clock runs ahead of the host's), the buffers the service fills ahead of the
// device and the one it is filling. A sound cut there ends after the run.
uint64_t PlayableSamples(const PlayOptions& options) {
    if (!options.maxSeconds) {
        return UINT64_MAX;
    }
    constexpr uint64_t kMsPerSecond = 1000;
    constexpr uint64_t kDriftShare = 100;
    const uint64_t endMs =
        uint64_t{LimitMs(*options.maxSeconds)} + static_cast<uint64_t>(options.tick);
    const uint64_t played = (endMs * SOUND_SAMPLES_PER_SECOND + kMsPerSecond - 1) / kMsPerSecond;
    return played + played / kDriftShare +
           static_cast<uint64_t>(options.buffers + 2) * static_cast<uint64_t>(options.bufferSize);
}

// ", its first 12.5 s" for the verbose line of a cut sound.
std::string HeldPart(const PreparedSound& sound) {
    char text[64];
    std::snprintf(text, sizeof text, ", its first %.1f s",
                  static_cast<double>(sound.dataBytes) / SOUND_SAMPLES_PER_SECOND);
    return text;
}

// What the sounds take in memory together, checked against --max-memory; false after the
// refusal.
bool MemoryFits(const PlayOptions& options,
                const std::vector<std::unique_ptr<PreparedSound>>& prepared) {
    std::vector<const PreparedSound*> sounds;
    for (const auto& sound : prepared) {
        if (sound) {
            sounds.push_back(sound.get());
        }
    }
    const uint64_t held = MemoryHeld(sounds);
    const uint64_t most = static_cast<uint64_t>(options.maxMemoryMib) * kMib;
    if (held <= most) {
        return true;
    }
    Refuse("the sounds take " + std::to_string((held + kMib - 1) / kMib) +
           " MiB in memory together (converted, or from=memory), more than --max-memory " +
           std::to_string(options.maxMemoryMib) +
           " MiB; give a larger --max-memory, or --max-seconds to hold only what plays");
    return false;
}

// Every play cue's sound checked, then, when all pass, loaded (read or converted into memory
// where the request needs it); false after refusals.
bool PrepareSounds(const PlayOptions& options, const std::vector<Cue>& cues,
                   PreparedSounds& prepared, InputRefusals& refusals) {
    const auto refuse = [&options, &refusals](const Cue& cue, const std::string& reason) {
        const std::string where =
            cue.line == 0 ? "" : CuesName(options) + ":" + std::to_string(cue.line) + ": ";
        refusals.Add(where + cue.path + ": " + reason);
    };
    struct Checked {
        PreparedSound* sound = nullptr;
        std::string reason;  // why not, when sound is null
    };
    std::map<SoundKey, Checked> checked;
    bool ok = true;
    const uint64_t playable = PlayableSamples(options);
    prepared.byCue.assign(cues.size(), nullptr);
    for (size_t i = 0; i < cues.size(); ++i) {
        const Cue& cue = cues[i];
        if (cue.kind != CueKind::kPlay) {
            continue;
        }
        const bool shared = cue.from != SoundFrom::kHandle;
        auto [entry, fresh] =
            shared ? checked.try_emplace(KeyOf(cue)) : std::pair{checked.end(), true};
        Checked own;
        Checked& result = shared ? entry->second : own;
        if (fresh) {
            if (auto sound = PrepareSound(cue, playable, result.reason)) {
                result.sound = sound.get();
                prepared.owned.push_back(std::move(sound));
                prepared.firstCue.push_back(i);
            }
        }
        prepared.byCue[i] = result.sound;
        if (result.sound == nullptr) {
            refuse(cue, result.reason);
            ok = false;
        }
    }
    if (ok && !MemoryFits(options, prepared.owned)) {
        return false;
    }
    SoundLoader loader;
    for (size_t i = 0; ok && i < prepared.owned.size(); ++i) {
        PreparedSound& sound = *prepared.owned[i];
        const Cue& cue = cues[prepared.firstCue[i]];
        std::string reason;
        bool converted = false;
        if (!loader.Load(sound, converted, reason)) {
            refuse(cue, reason);
            ok = false;
        }
        if (converted && options.verbose) {
            // A render sent to standard output leaves the event lines standard error.
            std::fprintf(options.out == kStandardStream ? stderr : stdout,
                         "0.000 converted %s (%s) into memory%s\n", Printable(cue.path).c_str(),
                         DescribeConverted(*sound.converted).c_str(),
                         sound.cut ? HeldPart(sound).c_str() : "");
        }
    }
    return ok;
}

// The files the run writes must not be ones it reads: the file device empties --out when the
// service opens it, before a sound read by name has played, and the timeline is written over
// its path at the end. False after a refusal for each output that names an input.
bool OutputsSpareInputs(const PlayOptions& options, const std::vector<Cue>& cues) {
    std::vector<std::string_view> inputs;  // each path once, in the order first named
    std::unordered_set<std::string_view> named;
    const auto add = [&](const std::string& path) {
        if (named.insert(path).second) {
            inputs.push_back(path);
        }
    };
    if (!options.cues.empty() && options.cues != "-") {
        add(options.cues);
    }
    for (const Cue& cue : cues) {
        if (cue.kind == CueKind::kPlay) {
            add(cue.path);
        }
    }
    bool ok = true;
    for (const auto& [option, output] :
         {std::pair{"--out", &options.out}, std::pair{"--timeline", &options.timeline}}) {
        struct stat target {};
        if (output->empty() || *output == kStandardStream || stat(output->c_str(), &target) != 0) {
            continue;
        }
        for (const std::string_view input : inputs) {
            struct stat read {};
            if (stat(std::string(input).c_str(), &read) == 0 && read.st_dev == target.st_dev &&
                read.st_ino == target.st_ino) {
                Refuse(*output + ": " + option + " would overwrite the input " +
                       std::string(input));
                ok = false;
                break;
            }
        }
    }
    return ok;
}

// Puts the render in place at its target once the run is over: renamed when every write
// succeeded (for "-", copied to standard output), removed otherwise. The exit status, status
// when it went in place.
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

// The device and clock for the run; nullopt after a refusal (status set).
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

// Why the run cannot end by itself, or nullopt when it can: a sound that loops for ever with
// no later cue to stop or replace it (a sound of the same alias), or a device released by the
// last "active" cue, whose held sounds never end. order: the cues as they are issued.
std::optional<std::string> EndlessBecause(const PlayOptions& options, const std::vector<Cue>& cues,
                                          const std::vector<size_t>& order) {
    const auto where = [&options](const Cue& cue) {
        return cue.line == 0 ? std::string("the command line's ")
                             : options.cues + ":" + std::to_string(cue.line) + ": ";
    };
    // From the last cue back: what the cues after each one stop (a stopall stops everything).
    const Cue* first = nullptr;  // the earliest sound looping for ever that nothing stops
    bool stopAllLater = false;
    std::unordered_set<std::string_view> aliasesLater;
    for (auto at = order.rbegin(); at != order.rend(); ++at) {
        const Cue& cue = cues[*at];
        const bool endless = cue.kind == CueKind::kPlay && cue.loop == -1 && !stopAllLater &&
                             !aliasesLater.contains(cue.alias);
        if (endless) {
            first = &cue;
        }
        stopAllLater = stopAllLater || cue.kind == CueKind::kStopAll;
        if (cue.kind == CueKind::kPlay || cue.kind == CueKind::kStop) {
            aliasesLater.insert(cue.alias);
        }
    }
    if (first != nullptr) {
        return where(*first) + first->alias + " (" + first->path +
               ") loops for ever and no later cue stops it";
    }
    for (auto at = order.rbegin(); at != order.rend(); ++at) {
        const Cue& cue = cues[*at];
        if (cue.kind == CueKind::kActive) {
            if (!cue.active) {
                return where(cue) +
                       "active 0 releases the device for good, and the sounds it holds "
                       "never end";
            }
            break;
        }
    }
    return std::nullopt;
}

// A render longer than a WAVE file holds is refused before anything plays (rather than cut at
// the file's 4 GiB): a usage error when the limit asks for it, else the run's own length. 0
// when the render fits, else the exit status after the refusal.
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

// The timeline's title: the command that made it, naming its sounds and its cue file.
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
    std::vector<Cue> cues;
    PreparedSounds prepared;
    bool ok = true;
    {
        InputRefusals refusals(options.cues.empty() ? "" : CuesName(options));
        ok = GatherCues(options, cues, refusals);
        NameUnaliasedSounds(cues);
        ok = PrepareSounds(options, cues, prepared, refusals) && ok;
    }
    ok = OutputsSpareInputs(options, cues) && ok;
    if (!ok) {
        return kExitRefused;
    }

    // The command line's sounds one after another from time 0 (with --mix all at time 0 as
    // cues), beside the cue file's cues sorted for playing; each cue keeps its prepared sound.
    const size_t sequenced = options.mix ? 0 : options.sounds.size();
    std::vector<size_t> order(cues.size() - sequenced);
    for (size_t i = 0; i < order.size(); ++i) {
        order[i] = sequenced + i;
    }
    std::stable_sort(order.begin(), order.end(),
                     [&cues](size_t a, size_t b) { return cues[a].timeMs < cues[b].timeMs; });
    // For the endless check the sequence counts as issued first: it starts at time 0.
    std::vector<size_t> issued(sequenced);
    for (size_t i = 0; i < sequenced; ++i) {
        issued[i] = i;
    }
    issued.insert(issued.end(), order.begin(), order.end());
    // A run on the virtual clock that cannot end by itself would never end.
    const auto endless = EndlessBecause(options, cues, issued);
    if ((!options.out.empty() || options.device == "none") && !options.maxSeconds && endless) {
        Refuse(std::string(options.out.empty() ? "--device none" : "--out") +
               " needs --max-seconds for a run that cannot end by itself: " + *endless);
        return kExitUsage;
    }

    RunSettings run;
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
    for (size_t i = 0; i < sequenced; ++i) {
        run.sequence.push_back({&cues[i], prepared.byCue[i]});
    }
    run.cues.reserve(order.size());
    for (size_t i : order) {
        run.cues.push_back({&cues[i], prepared.byCue[i]});
    }
    std::vector<size_t>().swap(order);
    std::vector<size_t>().swap(issued);
    if (!options.out.empty()) {
        if (const int refused = RenderFitsWave(options, run, endless.has_value())) {
            return refused;
        }
    }

    // The timeline's file is made before anything plays, so that a target it cannot be written
    // to is refused first.
    OutputFile timeline;
    if (std::string error; !options.timeline.empty() && !timeline.Open(options.timeline, error)) {
        return Refuse(options.timeline + ": " + error);
    }
    run.timeline = &timeline;
    int status = kExitDone;
    OutputFile render;
    auto settings = ChooseDevice(options, render, status);
    if (!settings) {
        return status;
    }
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
                    "what it plays, on the virtual clock); built: " +
                        DeviceNames())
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
