// Malformed WAVE files, which libsndfile and the service's RIFF reader may read differently:
// a sound the service plays as it is keeps the service's reading in info, play and convert
// alike; any other plays as libsndfile reads it, and info says so; a fix is offered only where
// convert then works.
#include <gtest/gtest.h>

#include <algorithm>
#include <utility>

#include "cli_runner.h"

namespace orvane::test {
namespace {

using Chunks = std::vector<std::pair<std::string, std::string>>;

std::string Le(uint32_t value, int bytes) {
    std::string text;
    for (int i = 0; i < bytes; ++i) {
        text += static_cast<char>((value >> (8 * i)) & 0xFF);
    }
    return text;
}

// A RIFF WAVE image of chunks (id, body), each padded to an even size.
std::string Riff(const Chunks& chunks) {
    std::string body = "WAVE";
    for (const auto& [id, data] : chunks) {
        body += id + Le(static_cast<uint32_t>(data.size()), 4) + data;
        body += data.size() % 2 != 0 ? std::string(1, '\0') : "";
    }
    return "RIFF" + Le(static_cast<uint32_t>(body.size()), 4) + body;
}

std::string Format(int channels, int rate, int bits) {
    const int block = channels * bits / 8;
    return Le(1, 2) + Le(channels, 2) + Le(rate, 4) + Le(rate * block, 4) + Le(block, 2) +
           Le(bits, 2);
}

const std::string kDevice = Format(1, 11025, 8);

size_t CountOf(const std::vector<uint8_t>& samples, uint8_t value) {
    return static_cast<size_t>(std::count(samples.begin(), samples.end(), value));
}

// The samples the service plays are 4410 of value 200; what libsndfile might take instead
// holds value 50.
TEST(TwoReadings, ASoundThatPlaysAsItIsIsCopiedAndRenderedAsTheServiceReadsIt) {
    const std::string heard(4410, '\xc8');
    const std::string other(1, '\x32');
    const struct {
        const char* what;
        Chunks chunks;
        std::vector<std::string> convertOptions;
    } cases[] = {
        {"a second one-byte data chunk", {{"fmt ", kDevice}, {"data", heard}, {"data", other}}, {}},
        {"the same, converted with gain",
         {{"fmt ", kDevice}, {"data", heard}, {"data", other}},
         {"--gain", "0.01"}},
        {"a data chunk before the format",
         {{"data", other}, {"fmt ", kDevice}, {"data", heard}},
         {}},
    };
    for (const auto& c : cases) {
        TempFolder folder;
        WriteText(folder / "in.wav", Riff(c.chunks));
        const CliResult info = RunOrvane({"info", "in.wav"}, folder.path());
        EXPECT_NE(info.out.find("(4410 bytes of samples)\nplays: yes\n"), std::string::npos)
            << c.what << ":\n"
            << info.out;

        std::vector<std::string> convert = {"convert", "in.wav", "copy.wav"};
        convert.insert(convert.end(), c.convertOptions.begin(), c.convertOptions.end());
        const CliResult converted = RunOrvane(convert, folder.path());
        ASSERT_EQ(converted.status, 0) << c.what << ": " << converted.err;
        EXPECT_EQ(ReadSamples(folder / "copy.wav"),
                  std::vector<uint8_t>(heard.begin(), heard.end()))
            << c.what;

        const CliResult render =
            RunOrvane({"play", "in.wav", "--out", "render.wav"}, folder.path());
        ASSERT_EQ(render.status, 0) << c.what << ": " << render.err;
        const std::vector<uint8_t> played = ReadSamples(folder / "render.wav");
        EXPECT_EQ(CountOf(played, 200), 4410u) << c.what;
        EXPECT_EQ(CountOf(played, 50), 0u) << c.what;
    }
}

// An 8-bit file at 22050 Hz whose first "data" chunk holds 4000 frames and a second one 1
// frame, which is what libsndfile reads: the service does not play it as it is, so play and
// convert take libsndfile's reading, and info's duration is that reading's, the copy's.
TEST(TwoReadings, ASoundThatIsConvertedHasTheDurationOfWhatPlays) {
    TempFolder folder;
    WriteText(folder / "in.wav", Riff({{"fmt ", Format(1, 22050, 8)},
                                       {"data", std::string(4000, '\xc8')},
                                       {"data", std::string(1, '\x32')}}));
    const CliResult info = RunOrvane({"info", "--json", "in.wav"}, folder.path());
    ASSERT_EQ(RunOrvane({"convert", "in.wav", "copy.wav"}, folder.path()).status, 0);
    const CliResult copy = RunOrvane({"info", "--json", "copy.wav"}, folder.path());
    const auto seconds = [](const std::string& json) {
        const size_t at = json.find("\"seconds\":");
        return at == std::string::npos ? -1.0 : std::stod(json.substr(at + 10));
    };
    EXPECT_NEAR(seconds(info.out), seconds(copy.out), 1.0 / 11025) << info.out << copy.out;
    const CliResult text = RunOrvane({"info", "in.wav"}, folder.path());
    EXPECT_NE(text.out.find("duration: 0.000 s (1 frames, as libsndfile reads it)\n"),
              std::string::npos)
        << text.out;
}

// Cut short in the header or just after it: info offers the convert line only where convert
// then writes a file, and says why not elsewhere.
TEST(TwoReadings, AFixIsOfferedOnlyWhereConvertWorks) {
    const std::string whole =
        Riff({{"fmt ", Format(2, 44100, 16)}, {"data", std::string(400, 'a')}});
    for (const size_t cut : {12u, 20u, 28u, 36u, 40u, 44u, 60u}) {
        TempFolder folder;
        WriteText(folder / "cut.wav", whole.substr(0, cut));
        const CliResult info = RunOrvane({"info", "cut.wav"}, folder.path());
        const CliResult json = RunOrvane({"info", "--json", "cut.wav"}, folder.path());
        const CliResult convert = RunOrvane({"convert", "cut.wav", "cut-11k.wav"}, folder.path());
        const std::string what = "cut at " + std::to_string(cut) + ":\n" + info.out + convert.err;
        const bool offered =
            info.out.find("fix: orvane convert 'cut.wav' 'cut-11k.wav'\n") != std::string::npos;
        EXPECT_EQ(offered, json.out.find("\"convert\":") != std::string::npos) << what;
        EXPECT_EQ(convert.status, offered ? 0 : 1) << what;
        if (!offered) {
            EXPECT_NE(info.out.find("fix: none, convert refuses it: "), std::string::npos) << what;
        }
    }
}

}  // namespace
}  // namespace orvane::test
