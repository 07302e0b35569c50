// How orvane reads its inputs and writes its small outputs, run as a user runs it: inputs that
// are no regular file, cannot be read or are too large for the service are refused at once with
// the reason; any sound libsndfile reads plays as its converted copy would; tone and names
// --stats leave no file behind that claims a success.
#include <fcntl.h>
#include <sndfile.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <numbers>
#include <thread>

#include "cli_runner.h"
#include "files/device_wave_writer.h"

namespace orvane::test {
namespace {

using namespace std::string_literals;

constexpr int kDeviceRate = 11025;

std::string Text(const std::string& path) {
    const std::vector<uint8_t> bytes = ReadBytes(path);
    return {bytes.begin(), bytes.end()};
}

// Runs orvane and gives it seconds to end: an input that blocks it fails the test instead of
// hanging the suite (status -2, and the process is killed).
CliResult RunWithin(const std::vector<std::string>& args, const std::filesystem::path& folder,
                    int seconds = 20) {
    const pid_t pid = StartOrvane(args, folder, {});
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    int status = 0;
    CliResult result;
    for (;;) {
        const pid_t done = waitpid(pid, &status, WNOHANG);
        if (done == pid) {
            result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            break;
        }
        if (std::chrono::steady_clock::now() > deadline) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            result.status = -2;
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    result.out = Text((folder / "stdout.txt").string());
    result.err = Text((folder / "stderr.txt").string());
    return result;
}

void WriteDeviceSound(const std::string& path, size_t count, uint8_t value = 200) {
    std::string error;
    ASSERT_TRUE(WriteDeviceWave(path, std::vector<uint8_t>(count, value), error)) << error;
}

// A 0.3 s chord (a 441 Hz tone, a 1234 Hz one in the second channel) in the file format given.
bool WriteSoundFile(const std::string& path, int format, int rate, int channels) {
    SF_INFO info{};
    info.samplerate = rate;
    info.channels = channels;
    info.format = format;
    if (sf_format_check(&info) == 0) {
        return false;
    }
    SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
    if (file == nullptr) {
        return false;
    }
    const int frames = rate * 3 / 10;
    std::vector<float> samples(static_cast<size_t>(frames * channels));
    for (int n = 0; n < frames; ++n) {
        for (int c = 0; c < channels; ++c) {
            const double hz = c == 0 ? 441 : 1234;
            samples[static_cast<size_t>(n * channels + c)] =
                static_cast<float>(0.4 * std::sin(2 * std::numbers::pi * hz * n / rate));
        }
    }
    const bool wrote = sf_writef_float(file, samples.data(), frames) == frames;
    return sf_close(file) == 0 && wrote;
}

// ---- Inputs that are no regular file, or cannot be read -----------------------------------

// Each path is refused with its reason by info, by play (named and in a cue line) and as the
// cue file itself; none of them blocks or grows.
TEST(Inputs, WhatIsNoRegularFileOrCannotBeReadIsRefusedWithTheReason) {
    TempFolder folder;
    ASSERT_EQ(mkfifo((folder / "silent.fifo").c_str(), 0644), 0);
    ASSERT_EQ(mkdir((folder / "sounds").c_str(), 0755), 0);
    WriteDeviceSound(folder / "ok.wav", 100);
    const struct {
        std::string path;
        std::string reason;
    } cases[] = {
        {"/dev/zero", "not a regular file"},
        {"silent.fifo", "not a regular file"},  // no writer: opening must not wait for one
        {"/proc/self/mem", "Input/output error"},
        {"sounds", "is a folder"},
        {"missing.wav", "No such file or directory"},
    };
    for (const auto& c : cases) {
        const std::string line = "orvane: " + c.path + ": " + c.reason + "\n";
        const CliResult info = RunWithin({"info", c.path}, folder.path());
        EXPECT_EQ(info.status, 1) << c.path;
        EXPECT_EQ(info.err, line) << c.path;
        const CliResult play = RunWithin({"play", c.path, "--out", "out.wav"}, folder.path());
        EXPECT_EQ(play.status, 1) << c.path;
        EXPECT_EQ(play.err, line) << c.path;
        const CliResult cues =
            RunWithin({"play", "--cues", c.path, "--out", "out.wav"}, folder.path());
        EXPECT_EQ(cues.status, 1) << c.path;
        const std::string pipeHint =
            c.reason == "not a regular file"
                ? "; cues from a pipe come through --cues - on standard input"
                : "";
        EXPECT_EQ(cues.err, "orvane: " + c.path + ": " + c.reason + pipeHint + "\n") << c.path;
        const std::string absolute =
            c.path.starts_with("/") ? c.path : (folder.path() / c.path).string();
        WriteText(folder / "scene.cue", "0 ok.wav\n0.5 \"" + absolute + "\" from=memory\n");
        const CliResult cueLine =
            RunWithin({"play", "--cues", "scene.cue", "--out", "out.wav"}, folder.path());
        EXPECT_EQ(cueLine.status, 1) << c.path;
        EXPECT_EQ(cueLine.err, "orvane: scene.cue:2: " + absolute + ": " + c.reason + "\n");
        EXPECT_FALSE(std::filesystem::exists(folder / "out.wav")) << c.path;
    }
}

// A FIFO whose writer has put a whole sound in it: the check refuses it without reading, so
// the sound is still there for whoever reads the FIFO.
TEST(Inputs, AFifoFedOnceIsRefusedAndNotDrained) {
    TempFolder folder;
    const std::string fifo = folder / "fed.fifo";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
    WriteDeviceSound(folder / "ok.wav", 300);
    const std::vector<uint8_t> image = ReadBytes(folder / "ok.wav");
    const int end = open(fifo.c_str(), O_RDWR | O_NONBLOCK);  // a writer that keeps it open
    ASSERT_GE(end, 0);
    ASSERT_EQ(write(end, image.data(), image.size()), static_cast<ssize_t>(image.size()));
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"info", "fed.fifo"}, {"play", "fed.fifo", "--out", "o.wav"}}) {
        const CliResult result = RunWithin(args, folder.path());
        EXPECT_EQ(result.status, 1) << args[0];
        EXPECT_EQ(result.err, "orvane: fed.fifo: not a regular file\n") << args[0];
    }
    std::vector<uint8_t> left(image.size() + 1);
    EXPECT_EQ(read(end, left.data(), left.size()), static_cast<ssize_t>(image.size()));
    close(end);
}

// A sparse file whose "data" chunk claims nearly 4 GiB of samples in the device format: info
// walks its headers without reading the rest, play refuses it before reading anything; one
// that would convert to more than the service addresses is refused before it is converted.
TEST(Inputs, ASoundLargerThanTheServiceAddressesIsRefusedBeforeItIsRead) {
    TempFolder folder;
    const std::string path = folder / "huge.wav";
    constexpr uint32_t kDataBytes = 0xFFFFFFD0u;
    const auto header = DeviceWaveHeader(kDataBytes);
    {
        const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(write(fd, header.data(), header.size()), static_cast<ssize_t>(header.size()));
        ASSERT_EQ(ftruncate(fd, static_cast<off_t>(header.size() + kDataBytes)), 0);
        close(fd);
    }
    const std::string size = std::to_string(header.size() + kDataBytes);
    const std::string problem =
        size + " bytes, more than the 2147483647 the service reads of a sound";
    const CliResult info = RunWithin({"info", "huge.wav"}, folder.path());
    EXPECT_EQ(info.status, 0) << info.err;
    EXPECT_NE(info.out.find("huge.wav: " + size + " bytes\n"), std::string::npos) << info.out;
    EXPECT_NE(info.out.find("'data' 4294967248 bytes at 36\n"), std::string::npos) << info.out;
    EXPECT_NE(info.out.find("plays: no: " + problem), std::string::npos) << info.out;
    for (const std::string& cue :
         {"0 huge.wav\n"s, "0 huge.wav from=memory\n"s, "0 huge.wav from=handle\n"s}) {
        WriteText(folder / "scene.cue", cue);
        const CliResult play =
            RunWithin({"play", "--cues", "scene.cue", "--out", "out.wav"}, folder.path());
        EXPECT_EQ(play.status, 1) << cue;
        EXPECT_EQ(play.err, "orvane: scene.cue:1: huge.wav: " + problem + "\n") << cue;
    }

    // 16-bit mono at 8000 Hz: 2013265920 frames, which would convert to more samples than a
    // block the service reads can hold. Refused from what libsndfile says of the header.
    constexpr uint32_t kWideBytes = 0xF0000000u;
    auto wide = DeviceWaveHeader(kWideBytes);
    const uint8_t format[] = {1, 0, 1, 0, 0x40, 0x1F, 0, 0, 0x80, 0x3E, 0, 0, 2, 0, 16, 0};
    std::copy(std::begin(format), std::end(format), wide.begin() + 20);
    {
        const int fd = open((folder / "wide.wav").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(write(fd, wide.data(), wide.size()), static_cast<ssize_t>(wide.size()));
        ASSERT_EQ(ftruncate(fd, static_cast<off_t>(wide.size() + kWideBytes)), 0);
        close(fd);
    }
    const CliResult converted = RunWithin({"play", "wide.wav", "--out", "out.wav"}, folder.path());
    EXPECT_EQ(converted.status, 1);
    EXPECT_EQ(converted.err,
              "orvane: wide.wav: converts to 2774532096 samples, more than the 2147483647 bytes "
              "the service reads of a sound in memory\n");
}

// ---- Any sound libsndfile reads plays ----------------------------------------------------

// Each file plays (named, and from=file or from=memory in a cue) exactly as the file that
// `orvane convert` makes of it plays: the two renders are the same bytes. from=handle takes a
// file as it is, so it refuses them all with the reason.
TEST(Inputs, AnySoundLibsndfileReadsPlaysAsItsConvertedCopy) {
    const struct {
        const char* name;
        int format;
        int rate;
        int channels;
    } cases[] = {
        {"cd.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100, 2},
        {"low.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_U8, 8000, 1},
        {"float.wav", SF_FORMAT_WAV | SF_FORMAT_FLOAT, kDeviceRate, 1},
        {"pair.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_U8, kDeviceRate, 2},
        {"song.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 44100, 2},
        {"song.ogg", SF_FORMAT_OGG | SF_FORMAT_VORBIS, 22050, 2},
        {"voice.opus", SF_FORMAT_OGG | SF_FORMAT_OPUS, 48000, 1},
        {"song.aiff", SF_FORMAT_AIFF | SF_FORMAT_PCM_24, 32000, 2},
        {"song.mp3", SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III, 44100, 2},
    };
    for (const auto& c : cases) {
        TempFolder folder;
        if (!WriteSoundFile(folder / c.name, c.format, c.rate, c.channels)) {
            std::printf("(this libsndfile does not write %s; left out)\n", c.name);
            continue;
        }
        const std::string name = c.name;
        ASSERT_EQ(RunOrvane({"convert", name, "copy.wav"}, folder.path()).status, 0) << name;
        ASSERT_EQ(RunOrvane({"play", "copy.wav", "--out", "want.wav"}, folder.path()).status, 0);
        const std::vector<uint8_t> want = ReadBytes(folder / "want.wav");
        ASSERT_GT(want.size(), 44u + kDeviceRate / 4) << name;

        const CliResult named =
            RunOrvane({"play", name, "--out", "got.wav", "--verbose"}, folder.path());
        ASSERT_EQ(named.status, 0) << name << named.err;
        const std::string channels = c.channels == 1 ? " channel, " : " channels, ";
        EXPECT_EQ(named.out.rfind("0.000 converted " + name + " (", 0), 0u) << named.out;
        EXPECT_NE(named.out.find(", " + std::to_string(c.channels) + channels +
                                 std::to_string(c.rate) + " Hz) into memory\n"),
                  std::string::npos)
            << named.out;
        EXPECT_TRUE(ReadBytes(folder / "got.wav") == want) << name;
        for (const char* from : {"file", "memory"}) {
            WriteText(folder / "scene.cue", "0 " + name + " from=" + from + "\n");
            const CliResult cued =
                RunOrvane({"play", "--cues", "scene.cue", "--out", "got.wav"}, folder.path());
            ASSERT_EQ(cued.status, 0) << name << " from=" << from << cued.err;
            EXPECT_TRUE(ReadBytes(folder / "got.wav") == want) << name << " from=" << from;
        }
        WriteText(folder / "scene.cue", "0 " + name + " from=handle\n");
        const CliResult handle =
            RunOrvane({"play", "--cues", "scene.cue", "--out", "got.wav"}, folder.path());
        EXPECT_EQ(handle.status, 1) << name;
        EXPECT_NE(handle.err.find("from=handle hands the service the file as it is"),
                  std::string::npos)
            << handle.err;
    }
}

// A converted sound is the whole file: a from=memory length that names a part of it is
// refused, one that names all of it is no part.
TEST(Inputs, AConvertedSoundFromMemoryIsTheWholeFile) {
    TempFolder folder;
    ASSERT_TRUE(WriteSoundFile(folder / "cd.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100, 2));
    const std::string size = std::to_string(std::filesystem::file_size(folder / "cd.wav"));
    const struct {
        std::string cue;
        int status;
        std::string says;
    } cases[] = {
        {"0 cd.wav from=memory length=100", 1,
         "orvane: scene.cue:1: cd.wav: PCM, 2 channels, 44100 Hz, 16 bits; the service plays "
         "only PCM, 1 channel, 11025 Hz, 8 bits; fix: orvane convert 'cd.wav' 'cd-11k.wav' (a "
         "sound converted for playing is the whole file: leave length out)\n"},
        {"0 cd.wav from=memory length=" + size, 0, ""},
    };
    for (const auto& c : cases) {
        WriteText(folder / "scene.cue", c.cue + "\n");
        const CliResult result =
            RunOrvane({"play", "--cues", "scene.cue", "--out", "out.wav"}, folder.path());
        EXPECT_EQ(result.status, c.status) << c.cue;
        EXPECT_EQ(result.err, c.says) << c.cue;
    }
}

// A sound already in the device format goes to the service as it is, whichever way it is
// asked for, and nothing says it was converted; one whose "fmt " chunk a block cannot take is
// converted for from=memory only.
TEST(Inputs, ADeviceFormatSoundIsPostedAsItIs) {
    TempFolder folder;
    WriteDeviceSound(folder / "t.wav", 1500, 210);
    std::vector<uint8_t> image = ReadBytes(folder / "t.wav");
    std::vector<uint8_t> longFormat(image.begin(), image.begin() + 36);
    longFormat[16] = 18;  // "fmt " of 18 bytes, two of them zero
    longFormat.insert(longFormat.end(), {0, 0});
    longFormat.insert(longFormat.end(), image.begin() + 36, image.end());
    longFormat[4] = static_cast<uint8_t>(longFormat.size() - 8);
    longFormat[5] = static_cast<uint8_t>((longFormat.size() - 8) >> 8);
    WriteText(folder / "long.wav", std::string(longFormat.begin(), longFormat.end()));
    const struct {
        std::string cue;
        bool converted;
    } cases[] = {
        {"0 t.wav", false},    {"0 t.wav from=memory", false},   {"0 t.wav from=handle", false},
        {"0 long.wav", false}, {"0 long.wav from=memory", true},
    };
    for (const auto& c : cases) {
        WriteText(folder / "scene.cue", c.cue + "\n");
        const CliResult result = RunOrvane(
            {"play", "--cues", "scene.cue", "--out", "out.wav", "--verbose"}, folder.path());
        ASSERT_EQ(result.status, 0) << c.cue << result.err;
        EXPECT_EQ(result.out.find("converted") != std::string::npos, c.converted)
            << c.cue << ": " << result.out;
        const std::vector<uint8_t> out = ReadSamples(folder / "out.wav");
        // The converted copy holds the same samples: a device file converts to itself.
        const size_t played = static_cast<size_t>(std::count(out.begin(), out.end(), 210)) +
                              static_cast<size_t>(std::count(out.begin(), out.end(), 209));
        EXPECT_EQ(played, 1500u) << c.cue;
    }
    WriteText(folder / "scene.cue", "0 long.wav from=handle\n");
    const CliResult refused =
        RunOrvane({"play", "--cues", "scene.cue", "--out", "out.wav"}, folder.path());
    EXPECT_EQ(refused.status, 1);
    EXPECT_NE(refused.err.find("the \"fmt \" chunk is 18 bytes"), std::string::npos) << refused.err;
}

// A RIFF WAVE image of the chunks given (id and body), each padded to an even size.
std::string Riff(const std::vector<std::pair<std::string, std::string>>& chunks) {
    const auto le32 = [](size_t v) {
        return std::string{static_cast<char>(v), static_cast<char>(v >> 8),
                           static_cast<char>(v >> 16), static_cast<char>(v >> 24)};
    };
    std::string body = "WAVE";
    for (const auto& [id, data] : chunks) {
        body += id + le32(data.size()) + data + (data.size() % 2 != 0 ? "\0"s : ""s);
    }
    return "RIFF" + le32(body.size()) + body;
}

const std::string kDeviceFormat = "\1\0\1\0\x11\x2b\0\0\x11\x2b\0\0\1\0\x08\0"s;

// The service's reader gives up after 1024 chunks in one search, the walk lists 4096: info
// says what each finds, and play converts what libsndfile still reads.
TEST(Inputs, WhatTheServicesReaderCannotFollowIsConvertedAndInfoSaysWhy) {
    TempFolder folder;
    std::vector<std::pair<std::string, std::string>> many = {{"fmt ", kDeviceFormat}};
    many.insert(many.end(), 1100, {"junk", ""});
    many.emplace_back("data", std::string(3000, '\xc8'));
    WriteText(folder / "many.wav", Riff(many));
    std::vector<std::pair<std::string, std::string>> lots(5000, {"junk", ""});
    lots.emplace_back("fmt ", kDeviceFormat);
    lots.emplace_back("data", std::string(3000, '\xc8'));
    WriteText(folder / "lots.wav", Riff(lots));
    const struct {
        const char* name;
        std::vector<std::string> info;
    } cases[] = {
        {"many.wav",
         {"duration: 0.272 s (3000 frames, as libsndfile reads it)\n",
          "plays: no: the service's reader finds no \"data\" chunk: too many chunks come before "
          "it\n"}},
        {"lots.wav",
         {"    'junk' 0 bytes at 32764\n  (more chunks follow; the walk stops after 4096)\n",
          "plays: no: no \"fmt \" chunk among the first 4096 chunks\n"}},
    };
    for (const auto& c : cases) {
        const CliResult info = RunOrvane({"info", c.name}, folder.path());
        EXPECT_EQ(info.status, 0) << c.name;
        for (const std::string& line : c.info) {
            EXPECT_NE(info.out.find(line), std::string::npos) << line << " in " << info.out;
        }
        const CliResult play =
            RunOrvane({"play", c.name, "--out", "out.wav", "--verbose"}, folder.path());
        ASSERT_EQ(play.status, 0) << c.name << play.err;
        EXPECT_EQ(play.out.rfind("0.000 converted "s + c.name, 0), 0u) << play.out;
        const std::vector<uint8_t> out = ReadSamples(folder / "out.wav");
        EXPECT_EQ(std::count(out.begin(), out.end(), 200) + std::count(out.begin(), out.end(), 199),
                  3000);
    }
}

// What neither the service nor libsndfile reads keeps the reason the RIFF walk gives.
TEST(Inputs, WhatNothingReadsIsRefusedWithTheClearerReason) {
    TempFolder folder;
    WriteText(folder / "notes.flac", "these are notes, not a sound\n");
    const std::string odd = "\x78\x56"s + kDeviceFormat.substr(2);
    WriteText(folder / "odd.wav", Riff({{"fmt ", odd}, {"data", "abcd"}}));
    WriteText(folder / "nodata.wav", Riff({{"fmt ", kDeviceFormat}}));
    WriteText(folder / "late.wav", Riff({{"data", "abcd"}, {"fmt ", kDeviceFormat}}));
    const struct {
        const char* name;
        std::string starts;
    } cases[] = {
        {"notes.flac", "orvane: notes.flac: not a RIFF file, nor a sound file libsndfile reads ("},
        {"odd.wav", "orvane: odd.wav: format tag 22136 is not PCM; orvane convert cannot read it"},
        {"nodata.wav", "orvane: nodata.wav: no \"data\" chunk; orvane convert cannot read it"},
        {"late.wav",
         "orvane: late.wav: the \"data\" chunk comes before \"fmt \", where the service does not "
         "look; orvane convert cannot read it"},
    };
    for (const auto& c : cases) {
        const CliResult result = RunOrvane({"play", c.name, "--out", "out.wav"}, folder.path());
        EXPECT_EQ(result.status, 1) << c.name;
        EXPECT_EQ(result.err.rfind(c.starts, 0), 0u) << result.err;
        EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), 1) << result.err;
    }
}

// ---- Small outputs: complete or not there -------------------------------------------------

// Runs a shell command in folder/small, inside a mount namespace of its own in which that is a
// 16 KiB file system (with a copy of folder/t.wav, when there is one) that a filler has filled;
// its status goes to folder/status, the folder's listing afterwards to folder/listing. False
// when this machine does not allow it.
bool RunOnFullDisk(const std::filesystem::path& folder, const std::string& command) {
    const std::string script =
        "mount -t tmpfs -o size=16k tmpfs small && ([ -e t.wav ] && cp t.wav small/;"
        " cat /dev/zero > small/filler 2>/dev/null; cd small && " +
        command + "; echo $? > ../status; ls -A > ../listing)";
    std::filesystem::create_directory(folder / "small");
    const std::string run = "cd '" + folder.string() + "' && unshare -m sh -c '" + script +
                            "' > stdout.txt 2> stderr.txt";
    return std::system(run.c_str()) == 0 && std::filesystem::exists(folder / "status");
}

TEST(Outputs, ToneWritesWholeOrLeavesTheTargetAsItWas) {
    TempFolder folder;
    ASSERT_EQ(mkdir((folder / "a folder").c_str(), 0755), 0);
    const struct {
        std::string target;
        std::string reason;
    } cases[] = {
        {"no/such/folder/t.wav", "No such file or directory"},
        {"/dev/full", "not a regular file (the output is written beside it and renamed onto it)"},
        {"a folder", "is a folder"},
        {"/proc/self/t.wav", ""},  // the system's own file system takes no new file
    };
    for (const auto& c : cases) {
        const CliResult result = RunOrvane({"tone", c.target}, folder.path());
        EXPECT_EQ(result.status, 1) << c.target;
        EXPECT_EQ(result.err.rfind("orvane: " + c.target + ": " + c.reason, 0), 0u) << result.err;
    }
    struct stat full {};
    ASSERT_EQ(stat("/dev/full", &full), 0);
    EXPECT_TRUE(S_ISCHR(full.st_mode));  // still the device, not a file renamed onto it
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.path()),
                            std::filesystem::directory_iterator()),
              3);  // "a folder" and the two output files: no temporary file left

    WriteText(folder / "t.wav", "kept");
    if (!RunOnFullDisk(folder.path(), ORVANE_PROGRAM " tone t.wav")) {
        GTEST_SKIP() << "no mount namespace here for a full file system";
    }
    EXPECT_EQ(Text(folder / "status"), "1\n");
    EXPECT_EQ(Text(folder / "stderr.txt"), "orvane: t.wav: No space left on device\n");
    EXPECT_EQ(Text(folder / "listing"), "filler\nt.wav\n");
}

TEST(Outputs, NamesStatsSaysWhyTheFileCouldNotBeWritten) {
    TempFolder folder;
    ASSERT_EQ(mkdir((folder / "zmhash.dat").c_str(), 0755), 0);
    const CliResult folderTarget = RunOrvane({"names", "--stats"}, folder.path());
    EXPECT_EQ(folderTarget.status, 1);
    EXPECT_NE(folderTarget.err.find("orvane: zmhash.dat: is a folder\n"), std::string::npos)
        << folderTarget.err;
    std::filesystem::remove(folder / "zmhash.dat");
    ASSERT_EQ(mkfifo((folder / "zmhash.dat").c_str(), 0644), 0);
    const CliResult fifo = RunWithin({"names", "--stats"}, folder.path());
    EXPECT_EQ(fifo.status, 1);
    EXPECT_NE(fifo.err.find("orvane: zmhash.dat: not a regular file"), std::string::npos)
        << fifo.err;
    std::filesystem::remove(folder / "zmhash.dat");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.path()),
                            std::filesystem::directory_iterator()),
              2);  // stdout.txt and stderr.txt: no temporary left

    if (!RunOnFullDisk(folder.path(), ORVANE_PROGRAM " names --stats > /dev/null")) {
        GTEST_SKIP() << "no mount namespace here for a full file system";
    }
    EXPECT_EQ(Text(folder / "status"), "1\n");
    EXPECT_EQ(Text(folder / "stderr.txt"), "orvane: zmhash.dat: No space left on device\n");
    EXPECT_EQ(Text(folder / "listing"), "filler\n");
}

}  // namespace
}  // namespace orvane::test
