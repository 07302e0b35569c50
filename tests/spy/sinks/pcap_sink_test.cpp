// The capture: its file and packet layout read back byte by byte, a host that dies mid-run, and
// the dissector as Wireshark runs it (tshark, skipped where it is not installed).
#include "spy/sinks/pcap_sink.h"

#include <sys/wait.h>
#include <unistd.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <sstream>
#include <string_view>
#include <vector>

#include "orvane/sound.h"
#include "spy/sinks/capture_packet.h"
#include "tests/spy/sinks/sink_fixtures.h"
#include "tests/spy/sinks/tshark_pdml.h"

namespace orvane::spy::test {
namespace {

// A classic pcap file opens with a 24-byte header, and each packet carries a 16-byte header of its
// own: seconds, microseconds, captured length and original length, 4 bytes each. The offsets used
// below count from these two sizes.
constexpr size_t kFileHeader = 24;
constexpr size_t kPacketHeader = 16;

// A file that cannot be opened gives an empty vector rather than an error, so callers check the
// size before they index.
std::vector<uint8_t> ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Walks from the highest byte down, so the byte at the lowest offset ends up least significant: d4
// c3 b2 a1 with width 4 gives 0xa1b2c3d4. A read past the end throws from at(), which fails the
// test instead of reading stray memory. Width can be at most 4.
uint32_t Little(const std::vector<uint8_t>& bytes, size_t at, int width) {
    uint32_t value = 0;
    for (int i = width - 1; i >= 0; --i) {
        value = value << 8 | bytes.at(at + static_cast<size_t>(i));
    }
    return value;
}

// The packets' bodies of a capture file, checked to follow one another exactly to its end.
std::vector<std::vector<uint8_t>> Packets(const std::vector<uint8_t>& file) {
    std::vector<std::vector<uint8_t>> packets;
    EXPECT_GE(file.size(), kFileHeader);
    size_t at = kFileHeader;
    // Stops when less than a packet header is left. The position then equals the file size only if
    // the last packet ended exactly there, so a tail of even one byte is caught after the loop.
    while (at + kPacketHeader <= file.size()) {
        // The captured length stands at offset 8 and the original length at 12. They are equal
        // when nothing of the packet was dropped on writing.
        const uint32_t captured = Little(file, at + 8, 4);
        EXPECT_EQ(captured, Little(file, at + 12, 4));
        EXPECT_LE(at + kPacketHeader + captured, file.size()) << "a packet cut short";
        const auto from = file.begin() + static_cast<ptrdiff_t>(at + kPacketHeader);
        packets.emplace_back(from, from + captured);
        at += kPacketHeader + captured;
    }
    EXPECT_EQ(at, file.size()) << "bytes after the last whole packet";
    return packets;
}

// The names and sample deliveries the tests share. Members are initialised in declaration order,
// so names has to come first, and the ids follow the order of the Add calls: AppPort is 1, ALIAS
// 3, CHANNEL 4, horn 11, X 12. The dissector test expects these very numbers, so moving, adding or
// removing a name in the middle changes its tables.
struct Sound {
    Names names;
    NameId app = names.Add("AppPort");
    NameId soundPort = names.Add("SoundPort");
    NameId alias = names.Add("ALIAS");
    NameId channel = names.Add("CHANNEL");
    NameId fileName = names.Add("FILENAME");
    NameId fileHandle = names.Add("FILEHANDLE");
    NameId loop = names.Add("LOOP");
    NameId port = names.Add("PORT");
    NameId priority = names.Add("PRIORITY");
    NameId name = names.Add("NAME");
    NameId horn = names.Add("horn");
    NameId x = names.Add("X");
    NameId unnamed = 500;  // an id whose text the spy never learned

    // SOUND_PLAY posted by the host's handler to the service, every kind of value in it.
    Delivery Play() const {
        Delivery d = MakeDelivery(1, SOUND_PLAY, soundPort, app, Arrival::kPosted);
        MessageSetLong(&d.record, channel, 1);
        MessageSetLong(&d.record, priority, 7);
        MessageSetShort(&d.record, alias, horn);
        // Stored as a plain long, but the dissector is expected to go by the key and show it as
        // the pointer 0003:0010, not among the long values.
        MessageSetLong(&d.record, fileName, 0x00030010);
        MessageSetShort(&d.record, port, app);
        // A negative value shows whether longs are decoded as signed: it must come out as -1, not
        // 4294967295.
        MessageSetLong(&d.record, loop, -1);
        MessageSetTyped(&d.record, x, 0x12345678, 7);
        // Neither a text for the key nor one for the value exists in names, so this field must
        // appear by number alone and add nothing to the packet's names table.
        MessageSetShort(&d.record, unnamed, 900);
        d.handlers = 2;
        return d;
    }
    // SOUND_DONE to the host, posted with a delay, a stream among its fields.
    Delivery Done() const {
        Delivery d = MakeDelivery(2, SOUND_DONE, app, soundPort, Arrival::kDelayed);
        d.delayMs = 200;
        MessageSetShort(&d.record, name, horn);
        // The key again decides the display: this long is expected as the stream 0004:0000.
        MessageSetLong(&d.record, fileHandle, 0x00040000);
        return d;
    }
    // A record whose directory does not hold together, as a fuzzer makes them.
    Delivery Broken() const {
        // Sender port 0 stands for no port; the dissector shows it as "host". The three fields are
        // set properly first and damaged afterwards, one fault each, so the expected count of
        // malformed fields is three, with the bad end of data counted apart.
        Delivery d = MakeDelivery(3, 4242, app, 0);
        MessageSetLong(&d.record, channel, 1);
        MessageSetShort(&d.record, alias, horn);
        MessageSetLong(&d.record, priority, 3);
        d.record.fields[0].offset = 400;   // past the record
        d.record.fields[1].size = 4;       // a short in 4 bytes
        d.record.fields[2].key = channel;  // a key twice
        d.record.endOfData = 500;
        // Set by hand, as no check runs on this record here; the sink has only to carry the flag
        // into the packet.
        d.malformed = true;
        return d;
    }
};

// Reads the file back without the sink's own code: file header, then each packet's fixed header,
// raw record and names table, and last the time stamps.
TEST(PcapSink, WritesTheFileHeaderThenOneWholePacketPerDelivery) {
    Scratch scratch;
    const Sound sound;
    std::string error;
    auto sink = MakePcapSink(scratch / "c.pcap", &error);
    ASSERT_NE(sink, nullptr) << error;
    const std::vector<Delivery> deliveries = {sound.Play(), sound.Done(), sound.Broken()};
    for (const Delivery& d : deliveries) {
        sink->Deliver(d, sound.names);
    }
    sink->Finish(sound.names);

    const std::vector<uint8_t> file = ReadAll(scratch / "c.pcap");
    ASSERT_GE(file.size(), kFileHeader);
    // This magic, read low byte first, marks a little-endian capture with microsecond time stamps;
    // the version that follows is 2.4.
    EXPECT_EQ(Little(file, 0, 4), 0xa1b2c3d4u);
    EXPECT_EQ(Little(file, 4, 2), 2u);
    EXPECT_EQ(Little(file, 6, 2), 4u);
    EXPECT_EQ(Little(file, 20, 4), kCaptureLinkType);
    const auto packets = Packets(file);
    ASSERT_EQ(packets.size(), deliveries.size());
    for (size_t i = 0; i < packets.size(); ++i) {
        SCOPED_TRACE(i);
        const Delivery& d = deliveries[i];
        const std::vector<uint8_t>& p = packets[i];
        // Has to stop the test here, since the fixed offsets and the memcmp below rely on both
        // parts being present.
        ASSERT_GE(p.size(), kCaptureHeaderSize + kMessageSize);
        EXPECT_EQ(std::string(p.begin(), p.begin() + 4), "OVSP");
        EXPECT_EQ(p[5], static_cast<uint8_t>(d.arrival));
        EXPECT_EQ(Little(p, 6, 2), kCaptureHeaderSize);
        EXPECT_EQ(Little(p, 8, 4), d.sequence);
        EXPECT_EQ(Little(p, 16, 4), d.deliveredMs);
        EXPECT_EQ(Little(p, 20, 4), d.postedMs);
        EXPECT_EQ(Little(p, 24, 4), d.delayMs);
        EXPECT_EQ(Little(p, 28, 2), d.port);
        EXPECT_EQ(Little(p, 30, 2), d.fromPort);
        EXPECT_EQ(Little(p, 32, 2), d.handlers);
        EXPECT_EQ(p[34], d.malformed ? 1 : 0);
        // The record must be copied as it stands, the damaged one included: nothing is repaired or
        // left out on the way.
        EXPECT_EQ(std::memcmp(p.data() + kCaptureHeaderSize, &d.record, kMessageSize), 0);
        // The names table: each id the packet refers to with its text, and nothing after it.
        size_t at = kCaptureHeaderSize + kMessageSize;
        std::set<std::string> texts;
        // The entry count is at offset 36 of the header. An entry is a 2-byte id, a 2-byte length
        // and the text without a terminator, so "horn" takes 8 bytes.
        for (uint32_t n = Little(p, 36, 2); n > 0; --n) {
            const uint32_t length = Little(p, at + 2, 2);
            const std::string text(p.begin() + static_cast<ptrdiff_t>(at + 4),
                                   p.begin() + static_cast<ptrdiff_t>(at + 4 + length));
            EXPECT_EQ(text, sound.names.Text(static_cast<NameId>(Little(p, at, 2))));
            // An id referred to twice is listed once: in the first delivery AppPort is both the
            // sender and the value of PORT.
            EXPECT_TRUE(texts.insert(text).second) << text << " twice";
            at += 4 + length;
        }
        EXPECT_EQ(at, p.size());
        if (i == 0) {
            // Ten texts: two ports, seven keys and the alias value. Ids 500 and 900 are missing
            // because they have no text, and FILEHANDLE and NAME because this delivery does not
            // refer to them.
            EXPECT_EQ(texts,
                      (std::set<std::string>{"AppPort", "SoundPort", "ALIAS", "CHANNEL", "FILENAME",
                                             "LOOP", "PORT", "PRIORITY", "horn", "X"}));
        }
    }
    // Each packet's time stamp is the platform clock at delivery.
    size_t at = kFileHeader;
    for (const Delivery& d : deliveries) {
        EXPECT_EQ(Little(file, at, 4), d.deliveredMs / 1000);
        // Milliseconds past the whole second, turned into microseconds: 110 ms gives 0 seconds and
        // 110000 microseconds.
        EXPECT_EQ(Little(file, at + 4, 4), d.deliveredMs % 1000 * 1000);
        at += kPacketHeader + Little(file, at + 8, 4);
    }
}

// A killed process loses whatever it still holds in its own buffers. Finding both packets
// afterwards shows that Deliver hands each one to the system before it returns.
TEST(PcapSink, AHostThatDiesMidRunLeavesEveryPacketBeforeItWhole) {
    Scratch scratch;
    const Sound sound;
    const std::string path = scratch / "died.pcap";
    const pid_t child = fork();
    ASSERT_NE(child, -1);
    if (child == 0) {
        std::string error;
        auto sink = MakePcapSink(path, &error);
        if (sink == nullptr) {
            // _exit leaves without running the test framework's code a second time in the child.
            // An exit code is not a signal, so the parent's WIFSIGNALED check fails and prints the
            // status.
            _exit(3);
        }
        sink->Deliver(sound.Play(), sound.names);
        sink->Deliver(sound.Done(), sound.names);
        std::raise(SIGKILL);  // no Finish, no destructor
    }
    int status = 0;
    // Waiting first means the file is read only once the child can no longer write to it.
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status)) << status;
    EXPECT_EQ(Packets(ReadAll(path)).size(), 2u);
}

// Two processes of one run (a host and a program it starts, both with the spy) share a capture.
TEST(PcapSink, AddsToTheCaptureAFileAlreadyHolds) {
    // Each pass opens a new sink on the same path. If the second truncated the file, one packet
    // would be left; if it wrote another file header, Packets would take that for a packet header
    // and lose its place.
    Scratch scratch;
    const Sound sound;
    const std::string path = scratch / "shared.pcap";
    for (const Delivery& d : {sound.Play(), sound.Done()}) {
        std::string error;
        auto sink = MakePcapSink(path, &error);
        ASSERT_NE(sink, nullptr) << error;
        sink->Deliver(d, sound.names);
        sink->Finish(sound.names);
    }
    const auto packets = Packets(ReadAll(path));
    ASSERT_EQ(packets.size(), 2u);
    // Offset 8 holds the sequence number, so 2 shows that the later delivery comes after the
    // earlier one.
    EXPECT_EQ(Little(packets[1], 8, 4), 2u);
}

// Refusal means a null sink and an error made of the path, a colon and the reason. The first two
// reasons are the system's own error texts; the other two come from looking at what the file
// holds.
TEST(PcapSink, RefusesAPathItCannotCreateAndAFileThatHoldsSomethingElse) {
    Scratch scratch;
    const std::string notes = scratch / "notes.txt";
    // The unnamed stream is destroyed at the end of the statement, which flushes and closes the
    // file before a sink looks at it.
    std::ofstream(notes) << "my notes";
    const std::string tiny = scratch / "tiny";
    // One byte is too short to hold a file header, so a check that reads a whole header first
    // meets a short read here.
    std::ofstream(tiny) << "x";
    struct Case {
        std::string path;
        std::string reason;
    };
    const Case cases[] = {
        {scratch / "no-such-folder/c.pcap", "No such file or directory"},
        {scratch.path().string(), "Is a directory"},
        {notes, "holds something other than an orvane spy capture"},
        {tiny, "holds something other than an orvane spy capture"},
    };
    for (const Case& c : cases) {
        std::string error;
        EXPECT_EQ(MakePcapSink(c.path, &error), nullptr) << c.path;
        EXPECT_THAT(error, ::testing::StartsWith(c.path + ": " + c.reason)) << error;
    }
    // A refused file must be left exactly as it was, with nothing truncated or appended.
    std::ifstream in(notes);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "my notes");
}

// Runs a capture through the real tshark and keeps its raw output, so tests can search the text as
// well as the parsed packets.
class Dissector : public ::testing::Test {
  protected:
    void SetUp() override {
        tshark_ = Tshark();
        if (tshark_.empty()) {
            // A skip in SetUp also keeps the test body from running.
            GTEST_SKIP() << "no tshark installed: the capture's dissection is not checked";
        }
    }
    // The capture's packets as tshark dissects them; stderr goes into errors_.
    std::vector<PdmlPacket> Dissect(const std::vector<Delivery>& deliveries,
                                    const NameBook& names) {
        std::string error;
        // The sink adds to a capture that is already there, so a second call in one test would
        // dissect the earlier packets again along with the new ones.
        auto sink = MakePcapSink(scratch_ / "c.pcap", &error);
        EXPECT_NE(sink, nullptr) << error;
        for (const Delivery& d : deliveries) {
            sink->Deliver(d, names);
        }
        // The capture is finished before tshark opens it.
        sink->Finish(names);
        const Dissection dissection = DissectCapture(scratch_ / "c.pcap", scratch_ / "err");
        EXPECT_EQ(dissection.status, 0) << dissection.errors;
        errors_ = dissection.errors;
        pdml_ = dissection.pdml;
        return ParsePdml(pdml_);
    }
    static std::string ReadText(const std::string& path) {
        const std::vector<uint8_t> bytes = ReadAll(path);
        return {bytes.begin(), bytes.end()};
    }

    std::string tshark_;
    Scratch scratch_;
    std::string errors_;
    std::string pdml_;
};

TEST_F(Dissector, NamesAndDecodesEveryFieldAndFlagsAMalformedRecord) {
    const Sound sound;
    const std::vector<PdmlPacket> packets =
        Dissect({sound.Play(), sound.Done(), sound.Broken()}, sound.names);
    ASSERT_EQ(packets.size(), 3u) << pdml_;
    // Looks for each failure text in both outputs, as a dissector error may show in the packet
    // tree or on stderr.
    for (const char* failure : kDissectorFailures) {
        const size_t at = pdml_.find(failure);
        // The message is built only when the check fails, so at is then a real position; with
        // npos, substr would throw. It prints up to 800 characters, starting 400 before the match
        // or at the beginning.
        EXPECT_EQ(at, std::string::npos) << pdml_.substr(at < 400 ? 0 : at - 400, 800);
        EXPECT_EQ(errors_.find(failure), std::string::npos) << errors_;
    }
    using Set = std::multiset<std::string>;
    const PdmlPacket& play = packets[0];
    struct Expected {
        const char* field;
        Set shown;
    };
    // Sets compare without order but with repeats, so four fields of type 1 need four entries.
    // Eight keys give only seven key names because 500 has no text, and three longs because
    // FILENAME is shown as a pointer.
    const Expected playFields[] = {
        {"orvane.type", {"31301"}},
        {"orvane.arrival", {"1"}},
        {"orvane.sequence", {"1"}},
        {"orvane.delivered_ms", {"110"}},
        {"orvane.posted_ms", {"105"}},
        {"orvane.delay_ms", {"0"}},
        {"orvane.port_name", {"SoundPort"}},
        {"orvane.from_port_name", {"AppPort"}},
        {"orvane.handlers", {"2"}},
        {"orvane.malformed", {"0"}},
        {"orvane.end_of_data", {"290"}},
        {"orvane.time", {"110"}},
        {"orvane.used_fields", {"8"}},
        {"orvane.field.index", {"0", "1", "2", "3", "4", "5", "6", "7"}},
        {"orvane.field.key_name",
         {"CHANNEL", "PRIORITY", "ALIAS", "FILENAME", "PORT", "LOOP", "X"}},
        {"orvane.field.key", {"4", "9", "3", "5", "8", "7", "12", "500"}},
        {"orvane.field.type", {"1", "1", "3", "1", "3", "1", "7", "3"}},
        {"orvane.field.size", {"4", "4", "2", "4", "2", "4", "4", "2"}},
        {"orvane.field.long", {"1", "7", "-1"}},
        {"orvane.field.short", {"11", "1", "900"}},
        {"orvane.field.short_name", {"horn", "AppPort"}},
        {"orvane.field.pointer", {"0003:0010", "1234:5678"}},
        {"orvane.field.typed", {"0x12345678"}},
        {"orvane.field.malformed", {}},
        {"orvane.malformed.expert", {}},
    };
    for (const Expected& e : playFields) {
        EXPECT_EQ(Shown(play, e.field), e.shown) << e.field;
    }
    // Every field tshark shows is named: a label of its own, never the bare data fallback.
    for (const PdmlField& f : play) {
        // rfind with position 0 matches only at the start, so this picks names that begin with the
        // prefix. count comes before at, which throws on a missing attribute.
        if (f.count("name") != 0 && f.at("name").rfind("orvane.", 0) == 0) {
            EXPECT_NE(f.count("showname"), 0u) << f.at("name");
        }
        EXPECT_NE(f.count("name") != 0 ? f.at("name") : "", "data");
    }
    EXPECT_NE(pdml_.find("Type: SOUND_PLAY (31301)"), std::string::npos);
    // Field numbers count from 0, so ALIAS, the third field set, is field 2.
    EXPECT_NE(pdml_.find("Field 2: ALIAS = 11 (horn)"), std::string::npos);
    EXPECT_NE(pdml_.find("Field 7: 500 = 900"), std::string::npos) << "a key without its text";

    const PdmlPacket& done = packets[1];
    EXPECT_EQ(Shown(done, "orvane.type"), Set{"31320"});
    EXPECT_EQ(Shown(done, "orvane.arrival"), Set{"2"});
    EXPECT_EQ(Shown(done, "orvane.delay_ms"), Set{"200"});
    EXPECT_EQ(Shown(done, "orvane.field.short_name"), Set{"horn"});
    EXPECT_EQ(Shown(done, "orvane.field.stream"), Set{"0004:0000"});
    EXPECT_EQ(Shown(done, "orvane.field.malformed"), Set{});

    const PdmlPacket& broken = packets[2];
    EXPECT_EQ(Shown(broken, "orvane.from_port_name"), Set{"host"});
    EXPECT_EQ(Shown(broken, "orvane.malformed"), Set{"1"});
    EXPECT_EQ(Shown(broken, "orvane.malformed.expert").size(), 1u);
    EXPECT_EQ(Shown(broken, "orvane.end_of_data.malformed").size(), 1u);
    EXPECT_EQ(Shown(broken, "orvane.field.malformed").size(), 3u);
    // Damaged entries still show their key names. The third had its key overwritten, so CHANNEL
    // appears twice and PRIORITY not at all. The outer parentheses keep the commas from splitting
    // the macro's arguments.
    EXPECT_EQ(Shown(broken, "orvane.field.key_name"), (Set{"CHANNEL", "ALIAS", "CHANNEL"}));

    // Each field the dissector declares is shown by one of these packets.
    const std::vector<std::string> declared = DeclaredFields(ReadText(kDissector));
    // Guards the loop below, which would pass without checking anything if no declarations were
    // found.
    EXPECT_GT(declared.size(), 30u);
    for (const std::string& name : declared) {
        // The closing quote makes the match exact: orvane.malformed.expert does not count for
        // orvane.malformed. A field added to the dissector therefore needs one of the three
        // deliveries to show it.
        EXPECT_NE(pdml_.find("name=\"" + name + "\""), std::string::npos) << name << " unused";
    }
}

// Packets cut short (a capture taken with a small snapshot length, or copied in part) and a
// packet of another program on the same link type: each is told as such, never an error.
TEST_F(Dissector, PacketsCutShortOrOfAnotherKindAreToldNotErrors) {
    const Sound sound;
    Dissect({sound.Play()}, sound.names);  // a whole capture to cut from
    const std::vector<uint8_t> whole = ReadAll(scratch_ / "c.pcap");
    ASSERT_GT(whole.size(), kFileHeader + kPacketHeader + kCaptureHeaderSize + kMessageSize);
    // The capture holds a single packet, so everything after the two headers is its body.
    const std::vector<uint8_t> packet(whole.begin() + kFileHeader + kPacketHeader, whole.end());
    struct Case {
        size_t length;
        bool otherKind;
        const char* told;
    };
    // The cuts fall inside the 4-byte mark, the capture header, the record and the first name (4
    // bytes of id and length, then 2 letters). The last case is uncut but starts with a wrong
    // mark.
    const Case cases[] = {
        {2, false, "orvane.magic"},
        {20, false, "orvane.truncated"},
        {kCaptureHeaderSize + 100, false, "orvane.truncated"},
        {kCaptureHeaderSize + kMessageSize + 6, false, "orvane.truncated"},  // inside a name
        {packet.size(), true, "orvane.magic"},
    };
    // Reusing the real file header keeps the link type, which is what sends these packets to the
    // dissector.
    std::vector<uint8_t> file(whole.begin(), whole.begin() + kFileHeader);
    for (const Case& c : cases) {
        std::vector<uint8_t> body(packet.begin(),
                                  packet.begin() + static_cast<ptrdiff_t>(c.length));
        if (c.otherKind) {
            body[0] = 'X';
        }
        file.insert(file.end(), 8, 0);  // time stamp: seconds, microseconds
        // Both lengths get the shortened size, so the file itself does not mark the packet as cut
        // and the dissector has to notice from the body alone.
        for (int i = 0; i < 2; ++i) {   // captured and original length
            for (int b = 0; b < 4; ++b) {
                // Low byte first, to match the file header: a length of 20 is written as 14 00 00
                // 00.
                file.push_back(static_cast<uint8_t>(body.size() >> (8 * b)));
            }
        }
        file.insert(file.end(), body.begin(), body.end());
    }
    std::ofstream(scratch_ / "cut.pcap", std::ios::binary)
        .write(reinterpret_cast<const char*>(file.data()),
               static_cast<std::streamsize>(file.size()));
    const Dissection dissection = DissectCapture(scratch_ / "cut.pcap", scratch_ / "err");
    EXPECT_EQ(dissection.status, 0) << dissection.errors;
    for (const char* failure : kDissectorFailures) {
        EXPECT_EQ(dissection.pdml.find(failure), std::string::npos) << failure;
    }
    const std::vector<PdmlPacket> packets = ParsePdml(dissection.pdml);
    // One packet per case, in order, is what lets the loop pair packet i with case i.
    ASSERT_EQ(packets.size(), std::size(cases));
    for (size_t i = 0; i < packets.size(); ++i) {
        EXPECT_EQ(Shown(packets[i], cases[i].told).size(), 1u) << cases[i].length;
    }
}

}  // namespace
}  // namespace orvane::spy::test
