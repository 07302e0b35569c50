// PSGET and PSPUT through the shared library, with the name service naming refused keys.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "orvane/platform/messagebox.h"
#include "orvane/zmpost.h"

namespace {

// Drives the property store through PSPUT and PSGET and watches the message boxes it raises. Each
// test starts with gShown empty and Capture installed as the box handler, so a refused put shows
// up as a recorded line that can be compared. The tests rely on an empty store at their start,
// since nothing here clears it. Fill brings it to the point where a new key is refused.
std::vector<std::string> gShown;  // "CAPTION: TEXT" of every box shown

// Runs inside the library's call, so a box with an owner or other buttons fails the test that
// raised it.
int Capture(HWND owner, const char* text, const char* caption, UINT type) {
    EXPECT_EQ(owner, nullptr);
    EXPECT_EQ(type, MB_OK);
    gShown.push_back(std::string(caption) + ": " + text);
    return IDOK;
}

constexpr uint8_t kKeyType = kCellTypeInteger;
constexpr NameId kUnregistered = 65000;

// The flags can be chosen so that two cells may name the same key and yet differ in their bytes.
ObjectCell Key(NameId id, uint8_t flags = 0) {
    return ObjectCell{flags, kKeyType, 1, id};
}

ObjectCell Number(int32_t n) {
    return ObjectCell{0, kCellTypeInteger, 1, static_cast<uint32_t>(n)};
}

bool SameBytes(const ObjectCell& a, const ObjectCell& b) {
    return std::memcmp(&a, &b, sizeof a) == 0;
}

class PropertyExportsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        gShown.clear();
        PlatformSetMessageBoxHandler(Capture);
    }
    // A null handler brings back the default one, which writes to standard error.
    void TearDown() override { PlatformSetMessageBoxHandler(nullptr); }

    // Fills basedict with 450 keys whose NameIds need not be registered.
    static void Fill() {
        // The ids run from 20001 to 20450. A failed ASSERT leaves just this function, not the test
        // that called it.
        for (NameId id = 1; id <= 450; ++id) {
            const ObjectCell key = Key(static_cast<NameId>(20000 + id));
            const ObjectCell value = Number(id);
            ASSERT_EQ(PSPUT(&key, &value), 1);
        }
    }
};

TEST_F(PropertyExportsTest, NullArgumentsAndAnEmptyStoreGiveNothing) {
    const ObjectCell key = Key(ZMNAMEGET("Volume"));
    const ObjectCell value = Number(3);
    EXPECT_EQ(PSGET(&key), nullptr);
    EXPECT_EQ(PSGET(nullptr), nullptr);
    EXPECT_EQ(PSPUT(nullptr, &value), 0);
    EXPECT_EQ(PSPUT(&key, nullptr), 0);
    EXPECT_EQ(PSGET(&key), nullptr);
    EXPECT_TRUE(gShown.empty());
}

TEST_F(PropertyExportsTest, PutThenGetSharesOneValueCellPerKey) {
    const ObjectCell key = Key(ZMNAMEGET("Volume"), 0x01);
    const ObjectCell first = {0x80, kCellTypeInteger, 1, 11};
    ASSERT_EQ(PSPUT(&key, &first), 1);
    // Same id but other flags than the key stored above, so finding the value shows that flags
    // take no part in matching.
    const ObjectCell probe = Key(key.value & 0xFFFF, 0x02);
    ObjectCell* stored = PSGET(&probe);
    ASSERT_NE(stored, nullptr);
    EXPECT_TRUE(SameBytes(*stored, first));

    const ObjectCell second = Number(22);
    ASSERT_EQ(PSPUT(&probe, &second), 1);
    // The second put overwrites the cell in place, so a pointer from an earlier PSGET still points
    // to the key's value.
    EXPECT_EQ(PSGET(&key), stored);
    EXPECT_TRUE(SameBytes(*stored, second));
    EXPECT_TRUE(gShown.empty());
}

TEST_F(PropertyExportsTest, TheKeyAfterAFullStoreIsRefusedByName) {
    Fill();
    const ObjectCell refused = Key(ZMNAMEGET("Overflow"));
    const ObjectCell unnamed = Key(kUnregistered);
    const ObjectCell value = Number(-1);
    EXPECT_EQ(PSPUT(&refused, &value), 0);
    // This id has no name, so the text below has two spaces where the name would stand.
    EXPECT_EQ(PSPUT(&unnamed, &value), 0);
    EXPECT_EQ(PSGET(&refused), nullptr);
    const std::vector<std::string> expected = {"PSPut: Failed to Put Overflow into basedict.",
                                               "PSPut: Failed to Put  into basedict."};
    EXPECT_EQ(gShown, expected);

    // The last key that Fill stored: replacing its value needs no new place, so a full store still
    // accepts it and no third box appears.
    const ObjectCell present = Key(20450);
    ASSERT_EQ(PSPUT(&present, &value), 1);
    EXPECT_TRUE(SameBytes(*PSGET(&present), value));
    EXPECT_EQ(gShown.size(), 2u);
}

TEST_F(PropertyExportsTest, DefaultHandlerWritesOneLineToStandardError) {
    Fill();
    PlatformSetMessageBoxHandler(nullptr);
    const ObjectCell refused = Key(ZMNAMEGET("Overflow"));
    const ObjectCell value = Number(0);
    testing::internal::CaptureStderr();
    const uint16_t result = PSPUT(&refused, &value);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "PSPut: Failed to Put Overflow into basedict.\n");
    EXPECT_EQ(result, 0);
}

}  // namespace
