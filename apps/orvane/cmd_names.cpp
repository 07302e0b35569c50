// orvane names: the names the loaded libraries registered, with their ids; --stats writes the
// name dictionary's hash statistics to zmhash.dat.
#include <cstdio>
#include <filesystem>

#include "commands.h"
#include "orvane/sound.h"
#include "orvane/zmpost.h"

namespace orvane {
namespace {

constexpr const char* kStatsFile = "zmhash.dat";

// Ids are given out in order from 1, so the registered names end at the first id without one.
int RunNames(bool stats) {
    (void)&PM_MAIN;  // the sound library is loaded, and has registered its names
    for (unsigned id = 1; id <= 0xFFFF; ++id) {
        const char* name = ZMNAMEGETSTRING(static_cast<NameId>(id));
        if (name[0] == '\0') {
            break;
        }
        std::printf("%5u %s\n", id, name);
    }
    if (!stats) {
        return kExitDone;
    }
    std::error_code code;
    std::filesystem::remove(kStatsFile, code);
    if (ZMNAMEDUMPSTATS() != 0 || !std::filesystem::exists(kStatsFile)) {
        return Refuse(std::string(kStatsFile) + ": could not be written");
    }
    std::fprintf(stderr, "orvane: wrote %s\n", kStatsFile);
    return kExitDone;
}

}  // namespace

void AddNamesCommand(CLI::App& app, Runner& run) {
    auto stats = std::make_shared<bool>(false);
    CLI::App* sub = app.add_subcommand(
        "names", "List the well-known names with the ids the loaded sound library registered");
    sub->add_flag("--stats", *stats, "also write the name dictionary's statistics to zmhash.dat");
    sub->callback([stats, &run] { run = [stats] { return RunNames(*stats); }; });
}

}  // namespace orvane
