// orvane: plays, renders, converts and inspects sounds through the messenger and the sound
// service, as a host application of them does.
#include <algorithm>
#include <cstdio>
#include <exception>
#include <functional>
#include <new>
#include <string>
#include <vector>

#include "cli_checks.h"
#include "commands.h"
#include "printable_text.h"

namespace orvane {

// Turns the command line into one chosen command and runs it, giving its result as the exit
// status. Main picks the command from the first argument before CLI11 parses anything, so that a
// wrong word gets its own one-line message and only the chosen command's options are built.
// Parsing problems go out through Usage, while exceptions that escape a running command reach main
// and go out through Refuse, each with its own exit status.
int Refuse(const std::string& text) {
    std::fprintf(stderr, "orvane: %s\n", Printable(text).c_str());
    return kExitRefused;
}

namespace {

// The one table behind lookup, the help's list and the suggestions, so a new row is enough to add
// a command. The order matters: it is the order listed, and the earlier row wins when two are
// equally near a mistyped word.
constexpr Command kCommands[] = {
    {"play",
     "Play WAVE sounds and cue files through the sound service, on the audio device or rendered "
     "to a WAVE file",
     AddPlayOptions},
    {"convert",
     "Convert any sound file libsndfile reads into what the service plays: PCM, mono, 11025 Hz, "
     "8-bit (silence at 127)",
     AddConvertOptions},
    {"tone", "Write a sine tone as a WAVE file the service plays (PCM, mono, 11025 Hz, 8-bit)",
     AddToneOptions},
    {"info",
     "Show a sound file's chunks (WAVE) or what libsndfile reads in it (other files), its format "
     "and duration, and whether the service plays it",
     AddInfoOptions},
    {"names", "List the well-known names with the ids the loaded sound library registered",
     AddNamesOptions},
};

int Usage(const std::string& text) {
    std::fprintf(stderr, "orvane: %s\n", Printable(text).c_str());
    return kExitUsage;
}

// The number of single-character edits (insert, delete, replace, swap of neighbours) that
// turn a into b.
size_t EditDistance(const std::string& a, const std::string& b) {
    // d[i][j] is the cost of turning the first i characters of a into the first j of b. Row 0 and
    // column 0 are pure inserts and deletes.
    std::vector<std::vector<size_t>> d(a.size() + 1, std::vector<size_t>(b.size() + 1));
    for (size_t i = 0; i <= a.size(); ++i) {
        d[i][0] = i;
    }
    for (size_t j = 0; j <= b.size(); ++j) {
        d[0][j] = j;
    }
    for (size_t i = 1; i <= a.size(); ++i) {
        for (size_t j = 1; j <= b.size(); ++j) {
            const size_t cost = a[i - 1] == b[j - 1] ? 0 : 1;
            d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + cost});
            // A swap of neighbours counts as one edit, not two replacements: "paly" is 1 away from
            // "play".
            if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1]) {
                d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
            }
        }
    }
    return d[a.size()][b.size()];
}

// The refusal of a first argument that names no command, with the nearest command when one is
// within two edits (and closer than the word's own length).
int UnknownCommand(const std::string& word) {
    constexpr size_t kMaxEdits = 2;
    std::string nearest;
    size_t best = kMaxEdits + 1;
    for (const Command& command : kCommands) {
        const size_t distance = EditDistance(word, command.name);
        // The second test stops short words from matching by being wholly rewritten: "in" is 2
        // edits from "info", but 2 is not below its length of 2, so nothing is suggested.
        if (distance < best && distance < word.size()) {
            best = distance;
            nearest = command.name;
        }
    }
    if (word == "help") {
        nearest = "--help";
    }
    std::string text = "unknown command '" + word + "'";
    if (!nearest.empty()) {
        text += "; did you mean '" + nearest + "'?";
    }
    return Usage(text);
}

// The pointer is into kCommands itself, which lets Main recognise the chosen row by address.
const Command* FindCommand(const std::string& name) {
    for (const Command& command : kCommands) {
        if (name == command.name) {
            return &command;
        }
    }
    return nullptr;
}

int Main(int argc, char** argv) {
    CLI::App app{
        "orvane: play, render, convert and inspect 8-bit mono WAVE sounds through "
        "the Orvane sound service"};
    app.name("orvane");
    app.set_version_flag("--version", "orvane " ORVANE_VERSION, "print the version and exit");
    if (argc < 2) {
        std::string list;
        for (const Command& command : kCommands) {
            list += (list.empty() ? "" : ", ") + std::string(command.name);
        }
        return Usage("a command is needed: " + list + " (orvane --help says more)");
    }
    const std::string first = argv[1];
    const Command* chosen = nullptr;
    if (first.starts_with("-")) {
        if (first != "-h" && first != "--help" && first != "--version") {
            return Usage("unknown option '" + first + "' (orvane --help lists the commands)");
        }
        // Looks past the leading option for a command, so that its options are registered and can
        // appear in its help.
        for (int i = 2; i < argc && chosen == nullptr; ++i) {  // orvane --help play
            chosen = FindCommand(argv[i]);
        }
    } else if (chosen = FindCommand(first); chosen == nullptr) {
        return UnknownCommand(first);
    }
    Runner run;
    // Each command is added, so the general help lists them, but only the chosen one gets its
    // options.
    for (const Command& command : kCommands) {
        CLI::App* sub = app.add_subcommand(command.name, command.summary);
        if (&command == chosen) {
            command.addOptions(*sub, run);
        }
    }
    app.require_subcommand(1);
    try {
        // The help and version exceptions derive from ParseError in CLI11, so their handlers must
        // stand before it, or a request for help would end as a usage error.
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp& e) {
        return app.exit(e);
    } catch (const CLI::CallForAllHelp& e) {
        return app.exit(e);
    } catch (const CLI::CallForVersion& e) {
        return app.exit(e);
    } catch (const CLI::ParseError& e) {
        return Usage(e.what());
    } catch (const UsageError& e) {
        return Usage(e.what());
    }
    // Runs outside the try above, so what the command throws goes on to main instead of being
    // reported as a usage error.
    return run ? run() : kExitUsage;
}

}  // namespace
}  // namespace orvane

// No exception leaves the host: whatever escapes a command is one line and exit status 1.
int main(int argc, char** argv) {
    // bad_alloc is itself a std::exception, so it has to be caught first to get its own wording.
    try {
        return orvane::Main(argc, argv);
    } catch (const std::bad_alloc&) {
        return orvane::Refuse("out of memory");
    } catch (const std::exception& e) {
        return orvane::Refuse(e.what());
    } catch (...) {
        return orvane::Refuse("stopped by an unexpected error");
    }
}
