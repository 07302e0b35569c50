// The subcommands of orvane: each adds its options to its part of the command line and, when
// chosen, leaves the work to run in run. A runner gives the exit status.
#ifndef ORVANE_APPS_COMMANDS_H
#define ORVANE_APPS_COMMANDS_H

#include <functional>

#include <CLI/CLI.hpp>

namespace orvane {

// Exit statuses: done, refused input (one line each on standard error), usage.
constexpr int kExitDone = 0;
constexpr int kExitRefused = 1;
constexpr int kExitUsage = 2;

using Runner = std::function<int()>;

void AddPlayOptions(CLI::App& command, Runner& run);
void AddConvertOptions(CLI::App& command, Runner& run);
void AddToneOptions(CLI::App& command, Runner& run);
void AddInfoOptions(CLI::App& command, Runner& run);
void AddNamesOptions(CLI::App& command, Runner& run);
void AddSpyOptions(CLI::App& command, Runner& run);

// A subcommand: its name, the line orvane --help shows for it, and what adds its options. Only
// the command a run names gets its options, so that orvane --help and --version build none.
struct Command {
    const char* name;
    const char* summary;
    void (*addOptions)(CLI::App& command, Runner& run);
};

// Writes "orvane: " and text as one line to standard error, with the bytes a terminal must not
// get escaped (printable_text.h); gives kExitRefused.
int Refuse(const std::string& text);

}  // namespace orvane

#endif
