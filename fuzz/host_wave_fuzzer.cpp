// Fuzz target: the host's check of a WAVE image (apps/orvane/wave_image.h), the one that info
// prints and that play applies before anything plays. An arbitrary image, placed after a
// prefix of the input's choosing in a file, walked where it lies (InspectWaveFile, which also
// asks the platform's RIFF reader) and in memory (InspectWave), for a named file and for a
// block. Checked: both walks list the same chunks, format and samples; the file's check says
// what the memory walk says, or, only where that finds a sound the service plays, why the
// service's reader would not find the same; every chunk listed lies where the image holds its
// header; a sound the check passes is in the device format, with its samples inside the image.
#include <string>

#include "files/wave_image.h"
#include "fuzz/fuzz_input.h"
#include "fuzz/fuzz_support.h"

namespace {

using orvane::WaveAccess;
using orvane::WaveReport;

constexpr uint32_t kMaxPrefix = 64;
constexpr uint64_t kChunkHeaderBytes = 8;

bool SameChunks(const WaveReport& a, const WaveReport& b) {
    if (a.chunks.size() != b.chunks.size() || a.chunksCut != b.chunksCut) {
        return false;
    }
    for (size_t i = 0; i < a.chunks.size(); ++i) {
        const auto& x = a.chunks[i];
        const auto& y = b.chunks[i];
        if (x.id != y.id || x.form != y.form || x.offset != y.offset || x.size != y.size ||
            x.present != y.present || x.depth != y.depth) {
            return false;
        }
    }
    return true;
}

void CheckReport(const WaveReport& report, const std::string& image) {
    FUZZ_CHECK(report.readError.empty());
    FUZZ_CHECK(report.chunks.size() <= orvane::kMaxListedChunks);
    for (const auto& chunk : report.chunks) {
        FUZZ_CHECK(chunk.present <= chunk.size);
        FUZZ_CHECK(chunk.offset + kChunkHeaderBytes + chunk.present <= image.size());
        FUZZ_CHECK(chunk.id.size() == 4);
    }
    if (report.problem.empty()) {
        FUZZ_CHECK(report.riffWave && report.format && report.dataBytes);
        FUZZ_CHECK(report.format->tag == 1 && report.format->channels == 1 &&
                   report.format->rate == 11025 && report.format->bits == 8);
        FUZZ_CHECK(*report.dataBytes <= image.size());
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::Input input(data, size);
    const std::string prefix(input.Below(kMaxPrefix), 'p');
    const std::string image = input.Rest();
    const std::string path = fuzz::TempPath("host.wav");
    fuzz::WriteFile(path, prefix + image + "trailing bytes outside the image");
    std::string error;
    const auto file = orvane::InputFile::Open(path, error);
    FUZZ_CHECK(file.has_value());
    for (const WaveAccess access : {WaveAccess::kNamedFile, WaveAccess::kBlock}) {
        const WaveReport inMemory = orvane::InspectWave(
            std::span(reinterpret_cast<const uint8_t*>(image.data()), image.size()), access);
        const WaveReport inFile =
            orvane::InspectWaveFile(*file, prefix.size(), image.size(), access);
        CheckReport(inMemory, image);
        CheckReport(inFile, image);
        FUZZ_CHECK(SameChunks(inMemory, inFile));
        FUZZ_CHECK(inMemory.riffWave == inFile.riffWave);
        FUZZ_CHECK(inMemory.dataBytes == inFile.dataBytes);
        FUZZ_CHECK(inMemory.format.has_value() == inFile.format.has_value());
        if (!inMemory.problem.empty()) {
            FUZZ_CHECK(inFile.problem == inMemory.problem);
        } else if (!inFile.problem.empty()) {
            FUZZ_CHECK(inFile.problem.starts_with("the service's reader"));
        }
    }
    return 0;
}
