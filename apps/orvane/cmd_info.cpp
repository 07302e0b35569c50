// orvane info FILE: the RIFF chunk tree, the format, the duration, and whether the service
// plays the sound (if not: why, and the convert command that fixes it).
#include <cstdio>

#include "commands.h"
#include "wave_image.h"

namespace orvane {
namespace {

void PrintChunks(const WaveReport& report) {
    for (const RiffChunk& chunk : report.chunks) {
        // Padding the empty string to 2 * depth columns makes the indent: depth 0 starts at column
        // 2, depth 1 at column 4.
        std::printf("  %*s'%s' %u bytes", 2 * chunk.depth, "", chunk.id.c_str(), chunk.size);
        if (!chunk.form.empty()) {
            std::printf(", form '%s'", chunk.form.c_str());
        }
        std::printf(" at %llu", static_cast<unsigned long long>(chunk.offset));
        // A chunk of size 100 with only 40 bytes present ends with "(the file ends after 40)".
        if (chunk.present < chunk.size) {
            std::printf(" (the file ends after %llu)",
                        static_cast<unsigned long long>(chunk.present));
        }
        std::printf("\n");
    }
    if (report.chunksCut) {
        std::printf("  (more chunks follow; the walk stops after %zu)\n", kMaxListedChunks);
    }
}

int RunInfo(const std::string& path) {
    std::string error;
    const auto file = InputFile::Open(path, error);
    if (!file) {
        return Refuse(path + ": " + error);
    }
    const WaveReport report = InspectWaveFile(*file, 0, file->Size(), WaveAccess::kNamedFile);
    // Both refusals come before the first printf, so a refused file leaves no partial listing on
    // standard output.
    if (!report.readError.empty()) {
        return Refuse(path + ": " + report.readError);
    }
    if (!report.riffWave) {
        return Refuse(path + ": " + report.problem + ", not a WAVE sound");
    }
    std::printf("%s: %llu bytes\n", path.c_str(), static_cast<unsigned long long>(file->Size()));
    std::printf("chunks:\n");
    PrintChunks(report);
    if (report.format) {
        std::printf("format: %s\n", DescribeFormat(*report.format).c_str());
    }
    if (report.format && report.dataBytes) {
        std::printf("duration: %.3f s (%llu bytes of samples)\n",
                    WaveSeconds(*report.format, *report.dataBytes),
                    static_cast<unsigned long long>(*report.dataBytes));
    }
    if (report.problem.empty()) {
        std::printf("plays: yes\n");
        // The same bytes can pass as a named file and still have a problem as a block, so they are
        // inspected again under that access; only a failure adds a line.
        const WaveReport asBlock = InspectWaveFile(*file, 0, file->Size(), WaveAccess::kBlock);
        if (!asBlock.problem.empty()) {
            std::printf("from=memory or from=handle: no: %s\n", asBlock.problem.c_str());
        }
    } else {
        std::printf("plays: no: %s\n", report.problem.c_str());
        std::printf("fix: %s\n", ConvertHint(path).c_str());
    }
    // A sound the service does not play also ends here: the verdict is in the "plays:" line, not
    // in the exit status.
    return kExitDone;
}

}  // namespace

void AddInfoCommand(CLI::App& app, Runner& run) {
    auto path = std::make_shared<std::string>();
    CLI::App* sub = app.add_subcommand(
        "info", "Show a WAVE file's chunks, format and duration, and whether the service plays it");
    sub->add_option("FILE", *path, "the WAVE file")->required();
    // Parsing only stores the command in run; RunInfo starts when run is called. The lambdas share
    // ownership of path, which keeps it alive after this function returns, but hold run by
    // reference, so run must outlive the parse.
    sub->callback([path, &run] { run = [path] { return RunInfo(*path); }; });
}

}  // namespace orvane
