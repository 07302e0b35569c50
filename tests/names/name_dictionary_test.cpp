// NameDictionary: the hash, registration, refusals, and the id index against a full scan.
#include "messenger/names/name_dictionary.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace zm {
namespace {

// Checks NameDictionary by giving it names with ids and comparing its lookups with an independent
// answer. For ids that answer is ScanForId, which walks the buckets; for random texts it is Find,
// asked before Force registers the name. Get imitates a caller that proposes the next id, while
// direct calls to Force supply chosen ones. Two subclasses override BucketOf to decide which chain
// a name joins. TextOf and CounterSum turn entries and bucket counters into values that can be
// compared.
constexpr uint16_t kBuckets = 3072;

// The answer of a lookup by id as the full scan gives it: buckets in index order, each chain
// from its head.
const NameEntry* ScanForId(const NameDictionary& dictionary, NameId id) {
    for (uint16_t b = 0; b < dictionary.bucketCount(); ++b) {
        const NameBucket& chain = dictionary.bucket(b);
        for (const NameEntry* e = chain.Head(); e != nullptr; e = NameBucket::Next(e)) {
            if (e->id == id) {
                return e;
            }
        }
    }
    return nullptr;
}

// A missing entry and the entry of the empty name, whose text is null, both give an empty string,
// so a test that must tell them apart looks at the entry itself. The length is used rather than a
// terminator.
std::string TextOf(const NameEntry* entry) {
    return entry == nullptr || entry->text == nullptr ? std::string()
                                                      : std::string(entry->text, entry->length);
}

uint32_t CounterSum(const NameDictionary& dictionary) {
    uint32_t sum = 0;
    for (uint16_t b = 0; b < dictionary.bucketCount(); ++b) {
        sum += dictionary.counter(b);
    }
    return sum;
}

// Registers like the name service: new names get total + 1.
NameId Get(NameDictionary& dictionary, const char* name) {
    // For a known name Force returns the id it already has, so the proposed total + 1 takes effect
    // for new names alone.
    return dictionary.Force(name, static_cast<NameId>(dictionary.total() + 1));
}

// Buckets chosen by the first byte, so tests can place names where they want them.
class FirstByteDictionary : public NameDictionary {
  public:
    using NameDictionary::NameDictionary;
    uint16_t BucketOf(const char* name) const override {
        // The cast to unsigned char keeps bytes from 0x80 up from turning into negative numbers.
        // With 8 buckets, 'a' is 97 and 97 % 8 gives 1.
        return static_cast<uint16_t>(static_cast<unsigned char>(name[0]) % bucketCount());
    }
};

// Every name in one bucket, so that each lookup compares the texts it finds.
class OneBucketDictionary : public NameDictionary {
  public:
    using NameDictionary::NameDictionary;
    uint16_t BucketOf(const char*) const override { return 0; }
};

// Names of every length up to 20 bytes, and for each the names that differ from it in one
// byte, or that are one byte shorter or longer: a lookup finds exactly the registered text.
TEST(NameDictionary, LookupsTellApartNamesThatDifferInOneByte) {
    constexpr size_t kLongest = 20;
    OneBucketDictionary dictionary(kBuckets);
    std::vector<std::string> registered;
    // Odd lengths from 1 to 19 are registered. Appending a byte thus gives an even length, which
    // is not registered, so that lookup below must fail.
    for (size_t length = 1; length <= kLongest; length += 2) {
        registered.push_back(std::string(length, 'k'));
        ASSERT_NE(Get(dictionary, registered.back().c_str()), 0);
    }
    for (const std::string& name : registered) {
        EXPECT_EQ(TextOf(dictionary.Find(name.c_str())), name);
        for (size_t at = 0; at < name.size(); ++at) {
            std::string other = name;
            other[at] = '\x80';
            EXPECT_EQ(dictionary.Find(other.c_str()), nullptr) << name.size() << " at " << at;
        }
        EXPECT_EQ(dictionary.Find((name + "k").c_str()), nullptr) << name.size();
    }
}

struct HashCase {
    const char* name;
    uint16_t hash;
    uint16_t bucket;
};

TEST(NameHash, GivesTheListedValues) {
    // The bucket is the hash modulo 3072: 64243 - 20 * 3072 is 2803, and 0xFFE5, which is 65509,
    // leaves 997.
    const HashCase cases[] = {
        {"", 3, 3}, {"abc", 1851, 1851}, {"PORTNAME", 64243, 2803}, {"\xE9", 0xFFE5, 997}};
    NameDictionary dictionary(kBuckets);
    for (const HashCase& c : cases) {
        EXPECT_EQ(NameHash(c.name), c.hash) << c.name;
        EXPECT_EQ(dictionary.BucketOf(c.name), c.bucket) << c.name;
    }
}

TEST(NameDictionary, KnownNamesKeepTheirIdAndChangeNothing) {
    NameDictionary dictionary(kBuckets);
    EXPECT_EQ(Get(dictionary, "PORTNAME"), 1);
    EXPECT_EQ(Get(dictionary, "Sound"), 2);
    EXPECT_EQ(Get(dictionary, "sound"), 3);
    EXPECT_EQ(Get(dictionary, "Sound"), 2);
    EXPECT_EQ(dictionary.Force("sound", 99), 3);
    EXPECT_EQ(dictionary.total(), 3);
    EXPECT_EQ(dictionary.counter(2803), 1);
    EXPECT_EQ(CounterSum(dictionary), 3u);
    // The pool holds 18 bytes: texts are stored without a terminator, and asking for "Sound" again
    // or forcing "sound" with 99 adds nothing.
    EXPECT_EQ(dictionary.pool().first().used, 8 + 5 + 5);
}

TEST(NameDictionary, ForcedIdsAreTakenAsGiven) {
    NameDictionary dictionary(kBuckets);
    EXPECT_EQ(dictionary.Force("forced", 500), 500);
    EXPECT_EQ(dictionary.Force("forced", 7), 500);
    EXPECT_EQ(Get(dictionary, "forced"), 500);
    // Ids handed out next do not skip forced ones.
    EXPECT_EQ(dictionary.Force("other", 2), 2);
    // Two names exist, so 3 is proposed although 500 is in use.
    EXPECT_EQ(Get(dictionary, "next"), 3);
    // Id 0 is accepted, yet it is also what Force returns on refusal; FindId and the total tell
    // that the name was stored.
    EXPECT_EQ(dictionary.Force("zero", 0), 0);
    EXPECT_EQ(TextOf(dictionary.FindId(0)), "zero");
    EXPECT_EQ(dictionary.total(), 4);
}

TEST(NameDictionary, TheEmptyNameIsANameWithoutText) {
    NameDictionary dictionary(kBuckets);
    const NameId id = Get(dictionary, "");
    EXPECT_EQ(id, 1);
    EXPECT_EQ(Get(dictionary, ""), id);
    EXPECT_EQ(dictionary.total(), 1);
    EXPECT_EQ(dictionary.counter(3), 1);
    EXPECT_EQ(dictionary.pool().first().used, 0);
    const NameEntry* entry = dictionary.Find("");
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->text, nullptr);
    EXPECT_EQ(dictionary.FindId(id), entry);
}

TEST(NameDictionary, RefusesNullAndOversizedNamesWithoutChange) {
    NameDictionary dictionary(kBuckets);
    const std::string longest(NameDictionary::kMaxNameLength, 'L');
    const std::string tooLong(NameDictionary::kMaxNameLength + 1, 'L');
    // Puts one byte into the first chunk, so the longest name can no longer fit there and must
    // open a second one.
    ASSERT_EQ(Get(dictionary, "a"), 1);

    EXPECT_EQ(Get(dictionary, nullptr), 0);
    EXPECT_EQ(dictionary.Force(nullptr, 9), 0);
    EXPECT_EQ(Get(dictionary, tooLong.c_str()), 0);
    EXPECT_EQ(dictionary.Force(tooLong.c_str(), 9), 0);
    EXPECT_EQ(dictionary.Find(tooLong.c_str()), nullptr);
    EXPECT_EQ(dictionary.total(), 1);
    EXPECT_EQ(dictionary.pool().Allocation(), StringPool::kChunkCapacity);

    // The longest name that fits a chunk is stored, in a new chunk behind the used first one.
    EXPECT_EQ(Get(dictionary, longest.c_str()), 2);
    EXPECT_EQ(TextOf(dictionary.Find(longest.c_str())), longest);
    EXPECT_EQ(dictionary.pool().Allocation(), 2u * StringPool::kChunkCapacity);
}

TEST(NameDictionary, RefusesNewNamesOnceFullButResolvesKnownOnes) {
    NameDictionary dictionary(kBuckets);
    for (uint32_t i = 1; i <= NameDictionary::kMaxNames; ++i) {
        // Appended, not "n" + ...: GCC 12 takes that operator+'s insert for an overlapping copy.
        ASSERT_EQ(Get(dictionary, std::string("n").append(std::to_string(i)).c_str()), i);
    }
    ASSERT_EQ(dictionary.total(), NameDictionary::kMaxNames);
    const uint32_t allocation = dictionary.pool().Allocation();

    EXPECT_EQ(Get(dictionary, "one more"), 0);
    EXPECT_EQ(dictionary.Force("one more", 5), 0);
    // The empty name needs no room for text but counts as a name, so the limit applies to it too.
    EXPECT_EQ(dictionary.Force("", 5), 0);
    EXPECT_EQ(dictionary.Find("one more"), nullptr);
    EXPECT_EQ(dictionary.total(), NameDictionary::kMaxNames);
    EXPECT_EQ(CounterSum(dictionary), NameDictionary::kMaxNames);
    EXPECT_EQ(dictionary.pool().Allocation(), allocation);

    EXPECT_EQ(Get(dictionary, "n1"), 1);
    EXPECT_EQ(dictionary.Force("n65535", 3), 65535);
    EXPECT_EQ(TextOf(dictionary.FindId(65535)), "n65535");
}

TEST(NameDictionary, NewEntriesGoToTheHeadOfTheirChain) {
    FirstByteDictionary dictionary(8);
    Get(dictionary, "a1");
    Get(dictionary, "a2");
    Get(dictionary, "a3");
    std::vector<std::string> chain;
    // The names share the first byte 'a' and therefore a bucket. The answers listed in kIdCases
    // depend on this order: for a repeated id the newest entry of a chain is met first.
    const NameBucket& bucket = dictionary.bucket(dictionary.BucketOf("a"));
    for (const NameEntry* e = bucket.Head(); e != nullptr; e = NameBucket::Next(e)) {
        chain.push_back(TextOf(e));
    }
    EXPECT_EQ(chain, (std::vector<std::string>{"a3", "a2", "a1"}));
}

struct Registration {
    const char* name;
    NameId id;
};

// The pairs are registered in order, then id is looked up; an empty expected text means that no
// entry is found.
struct IdCase {
    const char* what;
    std::vector<Registration> registrations;
    NameId id;
    const char* expected;
};

// With 8 buckets by first byte: 'a' is bucket 1, 'b' bucket 2, 'c' bucket 3.
const IdCase kIdCases[] = {
    {"later in a lower bucket wins", {{"b1", 6}, {"a1", 6}}, 6, "a1"},
    {"later in a higher bucket loses", {{"a1", 6}, {"b1", 6}}, 6, "a1"},
    {"later in the same bucket wins", {{"a1", 6}, {"a2", 6}}, 6, "a2"},
    {"newest of the lowest bucket",
     {{"c1", 6}, {"a1", 6}, {"b1", 6}, {"a2", 6}, {"c2", 6}},
     6,
     "a2"},
    {"repeated id zero", {{"b1", 0}, {"b2", 0}, {"c1", 0}}, 0, "b2"},
    {"known name keeps its place", {{"a1", 6}, {"b1", 6}, {"a1", 6}}, 6, "a1"},
    {"unknown id", {{"a1", 6}}, 7, ""},
};

TEST(NameDictionary, IdLookupAnswersLikeTheFullScan) {
    for (const IdCase& c : kIdCases) {
        FirstByteDictionary dictionary(8);
        for (const Registration& r : c.registrations) {
            dictionary.Force(r.name, r.id);
        }
        EXPECT_EQ(TextOf(dictionary.FindId(c.id)), c.expected) << c.what;
        // Ids up to 8 include unused ones, for which both must be null. Entries are compared by
        // address, so both lookups must name the very same one.
        for (uint32_t id = 0; id <= 8; ++id) {
            EXPECT_EQ(dictionary.FindId(static_cast<NameId>(id)),
                      ScanForId(dictionary, static_cast<NameId>(id)))
                << c.what << ", id " << id;
        }
    }
}

TEST(NameDictionary, IdLookupAnswersLikeTheFullScanForManyRepeatedIds) {
    NameDictionary dictionary(13);  // few buckets: long chains, many ids in several buckets
    std::mt19937 random(20240611);
    std::uniform_int_distribution<int> ids(0, 40);
    // A name drawn again keeps its first id. The fixed seed makes a run repeatable.
    for (int i = 0; i < 3000; ++i) {
        const std::string name = "name" + std::to_string(random() % 5000);
        dictionary.Force(name.c_str(), static_cast<NameId>(ids(random)));
    }
    for (uint32_t id = 0; id <= 100; ++id) {
        ASSERT_EQ(dictionary.FindId(static_cast<NameId>(id)),
                  ScanForId(dictionary, static_cast<NameId>(id)))
            << "id " << id;
    }
}

// Registration asks the text index, not the chains: on random texts (any byte but NUL, many
// sharing all but one byte) it must answer exactly as the chain walk does.
TEST(NameDictionary, TheTextIndexAnswersLikeTheChains) {
    NameDictionary dictionary(kBuckets);
    std::mt19937 random(20261221);
    std::uniform_int_distribution<int> length(0, 40);
    std::uniform_int_distribution<int> byte(1, 255);
    std::vector<std::string> names;
    for (int i = 0; i < 20000; ++i) {
        // After the first round, every third one starts from an earlier name and changes one byte,
        // which may leave it as it was and so ask for a known text; the other rounds make a new
        // one of 0 to 40 bytes.
        std::string name =
            names.empty() || i % 3 != 0 ? std::string() : names[random() % names.size()];
        // An earlier name can itself be empty. It is then treated as new, since taking the
        // remainder by a size of 0 below would be undefined.
        if (name.empty()) {
            name.resize(static_cast<size_t>(length(random)));
            for (char& c : name) {
                c = static_cast<char>(byte(random));
            }
        } else {
            name[random() % name.size()] = static_cast<char>(byte(random));
        }
        // Must come before Force, after which the name would be known in either case.
        const NameEntry* known = dictionary.Find(name.c_str());
        const NameId id = dictionary.Force(name.c_str(), static_cast<NameId>(i + 1));
        ASSERT_EQ(id, known == nullptr ? i + 1 : known->id) << i;
        names.push_back(name);
    }
    for (const std::string& name : names) {
        // The names are known by now, so the proposed 0 must be ignored.
        ASSERT_EQ(dictionary.Force(name.c_str(), 0), dictionary.Find(name.c_str())->id);
    }
    EXPECT_EQ(CounterSum(dictionary), dictionary.total());
}

TEST(NameDictionary, SettingTheBucketCountEmptiesIt) {
    NameDictionary dictionary(kBuckets);
    // Five names of 1501 bytes need more than one chunk, as the check on the allocation confirms,
    // so that the reset has chunks to give back.
    const std::string big(1500, 'b');
    for (char first = 'a'; first <= 'e'; ++first) {
        const std::string name = first + big;
        ASSERT_NE(Get(dictionary, name.c_str()), 0);
    }
    ASSERT_GT(dictionary.pool().Allocation(), StringPool::kChunkCapacity);

    dictionary.SetBucketCount(16);
    EXPECT_EQ(dictionary.bucketCount(), 16);
    EXPECT_EQ(dictionary.total(), 0);
    EXPECT_EQ(CounterSum(dictionary), 0u);
    EXPECT_EQ(dictionary.FindId(1), nullptr);
    EXPECT_EQ(dictionary.Find(("a" + big).c_str()), nullptr);
    EXPECT_EQ(dictionary.pool().Allocation(), StringPool::kChunkCapacity);
    EXPECT_EQ(dictionary.pool().first().used, 0);
    // Counting starts over: with the total at 0 the next id proposed is 1.
    EXPECT_EQ(Get(dictionary, "again"), 1);
    EXPECT_EQ(TextOf(dictionary.FindId(1)), "again");
}

}  // namespace
}  // namespace zm
