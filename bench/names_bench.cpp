// The name service: ZMNAMEGET of known names, registration of new ones and ZMNAMEGETSTRING,
// against hash maps doing the same lookups.
//
// The dictionary holds what a host with the sound service holds: the 186 names that the
// service registers at load. Lookups take those names in random order.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "bench_support.h"
#include "sound/name_table.h"

#if ORVANE_BENCH_ABSL
#include <absl/container/flat_hash_map.h>
#endif

namespace {

constexpr unsigned kLookupRounds = 16;  // shuffled passes over the names in one sequence
constexpr unsigned kRegistered = 8192;  // new names registered by one registration run
constexpr uint32_t kSeed = 20240601;
// Distinct texts among the service's two tables ("KEY" stands twice).
constexpr size_t kDistinctSoundNames = 186;

struct KnownName {
    const char* text;
    NameId id;
};

// Registers the sound service's names once, as its load does, and returns each distinct name
// with its id.
const std::vector<KnownName>& KnownNames() {
    static const std::vector<KnownName> names = [] {
        std::vector<KnownName> distinct;
        auto add = [&](const char* text) {
            const NameId id = ZMNAMEGET(text);
            const bool seen = std::any_of(distinct.begin(), distinct.end(),
                                          [&](const KnownName& k) { return k.id == id; });
            if (!seen) {
                distinct.push_back({text, id});
            }
        };
        std::for_each(ovaudio::kWellKnownNames.begin(), ovaudio::kWellKnownNames.end(), add);
        std::for_each(ovaudio::kFieldNames.begin(), ovaudio::kFieldNames.end(), add);
        return distinct;
    }();
    return names;
}

// kLookupRounds passes over the known names, each in its own random order.
const std::vector<KnownName>& LookupSequence() {
    static const std::vector<KnownName> sequence = [] {
        std::vector<KnownName> all;
        std::mt19937 random(kSeed);
        for (unsigned round = 0; round < kLookupRounds; ++round) {
            std::vector<KnownName> pass = KnownNames();
            std::shuffle(pass.begin(), pass.end(), random);
            all.insert(all.end(), pass.begin(), pass.end());
        }
        return all;
    }();
    return sequence;
}

bool CheckNames(benchmark::State& state) {
    if (KnownNames().size() != kDistinctSoundNames) {
        state.SkipWithError("the sound service's names are not 186 distinct names");
        return false;
    }
    return true;
}

// Runs lookup(name) over the sequence, one name per iteration.
template <class Lookup>
void RunLookups(benchmark::State& state, Lookup lookup) {
    if (!CheckNames(state)) {
        return;
    }
    const std::vector<KnownName>& sequence = LookupSequence();
    size_t next = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(lookup(sequence[next]));
        if (++next == sequence.size()) {
            next = 0;
        }
    }
    state.SetItemsProcessed(state.iterations());
}

struct StringHash {
    using is_transparent = void;
    size_t operator()(std::string_view text) const { return std::hash<std::string_view>{}(text); }
};

using StdNameMap = std::unordered_map<std::string, uint16_t, StringHash, std::equal_to<>>;

template <class Map>
Map NameMap() {
    Map map;
    for (const KnownName& name : KnownNames()) {
        map.emplace(name.text, name.id);
    }
    return map;
}

// ---- Lookup of known names ----------------------------------------------------------------

void ZMNAMEGET_Known(benchmark::State& state) {
    RunLookups(state, [](const KnownName& name) { return ZMNAMEGET(name.text); });
}
BENCHMARK(ZMNAMEGET_Known)->Name("names/get_known/ZMNAMEGET");

void StdUnorderedMapKnown(benchmark::State& state) {
    const StdNameMap map = NameMap<StdNameMap>();
    RunLookups(state, [&](const KnownName& name) {
        return map.find(std::string_view(name.text))->second;
    });
}
BENCHMARK(StdUnorderedMapKnown)->Name("names/get_known/std_unordered_map");

#if ORVANE_BENCH_ABSL
void AbslKnown(benchmark::State& state) {
    const auto map = NameMap<absl::flat_hash_map<std::string, uint16_t>>();
    RunLookups(state, [&](const KnownName& name) {
        return map.find(absl::string_view(name.text))->second;
    });
}
BENCHMARK(AbslKnown)->Name("names/get_known/absl_flat_hash_map");
#endif

// ---- Text of an id ------------------------------------------------------------------------

void ZMNAMEGETSTRING_(benchmark::State& state) {
    RunLookups(state, [](const KnownName& name) { return ZMNAMEGETSTRING(name.id); });
}
BENCHMARK(ZMNAMEGETSTRING_)->Name("names/get_string/ZMNAMEGETSTRING");

void StdUnorderedMapString(benchmark::State& state) {
    std::unordered_map<uint16_t, std::string> map;
    for (const KnownName& name : KnownNames()) {
        map.emplace(name.id, name.text);
    }
    RunLookups(state, [&](const KnownName& name) { return map.find(name.id)->second.c_str(); });
}
BENCHMARK(StdUnorderedMapString)->Name("names/get_string/std_unordered_map");

// ---- The floor: a call into the library -----------------------------------------------------
// OVPORTFULL reads one field behind the export, the library's instance and the port system:
// what any call of an export costs before it does its work. The peers above are inlined into
// the loop and pay nothing of the kind.

void ExportCallFloor(benchmark::State& state) {
    for (auto _ : state) {
        benchmark::DoNotOptimize(OVPORTFULL());
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(ExportCallFloor)->Name("names/export_call_floor/OVPORTFULL");

// ---- Registration of new names ------------------------------------------------------------
// A fixed number of new names in one run: the dictionary never forgets a name, so a second
// run would register into a fuller table than the first. These run last, after the lookups,
// once each whatever --benchmark_repetitions says.

std::vector<std::string> FreshTexts(unsigned run) {
    std::vector<std::string> texts;
    texts.reserve(kRegistered);
    for (unsigned i = 0; i < kRegistered; ++i) {
        texts.push_back("Reg" + std::to_string(run) + "_" + std::to_string(i));
    }
    return texts;
}

template <class Register>
void RunRegistration(benchmark::State& state, const std::vector<std::string>& texts, Register reg) {
    size_t next = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(reg(texts[next++].c_str()));
    }
    state.SetItemsProcessed(state.iterations());
}

void ZMNAMEGET_New(benchmark::State& state) {
    static unsigned runs = 0;
    if (!CheckNames(state)) {
        return;
    }
    if (KnownNames().size() + (runs + 1) * kRegistered > UINT16_MAX) {
        state.SkipWithError("the dictionary has no room for another run");
        return;
    }
    const std::vector<std::string> texts = FreshTexts(runs++);
    RunRegistration(state, texts, [](const char* text) { return ZMNAMEGET(text); });
}
BENCHMARK(ZMNAMEGET_New)->Name("names/register/ZMNAMEGET")->Iterations(kRegistered)->Repetitions(1);

void StdUnorderedMapNew(benchmark::State& state) {
    StdNameMap map = NameMap<StdNameMap>();
    const std::vector<std::string> texts = FreshTexts(0);
    RunRegistration(state, texts, [&](const char* text) {
        return map.emplace(text, static_cast<uint16_t>(map.size() + 1)).first->second;
    });
}
BENCHMARK(StdUnorderedMapNew)
    ->Name("names/register/std_unordered_map")
    ->Iterations(kRegistered)
    ->Repetitions(1);

#if ORVANE_BENCH_ABSL
void AbslNew(benchmark::State& state) {
    auto map = NameMap<absl::flat_hash_map<std::string, uint16_t>>();
    const std::vector<std::string> texts = FreshTexts(0);
    RunRegistration(state, texts, [&](const char* text) {
        return map.emplace(text, static_cast<uint16_t>(map.size() + 1)).first->second;
    });
}
BENCHMARK(AbslNew)
    ->Name("names/register/absl_flat_hash_map")
    ->Iterations(kRegistered)
    ->Repetitions(1);
#endif

}  // namespace
