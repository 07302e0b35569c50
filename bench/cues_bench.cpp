// Parsing a large cue file, as `orvane play --cues` does before anything plays: the three
// shapes of docs/performance.md (ordinary lines, the shortest lines spread in time, and the
// shortest all at time 0), 4 MiB each, and the ordinary lines again from a folder, whose
// relative paths are resolved against it.
#include <benchmark/benchmark.h>

#include <cstddef>
#include <functional>
#include <string>

#include "cues/cue_file.h"

namespace {

constexpr size_t kTextBytes = size_t{4} << 20;

// Lines made by line(0), line(1), ... while they fit in kTextBytes.
std::string Text(const std::function<std::string(size_t)>& line) {
    std::string text;
    for (size_t i = 0;; ++i) {
        const std::string next = line(i);
        if (text.size() + next.size() > kTextBytes) {
            return text;
        }
        text += next;
    }
}

std::string Ordinary(size_t i) {
    return std::to_string(i / 100) + "." + std::to_string(i % 100 / 10) + std::to_string(i % 10) +
           "0 s" + std::to_string(i % 3) + ".wav alias=a" + std::to_string(i % 7) +
           " pair=" + std::to_string(i % 2) + " priority=" + std::to_string(i % 5) + "  # line " +
           std::to_string(i) + "\n";
}

std::string Spread(size_t i) {
    const std::string ms = std::to_string(1000 + i % 1000).substr(1);
    return std::to_string(i / 1000) + "." + ms + " t.wav\n";
}

std::string AtOnce(size_t) {
    return "0 t.wav\n";
}

void Parse(benchmark::State& state, const std::string& text, const std::string& folder) {
    size_t cues = 0;
    for (auto _ : state) {
        const orvane::CueList list = orvane::ParseCues(text, folder);
        cues = list.cues.size();
        benchmark::DoNotOptimize(cues);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * cues));
    state.counters["cues"] = static_cast<double>(cues);
}

void BM_ParseOrdinaryLines(benchmark::State& state) {
    static const std::string text = Text(Ordinary);
    Parse(state, text, "");
}
BENCHMARK(BM_ParseOrdinaryLines)->Unit(benchmark::kMillisecond);

void BM_ParseOrdinaryLinesFromAFolder(benchmark::State& state) {
    static const std::string text = Text(Ordinary);
    Parse(state, text, "scenes/forest");
}
BENCHMARK(BM_ParseOrdinaryLinesFromAFolder)->Unit(benchmark::kMillisecond);

void BM_ParseShortLinesSpread(benchmark::State& state) {
    static const std::string text = Text(Spread);
    Parse(state, text, "");
}
BENCHMARK(BM_ParseShortLinesSpread)->Unit(benchmark::kMillisecond);

void BM_ParseShortLinesAtOnce(benchmark::State& state) {
    static const std::string text = Text(AtOnce);
    Parse(state, text, "");
}
BENCHMARK(BM_ParseShortLinesAtOnce)->Unit(benchmark::kMillisecond);

}  // namespace
