// The message accessors: building a message of ten fields and reading them back, against a
// plain structure and hash maps holding the same ten values.
#include <benchmark/benchmark.h>

#include <array>
#include <cstdint>
#include <unordered_map>

#include "bench_support.h"

#if ORVANE_BENCH_ABSL
#include <absl/container/flat_hash_map.h>
#endif

namespace {

// Measures writing ten fields into a holder and summing them back, for Message, a plain structure
// and hash maps keyed by NameId. The contestants share the field split made by IsShort and write
// the same values, which grow by one each round. Each sum starts from the message type and goes to
// DoNotOptimize, so the reads have a use.
constexpr int kFields = 10;
constexpr uint16_t kType = 31301;

// Ten field keys, as a sender registers them.
const std::array<NameId, kFields>& Keys() {
    // The names are registered once, on the first call. Callers fetch the keys ahead of their
    // timed loop, so registration stays out of the measurement.
    static const std::array<NameId, kFields> keys = [] {
        std::array<NameId, kFields> all{};
        const char* names[kFields] = {"FILENAME", "ALIAS",  "PRIORITY", "CHANNEL", "LOOP",
                                      "PORT",     "LENGTH", "OFFSET",   "MEMORY",  "FILEHANDLE"};
        for (int i = 0; i < kFields; ++i) {
            all[i] = ZMNAMEGET(names[i]);
        }
        return all;
    }();
    return keys;
}

// Seven 32-bit and three 16-bit values, as in a play request.
constexpr bool IsShort(int field) {
    return field >= 7;
}

void Finish(benchmark::State& state) {
    // One item is a whole message, ten writes and ten reads, not a single field.
    state.SetItemsProcessed(state.iterations());
}

void MessageAccessors(benchmark::State& state) {
    const auto& keys = Keys();
    Message message;
    int32_t value = 0;
    for (auto _ : state) {
        MessageInit(&message);
        MessageSetType(&message, kType);
        for (int i = 0; i < kFields; ++i) {
            if (IsShort(i)) {
                // The cast keeps the low 16 bits: 65530 + 7 = 65537 is stored as 1.
                MessageSetShort(&message, keys[i], static_cast<uint16_t>(value + i));
            } else {
                MessageSetLong(&message, keys[i], value + i);
            }
        }
        // Divides the writes from the reads: the compiler must assume that memory reachable from
        // elsewhere may have changed here, so it cannot carry such values over.
        benchmark::ClobberMemory();
        int32_t sum = MessageGetType(&message);
        for (int i = 0; i < kFields; ++i) {
            sum +=
                IsShort(i) ? MessageGetShort(&message, keys[i]) : MessageGetLong(&message, keys[i]);
        }
        benchmark::DoNotOptimize(sum);
        ++value;
    }
    Finish(state);
}
BENCHMARK(MessageAccessors)->Name("message/build_and_read/Message");

// The floor: a structure with a member per field.
void PlainStruct(benchmark::State& state) {
    struct Request {
        uint16_t type;
        int32_t longs[7];
        uint16_t shorts[3];
    } request;
    int32_t value = 0;
    for (auto _ : state) {
        request = {};
        request.type = kType;
        for (int i = 0; i < kFields; ++i) {
            if (IsShort(i)) {
                // Fields 7 to 9 land in shorts[0] to shorts[2], while 0 to 6 index longs directly;
                // the 7 must match IsShort.
                request.shorts[i - 7] = static_cast<uint16_t>(value + i);
            } else {
                request.longs[i] = value + i;
            }
        }
        benchmark::ClobberMemory();
        int32_t sum = request.type;
        for (int i = 0; i < kFields; ++i) {
            // In the first round the values are 0 to 9, so the sum ends at 31301 + 45 = 31346.
            sum += IsShort(i) ? request.shorts[i - 7] : request.longs[i];
        }
        benchmark::DoNotOptimize(sum);
        ++value;
    }
    Finish(state);
}
BENCHMARK(PlainStruct)->Name("message/build_and_read/plain_struct");

// A property bag keyed by NameId, emptied and refilled for every message.
template <class Map>
void MapFields(benchmark::State& state) {
    const auto& keys = Keys();
    Map fields;
    int32_t value = 0;
    for (auto _ : state) {
        // Removes the previous round's entries, so the subscripts below insert each key anew
        // instead of overwriting it.
        fields.clear();
        for (int i = 0; i < kFields; ++i) {
            // Both arms widen to int, but the cast has already cut the short fields to 16 bits, as
            // in the other contestants.
            fields[keys[i]] = IsShort(i) ? static_cast<uint16_t>(value + i) : value + i;
        }
        benchmark::ClobberMemory();
        // The map holds no type entry, so the sum starts from the constant.
        int32_t sum = kType;
        for (int i = 0; i < kFields; ++i) {
            // The result needs no check against end(), because the loop above inserted every key.
            sum += fields.find(keys[i])->second;
        }
        benchmark::DoNotOptimize(sum);
        ++value;
    }
    Finish(state);
}
BENCHMARK(MapFields<std::unordered_map<NameId, int32_t>>)
    ->Name("message/build_and_read/std_unordered_map");
#if ORVANE_BENCH_ABSL
BENCHMARK(MapFields<absl::flat_hash_map<NameId, int32_t>>)
    ->Name("message/build_and_read/absl_flat_hash_map");
#endif

}  // namespace
