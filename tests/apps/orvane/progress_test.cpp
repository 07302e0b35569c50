// orvane play's progress line on a terminal, and the clipping it counts: what plays, the time
// played and left, the meter, the clipped samples; shortened, never wrapped, on a narrow one.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "cli_runner.h"
#include "files/device_wave_writer.h"

namespace orvane::test {
namespace {

constexpr size_t kRate = 11025;

void WriteConstant(const std::string& path, size_t count, uint8_t value) {
    std::string error;
    ASSERT_TRUE(WriteDeviceWave(path, std::vector<uint8_t>(count, value), error)) << error;
}

// The progress lines drawn: each text written between a carriage return and an erase to the
// line's end.
std::vector<std::string> ProgressFrames(const std::string& written) {
    std::vector<std::string> frames;
    for (size_t at = written.find('\r'); at != std::string::npos; at = written.find('\r', at + 1)) {
        const size_t end = written.find("\033[K", at);
        if (end != std::string::npos && end > at + 1 &&
            written.find_first_of("\r\n", at + 1) >= end) {
            frames.push_back(written.substr(at + 1, end - at - 1));
        }
    }
    return frames;
}

size_t Columns(const std::string& text) {
    return static_cast<size_t>(std::count_if(text.begin(), text.end(), [](char c) {
        return (static_cast<unsigned char>(c) & 0xC0u) != 0x80u;
    }));
}

#ifdef ORVANE_HAVE_SDL2
// On a wide terminal the line names the sequence's sound and its place, the time played and
// the whole, the share, the time left, the meter and the clipped samples; on a narrow one it
// leaves parts out and never takes the last column, the share staying to the end.
TEST(Progress, TheLineSaysWhatPlaysAndHowFarAndFitsTheTerminal) {
    TempFolder folder;
    WriteConstant(folder / "first.wav", kRate * 6 / 10, 220);
    WriteConstant(folder / "second.wav", kRate * 4 / 10, 40);
    const struct {
        int columns;
        std::vector<std::string> shows;
    } cases[] = {
        {160,
         {"1/2 first.wav  0:00.", "2/2 second.wav  0:0", " / 0:01.", "% ",
          " left  [===", "]  clipped 0  underruns 0  channels 1/4  queued "}},
        {40, {"1/2 first.wav  0:00.", "%"}},
        {16, {"%"}},
    };
    for (const auto& c : cases) {
        TerminalSetup setup;
        setup.columns = c.columns;
        setup.environment = {"SDL_AUDIODRIVER=disk", "SDL_DISKAUDIOFILE=" + folder / "sdl.raw"};
        const std::string written =
            RunOnTerminal({"play", "first.wav", "second.wav"}, folder.path(), setup);
        const std::vector<std::string> frames = ProgressFrames(written);
        ASSERT_GT(frames.size(), 3u) << c.columns << ": " << written;
        for (const std::string& shown : c.shows) {
            EXPECT_TRUE(std::any_of(frames.begin(), frames.end(),
                                    [&shown](const std::string& frame) {
                                        return frame.find(shown) != std::string::npos;
                                    }))
                << c.columns << ": no frame shows '" << shown << "' in " << written;
        }
        int share = 0;
        for (const std::string& frame : frames) {
            EXPECT_LT(Columns(frame), static_cast<size_t>(c.columns)) << frame;
            const size_t percent = frame.find('%');
            ASSERT_NE(percent, std::string::npos) << frame;
            const size_t from = frame.rfind(' ', percent) + 1;
            const int now = std::stoi(frame.substr(from, percent - from));
            EXPECT_GE(now, share) << frame;
            EXPECT_LE(now, 100) << frame;
            share = now;
        }
    }
}
#endif

// A long conversion into memory before playing shows the progress convert shows, and the line
// is gone before anything else is written. The input: 600 MB of silence at the highest rate
// converted, a sparse file, so that it costs no disk and takes most of a second to convert.
TEST(Progress, ALongConversionBeforePlayingShowsItsProgress) {
    TempFolder folder;
    constexpr uint32_t kHighRate = 2822400;
    constexpr uint32_t kDataBytes = 600u << 20;
    std::array<uint8_t, kDeviceWaveHeaderBytes> header = DeviceWaveHeader(0);
    const auto put32 = [&header](size_t at, uint32_t value) {
        for (size_t i = 0; i < 4; ++i) {
            header[at + i] = static_cast<uint8_t>(value >> (8 * i));
        }
    };
    put32(4, kDataBytes + 36);
    put32(24, kHighRate);
    put32(28, kHighRate * 2);
    header[32] = 2;  // block align: 16-bit mono
    header[34] = 16;
    put32(40, kDataBytes);
    const std::string path = folder / "long.wav";
    {
        std::FILE* file = std::fopen(path.c_str(), "wb");
        ASSERT_NE(file, nullptr);
        ASSERT_EQ(std::fwrite(header.data(), 1, header.size(), file), header.size());
        std::fclose(file);
    }
    std::filesystem::resize_file(path, header.size() + kDataBytes);
    const std::string written =
        RunOnTerminal({"play", "long.wav", "--out", "r.wav", "--verbose"}, folder.path());
    EXPECT_NE(written.find("\rorvane: converting long.wav: "), std::string::npos) << written;
    bool converted = false;
    for (const std::string& line : ShownLines(written)) {
        EXPECT_EQ(line.find("converting"), std::string::npos) << line;
        converted = converted || line.starts_with("0.000 converted long.wav (WAV, 1 channel, ");
    }
    EXPECT_TRUE(converted) << written;
}

// The mix adds and clips at 0 and 255; the run counts the samples where two or more sounds
// reached an end of the range and says so at its end, terminal or not. A sound alone at full
// scale is not clipped.
TEST(Progress, ClippedSamplesOfTheMixAreCountedAndSaid) {
    TempFolder folder;
    const struct {
        uint8_t first;
        uint8_t second;
        std::string says;
    } cases[] = {
        {250, 250, "orvane: 600 samples clipped\n"},
        {10, 60, "orvane: 600 samples clipped\n"},
        {200, 60, ""},
        {255, 0, ""},  // one alone is not mixed: the second has no samples here
    };
    for (const auto& c : cases) {
        WriteConstant(folder / "a.wav", 1000, c.first);
        if (c.second != 0) {
            WriteConstant(folder / "b.wav", 600, c.second);
        }
        const std::vector<std::string> args =
            c.second != 0
                ? std::vector<std::string>{"play", "a.wav", "b.wav", "--mix", "--out", "r.wav"}
                : std::vector<std::string>{"play", "a.wav", "--out", "r.wav"};
        const CliResult result = RunOrvane(args, folder.path());
        EXPECT_EQ(result.status, 0) << result.err;
        EXPECT_EQ(result.err, c.says) << int{c.first} << "+" << int{c.second};
        // What the mix made: the clipped samples are at the end of the range.
        const std::vector<uint8_t> samples = ReadSamples(folder / "r.wav");
        const size_t ends = static_cast<size_t>(std::count(samples.begin(), samples.end(), 255) +
                                                std::count(samples.begin(), samples.end(), 0));
        EXPECT_EQ(ends, c.first == 255 ? 1000u : c.says.empty() ? 0u : 600u);
    }
}

}  // namespace
}  // namespace orvane::test
