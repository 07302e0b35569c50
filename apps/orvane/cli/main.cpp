// orvane: plays, renders, converts and inspects sounds through the messenger and the sound
// service, as a host application of them does.
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <exception>
#include <functional>
#include <new>
#include <string>
#include <vector>

#include "cli/cli_checks.h"
#include "cli/commands.h"
#include "files/temporary_files.h"
#include "text/printable_text.h"

namespace orvane {

int Refuse(const std::string& text) {
    std::fprintf(stderr, "orvane: %s\n", Printable(text).c_str());
    return kExitRefused;
}

namespace {

constexpr Command kCommands[] = {
    {"play",
     "Play sound files (any that convert reads) and cue files through the sound service, on the "
     "audio device or rendered to a WAVE file",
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
    {"spy",
     "Run a program and report every delivery its ports see: time, how it came, port, type, "
     "fields, handlers",
     AddSpyOptions},
};

int Usage(const std::string& text) {
    std::fprintf(stderr, "orvane: %s\n", Printable(text).c_str());
    return kExitUsage;
}

// The number of single-character edits (insert, delete, replace, swap of neighbours) that
// turn a into b.
size_t EditDistance(const std::string& a, const std::string& b) {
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
            if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1]) {
                d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
            }
        }
    }
    return d[a.size()][b.size()];
}

// The candidate nearest to word when one is within two edits (and closer than the word's own
// length); empty otherwise. Leading dashes are not counted: "-x" is not near "-h".
std::string Nearest(const std::string& word, const std::vector<std::string>& candidates) {
    constexpr size_t kMaxEdits = 2;
    const auto bare = [](const std::string& text) {
        return text.substr(std::min(text.find_first_not_of('-'), text.size()));
    };
    const std::string stem = bare(word);
    std::string nearest;
    size_t best = kMaxEdits + 1;
    for (const std::string& candidate : candidates) {
        const size_t distance = EditDistance(stem, bare(candidate));
        if (distance < best && distance < stem.size()) {
            best = distance;
            nearest = candidate;
        }
    }
    return nearest;
}

std::string DidYouMean(const std::string& nearest) {
    return nearest.empty() ? "" : "; did you mean '" + nearest + "'?";
}

// The refusal of a first argument that names no command, with the nearest command.
int UnknownCommand(const std::string& word) {
    std::vector<std::string> names;
    for (const Command& command : kCommands) {
        names.emplace_back(command.name);
    }
    const std::string nearest = word == "help" ? "--help" : Nearest(word, names);
    return Usage("unknown command '" + word + "'" + DidYouMean(nearest));
}

// The first word of args that looks like an option of command and is none, refused with the
// nearest option; kExitDone when there is none. Values of options that take one are passed
// over (so "--gain -6" and "--loop -1" are values), and so is everything after "--". A lone
// "-" and negative numbers are no options.
int CheckOptionNames(const CLI::App& command, const std::vector<std::string>& args) {
    std::vector<std::string> names;
    std::vector<std::string> valued;
    for (const CLI::Option* option : command.get_options()) {
        for (const std::string& name : option->get_lnames()) {
            names.push_back("--" + name);
            if (option->get_expected_min() > 0) {
                valued.push_back(names.back());
            }
        }
        for (const std::string& name : option->get_snames()) {
            names.push_back("-" + name);
        }
    }
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (arg == "--") {
            break;
        }
        const bool dashed = arg.size() > 1 && arg[0] == '-' &&
                            (std::isalpha(static_cast<unsigned char>(arg[1])) != 0 ||
                             (arg[1] == '-' && arg.size() > 2));
        if (!dashed) {
            continue;
        }
        const std::string name = arg.substr(0, arg.find('='));
        if (std::find(names.begin(), names.end(), name) == names.end()) {
            const std::string nearest = Nearest(name, names);
            return Usage("unknown option '" + name + "'" +
                         (nearest.empty()
                              ? " (orvane " + command.get_name() + " --help lists the options)"
                              : DidYouMean(nearest)));
        }
        if (name == arg && std::find(valued.begin(), valued.end(), name) != valued.end()) {
            ++i;  // its value
        }
    }
    return kExitDone;
}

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
        "orvane: play, render, convert and inspect sounds through the Orvane sound service"};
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
        if (first == "--version" && argc > 2) {
            return Usage("--version takes nothing after it: '" + std::string(argv[2]) + "'");
        }
        if (first != "-h" && first != "--help" && first != "--version") {
            const std::string nearest = Nearest(first, {"--help", "--version"});
            return Usage(
                "unknown option '" + first + "'" +
                (nearest.empty() ? " (orvane --help lists the commands)" : DidYouMean(nearest)));
        }
        for (int i = 2; i < argc && chosen == nullptr; ++i) {  // orvane --help play
            chosen = FindCommand(argv[i]);
        }
    } else if (chosen = FindCommand(first); chosen == nullptr) {
        return UnknownCommand(first);
    }
    Runner run;
    for (const Command& command : kCommands) {
        CLI::App* sub = app.add_subcommand(command.name, command.summary);
        if (&command == chosen) {
            command.addOptions(*sub, run);
            if (first == command.name) {
                const int status =
                    CheckOptionNames(*sub, std::vector<std::string>(argv + 2, argv + argc));
                if (status != kExitDone) {
                    return status;
                }
            }
        }
    }
    app.require_subcommand(1);
    try {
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
    return run ? run() : kExitUsage;
}

}  // namespace
}  // namespace orvane

// No exception leaves the host: whatever escapes a command is one line and exit status 1.
int main(int argc, char** argv) {
    orvane::RemoveTemporariesOnSignals();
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
