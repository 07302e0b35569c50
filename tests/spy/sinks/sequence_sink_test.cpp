// The sequence picture's sink and its text: bytes XML cannot carry, a run longer than the
// picture keeps, the write through a rename, and targets it refuses.
#include "spy/sinks/sequence_sink.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>

#include "orvane/sound.h"
#include "tests/spy/sinks/sink_fixtures.h"
#include "text/printable_text.h"
#include "text/svg_text.h"

namespace orvane::spy::test {
namespace {

// A file that cannot be opened reads as an empty string, so a missing picture fails the caller's
// comparison instead of stopping the run.
std::string ReadText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The search resumes one byte past the start of each hit, so overlapping hits count too: "aa" is
// found twice in "aaa".
size_t Occurrences(const std::string& text, const std::string& what) {
    size_t count = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) {
        ++count;
    }
    return count;
}

// The picture shows names as orvane shows any text from outside; what XML cannot carry must
// not get through.
TEST(SvgText, NamesKeepNothingXmlCannotCarry) {
    // Both are std::string rather than const char*, so that bytes can hold a NUL in the middle.
    struct Case {
        std::string bytes;
        std::string shown;
    };
    // The literals are split after \x9f because the e that follows is a hex digit and would be
    // read as part of the escape. The NUL case passes its length, 3, since the text would
    // otherwise end at the a.
    const Case cases[] = {
        {"HelloPort", "HelloPort"},
        {"Gr\xc3\xbc\xc3\x9f"
         "e \xe6\x9d\xb1\xe4\xba\xac \xf0\x9f\x94\x8a",
         "Gr\xc3\xbc\xc3\x9f"
         "e \xe6\x9d\xb1\xe4\xba\xac \xf0\x9f\x94\x8a"},
        {std::string("a\0b", 3), "a\\x00b"},
        {"tab\there\nline\x1f\x7f", "tab\\x09here\\x0aline\\x1f\\x7f"},
        {"\xc2\x85", "\\xc2\\x85"},                    // C1 control NEL
        {"\xef\xbf\xbe", "\\xef\\xbf\\xbe"},           // U+FFFE
        {"\xff\xfe", "\\xff\\xfe"},                    // never UTF-8
        {"\xc0\xaf", "\\xc0\\xaf"},                    // overlong '/'
        {"\xed\xa0\x80", "\\xed\\xa0\\x80"},           // a surrogate
        {"\xf4\x90\x80\x80", "\\xf4\\x90\\x80\\x80"},  // past U+10FFFF
        {"cut \xe6\x9d", "cut \\xe6\\x9d"},            // a sequence cut short
        {"\x80x", "\\x80x"},                           // a stray continuation byte
        {"back\\slash", "back\\slash"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Printable(c.bytes), c.shown) << c.shown;
    }
    EXPECT_EQ(EscapeXml("<a href=\"x\">&'</a>"),
              "&lt;a href=&quot;x&quot;&gt;&amp;&apos;&lt;/a&gt;");
}

TEST(SvgText, CutsALabelToItsRoomOnWholeCharacters) {
    // Eleven ASCII bytes, then four characters of three bytes each, so most cuts by bytes in the
    // second half would split a character.
    const std::string label = "SOUND_PLAY \xe6\x9d\xb1\xe4\xba\xac\xe6\x9d\xb1\xe4\xba\xac";
    EXPECT_EQ(FitText(label, 1000, 11), label);
    // The room stays below the label's full width, so every pass has to cut; the uncut case is the
    // one above.
    for (double room = 0; room < TextWidth(label, 11); room += 3) {
        const std::string cut = FitText(label, room, 11);
        EXPECT_LE(TextWidth(cut, 11), room) << cut;
        // Printable leaves whole characters alone and turns the bytes of a broken one into \x
        // escapes, so a cut that changes here ended inside a character.
        EXPECT_EQ(Printable(cut), cut) << "a character cut in half at " << room;
    }
    // Five units at size 11 are too few for any cut label, and the result is then empty rather
    // than wider than its room.
    EXPECT_EQ(FitText(label, 5, 11), "");
}

// Every name a host can register, as ports, keys and values: the picture is still XML.
TEST(SequenceSink, WritesWellFormedXmlWhateverTheNamesHold) {
    // The shell's command -v exits with 0 if it finds the tool, so any other status means xmllint
    // cannot be run.
    if (std::system("command -v xmllint >/dev/null 2>&1") != 0) {
        GTEST_SKIP() << "no xmllint installed (libxml2-utils): the picture is not parsed";
    }
    Scratch scratch;
    Names names;
    // The first name passes its length, 8, to keep the NUL and the four letters after it. The
    // others bring control bytes, bytes that are never UTF-8, XML's own markup characters, code
    // points XML excludes and a character cut short.
    const std::string odd[] = {std::string("nul\0port", 8),
                               "ctl\x01\x1b[31m\x7f",
                               "\xff\xfe\xc0",
                               "<&>\"']]>",
                               "\xc2\x85\xef\xbf\xbe\xed\xa0\x80",
                               "x\xe6\x9d"};
    std::vector<NameId> ids;
    for (const std::string& name : odd) {
        ids.push_back(names.Add(name));
    }
    std::string error;
    auto sink = MakeSequenceSink(scratch / "odd.svg", &error);
    ASSERT_NE(sink, nullptr) << error;
    // The offsets wrap around the six names, so each name serves once as port, sender, short key,
    // short value and long key. At i = 4 the port is name 4, the sender name 5, the short value
    // name 0 and the long key name 1.
    for (size_t i = 0; i < ids.size(); ++i) {
        Delivery d = MakeDelivery(i + 1, static_cast<uint16_t>(SOUND_PLAY + i), ids[i],
                                  ids[(i + 1) % ids.size()], static_cast<Arrival>(i % 3));
        MessageSetShort(&d.record, ids[i], ids[(i + 2) % ids.size()]);
        MessageSetLong(&d.record, ids[(i + 3) % ids.size()], -5);
        // One delivery of the six, the fifth, is marked malformed, so that the drawing of such a
        // record is parsed as well.
        d.malformed = i == 4;
        sink->Deliver(d, names);
    }
    sink->Finish(names);
    // The / binds tighter than the +, so the path is joined first and then put between the quotes.
    const std::string command = "xmllint --noout '" + scratch / "odd.svg" + "' 2>&1";
    EXPECT_EQ(std::system(command.c_str()), 0) << ReadText(scratch / "odd.svg");
}

TEST(SequenceSink, KeepsTheFirstDeliveriesOfALongRunAndSaysSo) {
    Scratch scratch;
    Names names;
    const NameId port = names.Add("TickPort");
    std::string error;
    auto sink = MakeSequenceSink(scratch / "long.svg", &error);
    ASSERT_NE(sink, nullptr) << error;
    // Five hundred more than the picture keeps, so the cut is reached whatever kSequenceArrows is.
    const size_t total = kSequenceArrows + 500;
    // Deliveries to be drawn take the odd sequence numbers and ticks the even ones. The last arrow
    // kept is therefore number 2 * kSequenceArrows - 1, which is looked for below; if ticks used
    // up places, the arrows would end at about half that number.
    for (size_t i = 1; i <= total; ++i) {
        sink->Deliver(MakeDelivery(2 * i - 1, 1, port, 0), names);
        sink->Deliver(MakeDelivery(2 * i, SOUND_TICK, port, 0), names);  // counted only
    }
    sink->Finish(names);
    const std::string svg = ReadText(scratch / "long.svg");
    EXPECT_EQ(Occurrences(svg, "<g class=\"delivery\""), kSequenceArrows);
    // Found or not, not printed: the picture is long.
    for (const std::string& says :
         {"The first " + std::to_string(kSequenceArrows) + " of " + std::to_string(total) +
              " deliveries",
          std::to_string(total) + " SOUND_TICKs were counted",
          "data-sequence=\"" + std::to_string(2 * kSequenceArrows - 1) + "\""}) {
        EXPECT_NE(svg.find(says), std::string::npos) << says;
    }
}

TEST(SequenceSink, TheTargetIsUntouchedUntilTheWholePictureIsRenamedOntoIt) {
    Scratch scratch;
    Names names;
    const std::string target = scratch / "seq.svg";
    // The temporary stream is closed at the end of this statement, so "old" is on disk before the
    // sink is made.
    std::ofstream(target) << "old";
    std::string error;
    auto sink = MakeSequenceSink(target, &error);
    ASSERT_NE(sink, nullptr) << error;
    sink->Deliver(MakeDelivery(1, 1, names.Add("HelloPort"), 0), names);
    // Neither making the sink nor delivering to it may have touched the target; the new picture
    // appears with Finish.
    EXPECT_EQ(ReadText(target), "old");
    sink->Finish(names);
    EXPECT_THAT(ReadText(target), ::testing::StartsWith("<svg "));
    size_t files = 0;
    // The folder is fresh, so the target must be its one entry once Finish has returned.
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(scratch.path())) {
        ++files;
    }
    EXPECT_EQ(files, 1u) << "a temporary file left behind";
}

TEST(SequenceSink, RefusesATargetItCannotWrite) {
    Scratch scratch;
    // A missing folder, a folder in place of a file, and a device. All three are std::string
    // because a braced list in a range-for needs a single type.
    for (const std::string& path :
         {scratch / "no-such-folder/seq.svg", scratch.path().string(), std::string("/dev/null")}) {
        // Declared inside the loop so that a message from the path before cannot satisfy the
        // check.
        std::string error;
        EXPECT_EQ(MakeSequenceSink(path, &error), nullptr) << path;
        EXPECT_THAT(error, ::testing::StartsWith(path + ": ")) << error;
    }
}

// The folder went away while the host ran: one line says so, and nothing else happens.
TEST(SequenceSink, APictureThatCannotBeWrittenAtTheEndIsOneLine) {
    Scratch scratch;
    Names names;
    // The folder has to exist while the sink is made, or the target would be refused there and
    // Finish never reached.
    std::filesystem::create_directory(scratch.path() / "gone");
    const std::string target = scratch / "gone/seq.svg";
    std::string error;
    auto sink = MakeSequenceSink(target, &error);
    ASSERT_NE(sink, nullptr) << error;
    sink->Deliver(MakeDelivery(1, 1, names.Add("HelloPort"), 0), names);
    // This remove takes away an empty folder and throws on a full one, so it also shows that the
    // sink has left no file there before Finish.
    std::filesystem::remove(scratch.path() / "gone");
    ::testing::internal::CaptureStderr();
    sink->Finish(names);
    const std::string said = ::testing::internal::GetCapturedStderr();
    // The whole of stderr is compared, so a second line or a different reason fails as well.
    EXPECT_EQ(said, "orvane spy: " + target +
                        ": No such file or directory; no sequence picture is drawn\n");
    EXPECT_FALSE(std::filesystem::exists(target));
}

}  // namespace
}  // namespace orvane::spy::test
