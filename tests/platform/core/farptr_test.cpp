// Far pointers resolve only inside the block they were mapped for.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "orvane/platform/farptr.h"

// Maps native blocks to 32-bit far pointers and resolves them back, with the selector in the upper
// 16 bits and the offset in the lower. MapSL has to check offset and length against the mapped
// block, and MapSLString also needs a terminator inside it. The selectors form one table shared by
// the tests, so each test unmaps what it mapped.
TEST(FarPointer, ResolvesInsideTheBlockOnly) {
    char block[16] = "hello";
    const FarPointer far = MapLS(block, sizeof block);
    ASSERT_NE(far, 0u);
    EXPECT_EQ(far & 0xFFFF, 0u);  // a pointer to the block's start

    struct Case {
        uint32_t offset, length;
        bool inside;
    };
    // The end of the range may touch the block's end, so 16 + 0 passes and 16 + 1 does not. In the
    // last case 1 + 0xFFFFFFFF wraps to 0 in 32 bits and must still be refused.
    const Case cases[] = {{0, 16, true}, {0, 0, true},   {15, 1, true},
                          {16, 0, true}, {16, 1, false}, {0, 17, false},
                          {8, 9, false}, {17, 0, false}, {1, 0xFFFFFFFF, false}};
    for (const Case& c : cases) {
        void* native = MapSL(far + c.offset, c.length);
        EXPECT_EQ(native, c.inside ? block + c.offset : nullptr) << c.offset << "+" << c.length;
    }
    UnMapLS(far);
    EXPECT_EQ(MapSL(far, 1), nullptr);
    UnMapLS(far);  // twice: ignored
}

TEST(FarPointer, NullAndUnknownSelectorsAreRefused) {
    EXPECT_EQ(MapLS(nullptr, 4), 0u);
    EXPECT_EQ(MapSL(0, 0), nullptr);
    EXPECT_EQ(MapSL(0x7FFF0000u, 1), nullptr);
    EXPECT_EQ(MapSLString(0x7FFF0000u), nullptr);
    UnMapLS(0);
}

TEST(FarPointer, StringsNeedTheirTerminatorInsideTheBlock) {
    char terminated[] = "abc";
    char open[3] = {'a', 'b', 'c'};
    const FarPointer good = MapLS(terminated, sizeof terminated);
    const FarPointer bad = MapLS(open, sizeof open);
    EXPECT_STREQ(MapSLString(good), "abc");
    EXPECT_STREQ(MapSLString(good + 2), "c");
    // The block is four bytes long, so offset 4 is its end and leaves no room for a terminator.
    EXPECT_EQ(MapSLString(good + 4), nullptr);
    EXPECT_EQ(MapSLString(bad), nullptr);
    UnMapLS(good);
    UnMapLS(bad);
}

TEST(FarPointer, SelectorsAreReusedOnlyWhenTheTableIsSpent) {
    int a = 0, b = 0;
    const FarPointer first = MapLS(&a, sizeof a);
    UnMapLS(first);
    const FarPointer second = MapLS(&b, sizeof b);
    EXPECT_NE(first, second);  // a stale far pointer does not hit the new block
    EXPECT_EQ(MapSL(first, 1), nullptr);

    // Spend every fresh selector; then freed ones come back oldest first, and a full table
    // refuses.
    std::vector<FarPointer> mapped{second};
    // Runs until MapLS gives 0, the sign of a full table.
    for (FarPointer far; (far = MapLS(&b, sizeof b)) != 0;) {
        mapped.push_back(far);
    }
    ASSERT_EQ(mapped.size(), 0xFFFFu) << "every selector but 0";
    EXPECT_EQ(mapped.back(), first) << "the freed one comes back only once the rest is spent";
    // The names tell the order of freeing below, not of mapping: index 100 is freed first and so
    // comes back first.
    const FarPointer older = mapped[100], newer = mapped[7];
    UnMapLS(older);
    UnMapLS(newer);
    EXPECT_EQ(MapLS(&a, sizeof a), older);
    EXPECT_EQ(MapLS(&a, sizeof a), newer);
    EXPECT_EQ(MapLS(&a, sizeof a), 0u);
    EXPECT_EQ(MapSL(older, sizeof a), &a) << "the reused selector maps the new block";
    // The two reused selectors equal entries of this list, so the loop frees them too.
    for (FarPointer far : mapped) {
        UnMapLS(far);
    }
}
