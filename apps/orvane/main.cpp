// orvane: plays, renders, converts and inspects sounds through the messenger and the sound
// service, as a host application of them does.
#include <cstdio>

#include "commands.h"

namespace orvane {

int Refuse(const std::string& text) {
    std::fprintf(stderr, "orvane: %s\n", text.c_str());
    return kExitRefused;
}

}  // namespace orvane

int main(int argc, char** argv) {
    CLI::App app{
        "orvane: play, render, convert and inspect 8-bit mono WAVE sounds through "
        "the Orvane sound service"};
    app.require_subcommand(1);
    orvane::Runner run;
#ifdef ORVANE_HAVE_SOUND_SERVICE
    orvane::AddPlayCommand(app, run);
#endif
    orvane::AddConvertCommand(app, run);
    orvane::AddToneCommand(app, run);
    orvane::AddInfoCommand(app, run);
#ifdef ORVANE_HAVE_SOUND_SERVICE
    orvane::AddNamesCommand(app, run);
#endif
    try {
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp& e) {
        return app.exit(e);
    } catch (const CLI::CallForAllHelp& e) {
        return app.exit(e);
    } catch (const CLI::ParseError& e) {
        std::fprintf(stderr, "orvane: %s\n", e.what());
        std::fprintf(stderr, "Run with --help for more information.\n");
        return orvane::kExitUsage;
    }
    return run ? run() : orvane::kExitUsage;
}
