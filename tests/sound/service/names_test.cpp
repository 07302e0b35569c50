// The names registered at load: their ids follow the fixed order, after the messenger's
// "PORTNAME", and the service reads the ids it needs from them.
#include <gtest/gtest.h>

#include <string_view>

#include "orvane/zmpost.h"
#include "sound_service.h"
#include "well_known_names.h"

namespace {

using ovaudio::kFieldNameCount;
using ovaudio::kFieldNames;
using ovaudio::kWellKnownNameCount;
using ovaudio::kWellKnownNames;

// Gives kWellKnownNameCount, one past the last index, when the text is not found, so a caller must
// check the result before using it as an index.
size_t WellKnownIndex(std::string_view text, size_t from = 0) {
    for (size_t i = from; i < kWellKnownNameCount; ++i) {
        if (text == kWellKnownNames[i]) {
            return i;
        }
    }
    return kWellKnownNameCount;
}

// The numbers hold only while nothing else in the process has registered a name earlier, because
// ZMNAMEGET gives unknown text the next free id.
TEST(WellKnownNames, IdsFollowTheRegistrationOrder) {
    struct Case {
        const char* name;
        NameId id;
    };
    const Case cases[] = {{"PORTNAME", 1}, {"ACTIVE", 2},    {"ANGLE", 3},      {"AppPort", 4},
                          {"KEY", 55},     {"NAME", 63},     {"SoundPort", 93}, {"VERSION", 173},
                          {"ALIAS", 174},  {"Buffers", 184}, {"QueueSize", 186}};
    for (const Case& c : cases) {
        EXPECT_EQ(ZMNAMEGET(c.name), c.id) << c.name;
    }
    // Both "KEY" entries hold the first one's id; "PORTNAME" keeps the messenger's.
    const size_t firstKey = WellKnownIndex("KEY");
    const size_t secondKey = WellKnownIndex("KEY", firstKey + 1);
    // Also catches a missing first "KEY": the second search then starts past the end and gives the
    // count as well.
    ASSERT_LT(secondKey, kWellKnownNameCount);
    EXPECT_EQ(ovaudio::WellKnownId(firstKey), 55);
    EXPECT_EQ(ovaudio::WellKnownId(secondKey), 55);
    EXPECT_EQ(ovaudio::WellKnownId(WellKnownIndex("PORTNAME")), 1);
    // 174 entries, two of them names registered before: 172 new ids, then 13 fields.
    EXPECT_EQ(ovaudio::WellKnownId(kWellKnownNameCount - 1), 173);
    EXPECT_EQ(ovaudio::FieldId(0), 174);
    EXPECT_EQ(ovaudio::FieldId(kFieldNameCount - 1), 186);
    // Must stay the last lookup: it registers a new name, which takes the id after the last
    // field's 186.
    EXPECT_EQ(ZMNAMEGET("a name registered after the library"), 187);
}

// The reverse direction of the test above, from id to text. Comparing text lets both "KEY" entries
// pass although they share id 55.
TEST(WellKnownNames, EveryKeptIdNamesItsText) {
    for (size_t i = 0; i < kWellKnownNameCount; ++i) {
        EXPECT_STREQ(ZMNAMEGETSTRING(ovaudio::WellKnownId(i)), kWellKnownNames[i]) << i;
    }
    for (size_t i = 0; i < kFieldNameCount; ++i) {
        EXPECT_STREQ(ZMNAMEGETSTRING(ovaudio::FieldId(i)), kFieldNames[i]) << i;
    }
    const ovaudio::ServiceIds& ids = ovaudio::Ids();
    EXPECT_EQ(ids.soundPort, 93);
    EXPECT_STREQ(ZMNAMEGETSTRING(ids.active), "ACTIVE");
    EXPECT_STREQ(ZMNAMEGETSTRING(ids.name), "NAME");
    EXPECT_STREQ(ZMNAMEGETSTRING(ids.fileHandle), "FILEHANDLE");
    EXPECT_STREQ(ZMNAMEGETSTRING(ids.bufferSize), "BufferSize");
}

}  // namespace
