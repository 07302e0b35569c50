// The subcommands of orvane: each adds itself to the command line and, when chosen, leaves the
// work to run in run. A runner gives the exit status.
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

void AddPlayCommand(CLI::App& app, Runner& run);
void AddConvertCommand(CLI::App& app, Runner& run);
void AddToneCommand(CLI::App& app, Runner& run);
void AddInfoCommand(CLI::App& app, Runner& run);
void AddNamesCommand(CLI::App& app, Runner& run);

// Writes "orvane: " and text as one line to standard error; gives kExitRefused.
int Refuse(const std::string& text);

}  // namespace orvane

#endif
