// Gathering the cues of a run of orvane play and preparing their sounds.
#include "cli/play_inputs.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <map>
#include <string_view>
#include <tuple>
#include <unordered_set>
#include <utility>

#include "cli/cli_checks.h"
#include "cli/commands.h"
#include "files/input_file.h"
#include "orvane/sound.h"
#include "play/standard_streams.h"
#include "text/printable_text.h"

namespace orvane {
namespace {

constexpr uint64_t kMib = uint64_t{1} << 20;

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
bool MemoryFits(const PlayOptions& options, const PreparedSounds& prepared) {
    std::vector<const PreparedSound*> sounds;
    for (size_t i = 0; i < prepared.size(); ++i) {
        sounds.push_back(&prepared[i]);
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

// Reads the cue file (standard input for "-") and parses it into list, the text released
// once parsed; false after a refusal when it cannot be read.
bool ReadCueFile(const PlayOptions& options, CueList& list) {
    // "-" reads the cues from standard input; their paths are then taken from here.
    const bool fromInput = options.cues == kStandardStream;
    std::string error;
    std::optional<std::string> streamed;
    std::optional<std::vector<uint8_t>> bytes;
    if (fromInput) {
        streamed = ReadCueStream(stdin, error);
    } else if (bytes = ReadWholeFile(options.cues, error);
               !bytes && error == "not a regular file") {
        error += "; cues from a pipe come through --cues - on standard input";
    }
    if (!streamed && !bytes) {
        Refuse(CuesName(options) + ": " + error);
        return false;
    }
    const std::string_view text =
        streamed ? std::string_view(*streamed)
                 : std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size());
    const std::string folder =
        fromInput ? "" : std::filesystem::path(options.cues).parent_path().string();
    ParseCues(text, folder, list);
    return true;
}

}  // namespace

InputRefusals::~InputRefusals() {
    if (count_ > kShown) {
        const size_t more = count_ - kShown;
        Refuse((name_.empty() ? "" : name_ + ": ") + "and " + std::to_string(more) +
               (more == 1 ? " more error" : " more errors"));
    }
}

void InputRefusals::Add(const std::string& text) {
    if (++count_ <= kShown) {
        Refuse(text);
    }
}

bool GatherCues(const PlayOptions& options, CueTable& cues, InputRefusals& refusals) {
    if (std::find(options.sounds.begin(), options.sounds.end(), kStandardStream) !=
        options.sounds.end()) {
        std::string error;
        if (ReadStandardInputIntoFile(error).empty()) {
            Refuse(std::string(kStandardStream) + ": " + error);
            return false;
        }
    }
    CueList list;
    for (size_t i = 0; i < options.sounds.size(); ++i) {
        Cue cue;
        cue.path = options.sounds[i];
        cue.loop = options.loop;
        cue.priority = options.priority;
        cue.pair = options.mix ? static_cast<int>(i % kPairs) : options.pair.value_or(0);
        list.cues.Add(cue);
    }
    const bool read = options.cues.empty() || ReadCueFile(options, list);
    for (const CueError& e : list.errors) {
        refusals.Add(CuesName(options) + ":" + std::to_string(e.line) + ": " + e.reason);
    }
    cues = std::move(list.cues);
    return read && list.errors.empty();
}

bool PrepareSounds(const PlayOptions& options, const CueTable& cues, PreparedSounds& prepared,
                   InputRefusals& refusals) {
    const auto refuse = [&options, &refusals](const Cue& cue, const std::string& reason) {
        const std::string where =
            cue.line == 0 ? "" : CuesName(options) + ":" + std::to_string(cue.line) + ": ";
        refusals.Add(where + std::string(cue.path) + ": " + reason);
    };
    struct Checked {
        bool passed = false;
        std::string reason;  // why not
    };
    std::map<SoundKey, Checked> checked;
    bool ok = true;
    const uint64_t playable = PlayableSamples(options);
    for (size_t i = 0; i < cues.size(); ++i) {
        const Cue cue = cues[i];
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
                result.passed = true;
                prepared.Add(i, cue, std::move(sound));
            }
        }
        if (!result.passed) {
            refuse(cue, result.reason);
            ok = false;
        }
    }
    if (ok && !MemoryFits(options, prepared)) {
        return false;
    }
    SoundLoader loader;
    for (size_t i = 0; ok && i < prepared.size(); ++i) {
        PreparedSound& sound = prepared[i];
        const Cue cue = cues[prepared.FirstCue(i)];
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

bool OutputsSpareInputs(const PlayOptions& options, const CueTable& cues) {
    std::vector<std::string_view> inputs;  // each path once, in the order first named
    std::unordered_set<std::string_view> named;
    const auto add = [&](std::string_view path) {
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

}  // namespace orvane
