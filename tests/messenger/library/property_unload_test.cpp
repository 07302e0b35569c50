// Unloading libzmpost.so releases basedict: no far pointer stays mapped, and a reload is empty.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include "orvane/objectcell.h"
#include "orvane/platform/farptr.h"

namespace {

using Get = ObjectCell* (*)(const ObjectCell*);
using Put = uint16_t (*)(const ObjectCell*, const ObjectCell*);

// Counts mapped selectors before the first load, after a store and after each unload, and holds
// both rounds to the one early count, so a leftover of the first round shows.
constexpr uint32_t kSelectors = 0x10000;
constexpr uint32_t kOffsetBits = 16;

int MappedSelectors() {
    int mapped = 0;
    // Selector 0 is not asked for. The selector forms the high 16 bits and the offset is 0, so
    // selector 3 is looked up as 0x00030000.
    for (uint32_t selector = 1; selector < kSelectors; ++selector) {
        mapped += MapSL(selector << kOffsetBits, 0) != nullptr ? 1 : 0;
    }
    return mapped;
}

TEST(PropertyUnload, BaseDictionaryIsReleasedAndAReloadStartsEmpty) {
    const ObjectCell key = {0, kCellTypeInteger, 1, 77};
    const ObjectCell value = {0, kCellTypeInteger, 1, 5};
    const int before = MappedSelectors();
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        void* library = dlopen(ZMPOST_PATH, RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(library, nullptr) << dlerror();
        auto get = reinterpret_cast<Get>(dlsym(library, "PSGET"));
        auto put = reinterpret_cast<Put>(dlsym(library, "PSPUT"));
        ASSERT_NE(get, nullptr);
        ASSERT_NE(put, nullptr);
        // Round 1 expects null here although round 0 stored a value under this same key.
        EXPECT_EQ(get(&key), nullptr);
        EXPECT_EQ(put(&key, &value), 1);
        EXPECT_NE(get(&key), nullptr);
        EXPECT_GT(MappedSelectors(), before);
        EXPECT_EQ(dlclose(library), 0);
        EXPECT_EQ(MappedSelectors(), before);
    }
}

}  // namespace
