// The files orvane writes, run as a user runs it: names of the right kind, targets that are
// links, pipes or folders, and nothing but the whole file or the file as it was.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>

#include "cli_runner.h"
#include "wave_image.h"

namespace orvane::test {
namespace {

namespace fs = std::filesystem;

std::string Text(const std::string& path) {
    const std::vector<uint8_t> bytes = ReadBytes(path);
    return {bytes.begin(), bytes.end()};
}

// The files in folder but what the runner writes there, sorted.
std::vector<std::string> Names(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) {
        const std::string name = entry.path().filename().string();
        if (name != "stdout.txt" && name != "stderr.txt") {
            names.push_back(name);
        }
    }
    std::sort(names.begin(), names.end());
    return names;
}

// Hidden files in folder: the temporaries an output is written to before its rename.
std::vector<std::string> Temporaries(const fs::path& folder) {
    std::vector<std::string> names = Names(folder);
    std::erase_if(names, [](const std::string& name) { return !name.starts_with("."); });
    return names;
}

std::string Joined(const std::vector<std::string>& args) {
    std::string text;
    for (const std::string& arg : args) {
        text += " " + arg;
    }
    return text;
}

class Written : public ::testing::Test {
  protected:
    void SetUp() override {
        std::string error;
        ASSERT_TRUE(WriteDeviceWave(folder_ / "a.wav", std::vector<uint8_t>(2000, 200), error))
            << error;
    }
    TempFolder folder_;
};

// A name that promises another kind of file is a usage error before anything is read or
// written, in any case of the extension.
TEST_F(Written, NamesOfTheWrongKindAreUsageErrors) {
    const struct {
        std::vector<std::string> args;
        std::string says;
    } cases[] = {
        {{"play", "a.wav", "--out", "x.mp3"},
         "--out 'x.mp3' does not end in .wav: the render is a WAVE file"},
        {{"play", "a.wav", "--out", "render"},
         "--out 'render' does not end in .wav: the render is a WAVE file"},
        {{"play", "a.wav", "--out", "sub/.wav"},
         "--out 'sub/.wav' does not end in .wav: the render is a WAVE file"},
        {{"play", "a.wav", "--out", "x.wav", "--timeline", "x.png"},
         "--timeline 'x.png' does not end in .svg: the timeline is an SVG picture"},
        {{"play", "a.wav", "--device", "none", "--timeline", "run.svg.txt"},
         "--timeline 'run.svg.txt' does not end in .svg: the timeline is an SVG picture"},
        {{"convert", "a.wav", "x.flac"},
         "OUT 'x.flac' does not end in .wav: convert writes only WAVE files"},
    };
    for (const auto& c : cases) {
        const CliResult result = RunOrvane(c.args, folder_.path());
        EXPECT_EQ(result.status, 2) << Joined(c.args);
        EXPECT_EQ(result.err, "orvane: " + c.says + "\n") << Joined(c.args);
        EXPECT_EQ(Names(folder_.path()), std::vector<std::string>{"a.wav"}) << Joined(c.args);
    }
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"play", "a.wav", "--out", "X.WAV", "--timeline", "R.Svg"},
          std::vector<std::string>{"convert", "a.wav", "C.Wav"}}) {
        EXPECT_EQ(RunOrvane(args, folder_.path()).status, 0) << Joined(args);
    }
}

// The timeline is written as every output is: a link at its name is replaced, never written
// through; a target it cannot be renamed onto is refused before anything plays (no render
// appears), and a pipe is never opened.
TEST_F(Written, TheTimelineReplacesLinksAndRefusesWhatItCannotReplace) {
    WriteText(folder_ / "kept.txt", "kept");
    fs::create_directory(folder_.path() / "folder.svg");
    ASSERT_EQ(mkfifo((folder_ / "pipe.svg").c_str(), 0600), 0);
    // Read end held open, so that a program writing into the pipe would not block.
    const int reader = open((folder_ / "pipe.svg").c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    fs::create_symlink("kept.txt", folder_.path() / "linked.svg");
    fs::create_symlink("elsewhere.svg", folder_.path() / "dangling.svg");
    const std::string notRegular =
        "not a regular file (the output is written beside it and renamed onto it)";
    const struct {
        std::string timeline;
        std::string refusal;  // empty: drawn
    } cases[] = {
        {"linked.svg", ""},
        {"dangling.svg", ""},
        {"pipe.svg", notRegular},
        {"folder.svg", "is a folder"},
        {"no/such/run.svg", std::strerror(ENOENT)},
    };
    for (const auto& c : cases) {
        const CliResult result = RunOrvane(
            {"play", "a.wav", "--out", "out.wav", "--timeline", c.timeline}, folder_.path());
        if (c.refusal.empty()) {
            EXPECT_EQ(result.status, 0) << c.timeline << ": " << result.err;
            EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(folder_.path() / c.timeline)))
                << c.timeline;
            EXPECT_TRUE(Text(folder_ / c.timeline).starts_with("<svg")) << c.timeline;
        } else {
            EXPECT_EQ(result.status, 1) << c.timeline;
            EXPECT_EQ(result.err, "orvane: " + c.timeline + ": " + c.refusal + "\n");
            EXPECT_FALSE(fs::exists(folder_ / "out.wav")) << c.timeline << ": played";
        }
        fs::remove(folder_ / "out.wav");
    }
    char byte = 0;
    EXPECT_LE(read(reader, &byte, 1), 0) << "something was written into the pipe";
    close(reader);
    EXPECT_EQ(Text(folder_ / "kept.txt"), "kept");
    EXPECT_FALSE(fs::exists(folder_ / "elsewhere.svg"));
    EXPECT_EQ(Temporaries(folder_.path()), std::vector<std::string>{});
}

// A timeline that cannot be written whole (here: larger than the files the process may write,
// as on a full disk) leaves the file as it was and no temporary beside it.
TEST_F(Written, ATimelineThatCannotBeWrittenWholeLeavesTheOldOne) {
    WriteText(folder_ / "run.svg", "old");
    CliSetup setup;
    setup.fileSizeLimit = 1000;  // the picture is several times larger
    const CliResult result = RunOrvaneWith(
        {"play", "a.wav", "--device", "none", "--timeline", "run.svg"}, folder_.path(), setup);
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err, "orvane: run.svg: " + std::string(std::strerror(EFBIG)) + "\n");
    EXPECT_EQ(Text(folder_ / "run.svg"), "old");
    EXPECT_EQ(Temporaries(folder_.path()), std::vector<std::string>{});
}

}  // namespace
}  // namespace orvane::test
