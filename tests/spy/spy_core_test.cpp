// The spy's parts on their own: the record check, the lists of its settings, the type names,
// the lines it writes and the tracker that turns calls into deliveries.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "orvane/sound.h"
#include "spy/delivery_filter.h"
#include "spy/delivery_tracker.h"
#include "spy/fresh_names.h"
#include "spy/learned_names.h"
#include "spy/record_check.h"
#include "spy/sinks/line_sink.h"
#include "spy/spy_settings.h"
#include "spy/type_names.h"

namespace orvane::spy {
namespace {

// MessageInit has to run before any accessor touches the record. Returned by value, so each caller
// changes a record of its own.
Message FreshRecord() {
    Message record;
    MessageInit(&record);
    return record;
}

TEST(RecordCheck, TellsRecordsTheAccessorsWriteFromBrokenOnes) {
    // Each case starts from a valid record and breaks one thing, by writing to the struct past the
    // accessors where they would not produce such a state. The lambdas capture nothing, which lets
    // them convert to the plain function pointer.
    const struct {
        const char* what;
        void (*change)(Message&);
        bool malformed;
    } cases[] = {
        {"fresh", [](Message&) {}, false},
        {"a short and a long",
         [](Message& m) { MessageSetShort(&m, 7, 1), MessageSetLong(&m, 8, 2); }, false},
        {"full directory",
         [](Message& m) {
             // One field for each entry of the directory, with distinct keys from 1 up, so that
             // the last entry is in use too. A full directory is still a valid one.
             for (NameId key = 1; key <= kMessageFieldCount; ++key) {
                 MessageSetLong(&m, key, key);
             }
         },
         false},
        {"endOfData below the data area", [](Message& m) { m.endOfData = 100; }, true},
        {"endOfData past the record", [](Message& m) { m.endOfData = 400; }, true},
        {"offset past the record",
         [](Message& m) { MessageSetLong(&m, 7, 1), m.fields[0].offset = 1000; }, true},
        {"offset inside the directory",
         [](Message& m) { MessageSetLong(&m, 7, 1), m.fields[0].offset = 100; }, true},
        {"value beyond endOfData",
         [](Message& m) { MessageSetLong(&m, 7, 1), m.endOfData = kMessageDataOffset + 2; }, true},
        {"short with a 4-byte size",
         [](Message& m) { MessageSetShort(&m, 7, 1), m.fields[0].size = 4; }, true},
        {"key twice",
         [](Message& m) {
             // The duplicate is made by hand: two different keys are set first, then the second
             // entry is renamed from 8 to 7. The free entry with offset 9999 in the next case is
             // the opposite: it is damaged too, but no field uses it, so the record counts as
             // valid.
             MessageSetLong(&m, 7, 1), MessageSetLong(&m, 8, 1), m.fields[1].key = 7;
         },
         true},
        {"garbage in a free entry", [](Message& m) { m.fields[3].offset = 9999; }, false},
    };
    for (const auto& c : cases) {
        // Made anew in each round, so damage from one case does not carry over into the next.
        Message record = FreshRecord();
        c.change(record);
        EXPECT_EQ(IsMalformed(record), c.malformed) << c.what;
    }
}

// The fresh names in the order the messenger hands them out, skipping those taken.
TEST(FreshNames, FollowTheMessengersSequenceOverTheRegisteredNames) {
    // In the second case "@0" is free, "@1" is skipped, "@2" is free and "@3" is skipped, which
    // leaves "@4" for the third call. The twelve calls of the last case show that the digit goes
    // on from 9 to a and b, not to 10.
    const struct {
        std::vector<std::string> taken;
        int calls;
        std::vector<std::string> texts;
    } cases[] = {
        {{}, 3, {"@0", "@1", "@2"}},
        {{"@1", "@3"}, 3, {"@0", "@2", "@4"}},
        {{}, 12, {"@0", "@1", "@2", "@3", "@4", "@5", "@6", "@7", "@8", "@9", "@a", "@b"}},
    };
    for (const auto& c : cases) {
        FreshNames fresh;
        LearnedNames names;
        // Ids are raised before use, so they start at 101 and differ from 0, which does not count
        // as registered (see the end of this test).
        NameId id = 100;
        for (const std::string& text : c.taken) {
            names.Learn(++id, text);
        }
        std::vector<std::string> texts;
        for (int i = 0; i < c.calls; ++i) {
            // FreshNames does not know the registered names itself; it asks the callback for each
            // candidate and takes the first that is free.
            texts.push_back(fresh.Next([&](std::string_view t) { return names.Registered(t); }));
            // The name handed out is learned at once, as the real registration would do it, so the
            // next call finds it taken.
            names.Learn(++id, texts.back());
        }
        EXPECT_EQ(texts, c.texts);
    }
    // Past "@fff9" comes "A0"; a name registered with id 0 is not taken.
    FreshNames fresh;
    // Declares the whole "@" range taken, so that a single call has to run through it and carry
    // over into the next first letter.
    const auto everyAtTaken = [](std::string_view text) { return text.starts_with("@"); };
    EXPECT_EQ(fresh.Next(everyAtTaken), "A0");
    LearnedNames names;
    names.Learn(0, "@0");
    EXPECT_FALSE(names.Registered("@0"));
}

TEST(SpySettings, ListsKeepCommasAndBackslashesInNames) {
    // Round trips through the joined form: a comma and a backslash inside a word, an empty word at
    // the end, and a word ending in a backslash, which must not be read as escaping what follows
    // it.
    const std::vector<std::vector<std::string>> lists = {
        {"SoundPort"}, {"A", "B"}, {"a,b", "c\\d", ""}, {"trailing\\"}};
    for (const auto& words : lists) {
        EXPECT_EQ(SplitList(JoinList(words)), words) << JoinList(words);
    }
    // An empty text means no words, not one empty word.
    EXPECT_TRUE(SplitList("").empty());
}

TEST(SpySettings, ReadsTheVariablesAndReportsTypesThatNameNothing) {
    // Takes the place of getenv, with the same signature and null for a variable that is not set,
    // so the test leaves the environment of its process alone.
    const auto lookup = [](const char* name) -> const char* {
        const std::string variable = name;
        if (variable == kTypeVariable) {
            return "SOUND_PLAY,7,SOUND_NOPE";
        }
        if (variable == kPortVariable) {
            return "HelloPort";
        }
        if (variable == kJsonVariable) {
            return "1";
        }
        if (variable == kLinesVariable) {
            return "0";
        }
        return nullptr;
    };
    const SpySettings settings = ReadSpySettings(lookup);
    // The three words go separate ways: the name becomes its number, "7" is taken as a number, and
    // the unknown name lands in badTypes without stopping the others.
    EXPECT_EQ(settings.types, (std::vector<uint16_t>{SOUND_PLAY, 7}));
    EXPECT_EQ(settings.badTypes, std::vector<std::string>{"SOUND_NOPE"});
    EXPECT_EQ(settings.ports, std::vector<std::string>{"HelloPort"});
    EXPECT_TRUE(settings.json);
    // ticks and output were not set, so their defaults show here. lines was set to "0", which has
    // to switch it off: being set is not enough to count as on.
    EXPECT_FALSE(settings.ticks);
    EXPECT_FALSE(settings.lines);
    EXPECT_TRUE(settings.output.empty());
}

TEST(TypeNames, ProtocolNamesAndNumbersButNothingElse) {
    EXPECT_EQ(SoundTypeName(SOUND_DONE), "SOUND_DONE");
    EXPECT_EQ(SoundTypeName(1), "");
    // 65535 is the largest value of uint16_t; 65536 would wrap to 0 if it were cut down, and has
    // to be refused instead. The optional keeps the valid type 0 apart from "no type". Names are
    // matched with their case, and a number has to fill the whole word, so "12x" is nothing.
    const struct {
        const char* word;
        std::optional<uint16_t> type;
    } cases[] = {{"SOUND_TICK", SOUND_TICK},
                 {"31301", SOUND_PLAY},
                 {"0", 0},
                 {"65535", 65535},
                 {"65536", std::nullopt},
                 {"-1", std::nullopt},
                 {"sound_tick", std::nullopt},
                 {"", std::nullopt},
                 {"12x", std::nullopt}};
    for (const auto& c : cases) {
        EXPECT_EQ(ParseType(c.word), c.type) << c.word;
    }
}

// A delivery as the hello_ports example makes it.
struct HelloFixture {
    LearnedNames names;
    Delivery delivery;
    // The times fit together: posted at 12 with a delay of 200 gives delivery at 212. Ids 1 to 5
    // serve as keys and as values: field 3 (TEXT) holds the short 4, which is the id of the text
    // with the quotes.
    HelloFixture() {
        names.Learn(1, "PORTNAME");
        names.Learn(2, "HelloPort");
        names.Learn(3, "TEXT");
        names.Learn(4, "say \"hi\"");
        names.Learn(5, "FILENAME");
        delivery.sequence = 2;
        delivery.deliveredMs = 212;
        delivery.postedMs = 12;
        delivery.delayMs = 200;
        delivery.arrival = Arrival::kDelayed;
        delivery.port = 2;
        delivery.handlers = 2;
        MessageInit(&delivery.record);
        MessageSetType(&delivery.record, 9);
        MessageSetShort(&delivery.record, 3, 4);
        // Stored as a long, but listed as a pointer in the expected lines, whereas the long of 1
        // in LineSink.TextLineNamesEverything is listed as long:1.
        MessageSetLong(&delivery.record, 5, 0x10000);
        // Key 77 is never learned, so the text line has to fall back to "#77" and JSON to a null
        // name. The last two arguments are the value and its type code, shown as typed:7:42.
        MessageSetTyped(&delivery.record, 77, 42, 7);
        // Set last although its key is the lowest: the lines list the fields as they were added,
        // 3, 5, 77, 1, not sorted by key.
        MessageSetShort(&delivery.record, 1, 2);
    }
};

TEST(LineSink, TextLineNamesEverything) {
    HelloFixture hello;
    std::string line;
    AppendTextLine(hello.delivery, hello.names, line);
    EXPECT_EQ(line,
              "#2 212 ms delayed(at 12 ms, delay 200 ms) \"HelloPort\" type 9"
              " TEXT=short:4 \"say \\x22hi\\x22\" FILENAME=pointer:0x00010000 #77=typed:7:42"
              " PORTNAME=short:2 \"HelloPort\" handlers=2 from=host\n");

    // The same delivery, now as a direct send: the posting time and the delay go from the line
    // even though they are still set. The record itself is intact; the malformed flag alone makes
    // the line give endOfData in place of the fields.
    hello.delivery.arrival = Arrival::kSent;
    hello.delivery.fromPort = 2;
    hello.delivery.record.type = SOUND_PLAY;
    hello.delivery.malformed = true;
    // The line functions append, so the text of the last call has to be cleared first.
    line.clear();
    AppendTextLine(hello.delivery, hello.names, line);
    EXPECT_EQ(line,
              "#2 212 ms sent \"HelloPort\" SOUND_PLAY MALFORMED(endOfData 276) handlers=2"
              " from=\"HelloPort\"\n");

    // A key's name is shown bare but escaped as quoted names are: no raw byte gets through.
    Delivery bell;
    MessageInit(&bell.record);
    hello.names.Learn(6, "bell\a\xff");
    MessageSetLong(&bell.record, 6, 1);
    line.clear();
    AppendTextLine(bell, hello.names, line);
    EXPECT_NE(line.find(" bell\\x07\\xff=long:1 "), std::string::npos) << line;
}

// Names come from the host: UTF-8 stays, the rest cannot reach the terminal as it is.
TEST(LineSink, NamesAreShownEscaped) {
    HelloFixture hello;
    // The bytes c3 ab are valid UTF-8 and stay. The escape byte 1b, which would start a terminal
    // command, and the lone ff of the next name have to come out as text.
    hello.names.Learn(20, "Zo\xc3\xab\x1b[2J");
    hello.names.Learn(21, "K\xff");
    Delivery& d = hello.delivery;
    d.port = 20;
    // Starts the record again to drop the fixture's fields, which also sets the type back to the 0
    // expected below. Id 20 is then both the port and the value of a field, so both places are
    // checked for escaping.
    MessageInit(&d.record);
    MessageSetShort(&d.record, 21, 20);
    std::string line;
    AppendTextLine(d, hello.names, line);
    EXPECT_NE(line.find(" \"Zo\xc3\xab\\x1b[2J\" type 0 K\\xff=short:20 \"Zo\xc3\xab\\x1b[2J\" "),
              std::string::npos)
        << line;
    line.clear();
    AppendJsonLine(d, hello.names, line);
    EXPECT_NE(line.find("\"port_name\":\"Zo\xc3\xab\\u001b[2J\""), std::string::npos) << line;
    EXPECT_NE(line.find("\"name\":\"K\\u00ff\""), std::string::npos) << line;
}

TEST(LineSink, JsonLineHasEveryKey) {
    HelloFixture hello;
    std::string line;
    AppendJsonLine(hello.delivery, hello.names, line);
    // Unlike the text line, JSON keeps a key it has nothing for and writes null: type 9 has no
    // name, field 77 has none, and id 0 in "from" is the host. The object ends in a line break, so
    // appended lines stay separate.
    EXPECT_EQ(line,
              "{\"seq\":2,\"ms\":212,\"arrival\":\"delayed\",\"posted_ms\":12,\"delay_ms\":200,"
              "\"port\":2,\"port_name\":\"HelloPort\",\"type\":9,\"type_name\":null,"
              "\"malformed\":false,\"end_of_data\":276,\"fields\":["
              "{\"key\":3,\"name\":\"TEXT\",\"kind\":\"short\",\"code\":3,\"value\":4,"
              "\"text\":\"say \\\"hi\\\"\"},"
              "{\"key\":5,\"name\":\"FILENAME\",\"kind\":\"pointer\",\"code\":1,\"value\":65536,"
              "\"text\":null},"
              "{\"key\":77,\"name\":null,\"kind\":\"typed\",\"code\":7,\"value\":42,\"text\":null},"
              "{\"key\":1,\"name\":\"PORTNAME\",\"kind\":\"short\",\"code\":3,\"value\":2,"
              "\"text\":\"HelloPort\"}],"
              "\"handlers\":2,\"from\":0,\"from_name\":null}\n");
}

// ---- The tracker, driven as the interposed calls drive it ----------------------------------

class FakeHost final : public TrackerHost {
  public:
    // Stores a copy, so the tests can look at a delivery after the tracker has moved on.
    void Deliver(Delivery& delivery) override { seen.push_back(delivery); }
    // Time stands still until a test sets the field, which makes the expected times exact.
    uint32_t Now() override { return now; }
    NameId PortNameField() override { return kPortName; }

    static constexpr NameId kPortName = 1;
    uint32_t now = 100;
    std::vector<Delivery> seen;
};

constexpr PortId kA = 10;
constexpr PortId kB = 11;

Message Record(uint16_t type) {
    Message record = FreshRecord();
    MessageSetType(&record, type);
    return record;
}

// What the messenger does to a record it delivers.
void Stamp(Message& record, PortId port, uint32_t now) {
    // The tests call this between BeginSend and the first handler, so that the handler gets the
    // record with its time and its port's name filled in.
    record.time = now;
    MessageSetShort(&record, FakeHost::kPortName, port);
}

struct TrackerFixture : ::testing::Test {
    FakeHost host;
    DeliveryFilter filter;
    // Has to stay below host and filter: members are initialised in the order they are declared,
    // and the tracker is built from the other two.
    DeliveryTracker tracker{host, filter};

    // A handler call through a thunk, with what runs inside it.
    template <typename Inside>
    void Handler(PortId port, Message& record, Inside inside) {
        // Enter and Leave must come in pairs, also when they are nested. Whatever runs between
        // them counts as coming from this port.
        tracker.EnterHandler(port, &record);
        inside();
        tracker.LeaveHandler();
    }
    void Handler(PortId port, Message& record) {
        Handler(port, record, [] {});
    }
};

TEST_F(TrackerFixture, NestedSendsComeInTheOrderTheyBeganWithTheirSender) {
    Message outer = Record(1);
    Message inner = Record(2);
    tracker.BeginSend(kA, &outer);
    Stamp(outer, kA, 100);
    // The first of two handlers sends on while it runs, so the inner delivery begins and ends
    // before the outer one has finished.
    Handler(kA, outer, [&] {
        tracker.BeginSend(kB, &inner);
        Stamp(inner, kB, 100);
        Handler(kB, inner);
        tracker.EndSend(1, &inner);
        EXPECT_TRUE(host.seen.empty());  // held until the outer delivery ends
    });
    // The second handler runs after the inner send is over and has to be added to the outer
    // delivery: two for kA, one for kB. The 1 passed to EndSend is therefore not the number of
    // handlers.
    Handler(kA, outer);
    tracker.EndSend(1, &outer);

    // The outer delivery ended last but comes first, because the number is given when a send
    // begins.
    ASSERT_EQ(host.seen.size(), 2u);
    EXPECT_EQ(host.seen[0].sequence, 1u);
    EXPECT_EQ(host.seen[0].port, kA);
    EXPECT_EQ(host.seen[0].handlers, 2);
    EXPECT_EQ(host.seen[0].fromPort, 0);
    EXPECT_EQ(host.seen[1].sequence, 2u);
    EXPECT_EQ(host.seen[1].port, kB);
    EXPECT_EQ(host.seen[1].handlers, 1);
    EXPECT_EQ(host.seen[1].fromPort, kA);
    EXPECT_EQ(host.seen[1].arrival, Arrival::kSent);
}

TEST_F(TrackerFixture, RecordIsWhatTheFirstHandlerSawAndAnUnheardSendCountsNoHandler) {
    Message record = Record(1);
    tracker.BeginSend(kA, &record);
    Stamp(record, kA, 100);
    Handler(kA, record, [&] { MessageSetLong(&record, 5, 99); });  // a handler writes a field
    Handler(kA, record);
    tracker.EndSend(1, &record);
    ASSERT_EQ(host.seen.size(), 1u);
    // The record is copied as the first handler is entered, so the field 5 which that handler
    // writes is not in it.
    EXPECT_FALSE(MessageHasField(&host.seen[0].record, 5));
    EXPECT_EQ(host.seen[0].deliveredMs, 100u);

    Message nobody = Record(3);
    // The clock moves to 120 and the record is not stamped, so 120 can come from Now() alone: with
    // no handler called, the time is taken from the host.
    host.now = 120;
    tracker.BeginSend(kB, &nobody);
    tracker.EndSend(0, &nobody);
    ASSERT_EQ(host.seen.size(), 2u);
    EXPECT_EQ(host.seen[1].handlers, 0);
    EXPECT_EQ(host.seen[1].deliveredMs, 120u);
}

// The ring's copies, delivered by a slice: each is matched to its post, whichever came first,
// and two deliveries of one port in a row stay two.
TEST_F(TrackerFixture, RingDeliveriesFindTheirPosts) {
    Message early = Record(4);
    early.time = 100;
    tracker.Posted(kA, early, 100, 0);
    Message delayed = Record(5);
    // Due at 130, which is the time of posting, 100, plus the delay of 30 passed below.
    delayed.time = 130;
    tracker.Posted(kA, delayed, 100, 30);
    Message fromHandler = Record(6);
    tracker.BeginSend(kB, &fromHandler);
    Stamp(fromHandler, kB, 101);
    Handler(kB, fromHandler, [&] {
        Message posted = Record(7);
        posted.time = 101;
        // Posted while kB's handler is running, so the tracker has to remember kB as its sender
        // until the slice delivers it.
        tracker.Posted(kA, posted, 101, 0);
    });
    tracker.EndSend(1, &fromHandler);

    // The ring: slot 0 the handler's post, slot 1 the early one; then the delayed one.
    Message ring[3] = {Record(7), Record(4), Record(5)};
    tracker.BeginSlice();
    for (Message& slot : ring) {
        // The ring holds other objects than the ones posted, and stamping sets all three times to
        // 140. Neither the address nor the time of a delivered record leads back to its post.
        Stamp(slot, kA, 140);
        Handler(kA, slot);
    }
    tracker.EndSlice();

    // Four, because the send to kB is handed on first, as seen[0]. The ring's deliveries follow in
    // slot order, so the post made last comes out as seen[1].
    ASSERT_EQ(host.seen.size(), 4u);
    const Delivery& handlerPost = host.seen[1];
    EXPECT_EQ(handlerPost.record.type, 7);
    EXPECT_EQ(handlerPost.arrival, Arrival::kPosted);
    EXPECT_EQ(handlerPost.postedMs, 101u);
    EXPECT_EQ(handlerPost.fromPort, kB);
    EXPECT_EQ(host.seen[2].record.type, 4);
    EXPECT_EQ(host.seen[2].postedMs, 100u);
    EXPECT_EQ(host.seen[2].fromPort, 0);
    EXPECT_EQ(host.seen[3].arrival, Arrival::kDelayed);
    EXPECT_EQ(host.seen[3].delayMs, 30u);
    // Three handler calls in a row for the same port could pass for one delivery with three
    // handlers. A count of 1 each shows that they were kept apart.
    for (const Delivery& d : host.seen) {
        EXPECT_EQ(d.handlers, 1) << d.sequence;
    }
}

// A host that exits inside a handler: the deliveries under way are still handed on.
TEST_F(TrackerFixture, EndAllHandsOnWhatIsUnderWay) {
    Message outer = Record(1);
    Message inner = Record(2);
    tracker.BeginSend(kA, &outer);
    tracker.EnterHandler(kA, &outer);
    tracker.BeginSend(kB, &inner);
    tracker.EnterHandler(kB, &inner);
    // Neither handler is left and neither send is ended. EndAll closes both, the outer one first
    // as usual, and a handler that was entered counts even though it did not return.
    tracker.EndAll();
    ASSERT_EQ(host.seen.size(), 2u);
    EXPECT_EQ(host.seen[0].port, kA);
    EXPECT_EQ(host.seen[1].port, kB);
    EXPECT_EQ(host.seen[1].handlers, 1);
}

TEST_F(TrackerFixture, FilteredOutDeliveriesAreNumberedButNotHandedOn) {
    filter.AddPort("Wanted");
    // The filter is given names but the deliveries carry ids, so it has to be told which id a name
    // belongs to before it can let kB through.
    filter.NameLearned(kB, "Wanted");
    Message a = Record(1);
    Message b = Record(1);
    tracker.BeginSend(kA, &a);
    Handler(kA, a);
    tracker.EndSend(1, &a);
    tracker.BeginSend(kB, &b);
    Handler(kB, b);
    tracker.EndSend(1, &b);
    ASSERT_EQ(host.seen.size(), 1u);
    EXPECT_EQ(host.seen[0].port, kB);
    // The dropped delivery used up number 1, so a gap in the numbers shows that something was
    // filtered out.
    EXPECT_EQ(host.seen[0].sequence, 2u);
}

TEST_F(TrackerFixture, DirectCallIsOneDeliveryAndItsPostsComeFromThatPort) {
    Message start = Record(SOUND_START);
    // Stands for a call that reaches the port without going through the messenger: no handler is
    // entered, yet the delivery counts one. Posts made before EndDirectCall get this port as their
    // sender.
    tracker.BeginDirectCall(kB, &start);
    Message done = Record(SOUND_DONE);
    done.time = 100;
    tracker.Posted(kA, done, 100, 0);
    tracker.EndDirectCall();
    tracker.BeginSlice();
    Stamp(done, kA, 110);
    Handler(kA, done);
    tracker.EndSlice();
    ASSERT_EQ(host.seen.size(), 2u);
    EXPECT_EQ(host.seen[0].port, kB);
    EXPECT_EQ(host.seen[0].handlers, 1);
    // The done message is delivered later, in a slice, when the direct call is long over; its
    // sender has to come from the moment of posting.
    EXPECT_EQ(host.seen[1].fromPort, kB);
}

}  // namespace
}  // namespace orvane::spy
