// orvane convert and info on sounds of every kind libsndfile reads, written here with libsndfile
// itself, and the codec module that only the commands that decode load.
#include <gtest/gtest.h>
#include <sndfile.h>
#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <numbers>
#include <sstream>

#include "cli_runner.h"

namespace orvane::test {
namespace {

using namespace std::string_literals;

constexpr int kDeviceRate = 11025;

// Writes interleaved frames with libsndfile; false when this libsndfile cannot write format.
bool WriteSound(const std::string& path, int format, int rate, int channels,
                const std::vector<float>& interleaved) {
    SF_INFO info{};
    info.samplerate = rate;
    info.channels = channels;
    info.format = format;
    SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
    if (file == nullptr) {
        return false;
    }
    sf_writef_float(file, interleaved.data(),
                    static_cast<sf_count_t>(interleaved.size()) / channels);
    sf_close(file);
    return true;
}

// A device-format (or any 8-bit) WAVE file holding bytes as they are.
void WriteBytes(const std::string& path, int rate, int channels,
                const std::vector<uint8_t>& bytes) {
    SF_INFO info{};
    info.samplerate = rate;
    info.channels = channels;
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_U8;
    SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
    ASSERT_NE(file, nullptr) << sf_strerror(nullptr);
    ASSERT_EQ(sf_write_raw(file, bytes.data(), static_cast<sf_count_t>(bytes.size())),
              static_cast<sf_count_t>(bytes.size()));
    sf_close(file);
}

// `silent` frames of silence, then `toned` frames of a 441 Hz tone at amplitude 0.5, in every
// channel.
std::vector<float> SilenceThenTone(int rate, int channels, int silent, int toned) {
    std::vector<float> frames;
    for (int n = 0; n < silent + toned; ++n) {
        const double x =
            n < silent ? 0.0 : 0.5 * std::sin(2 * std::numbers::pi * 441.0 * (n - silent) / rate);
        frames.insert(frames.end(), static_cast<size_t>(channels), static_cast<float>(x));
    }
    return frames;
}

bool Contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

std::vector<std::string> FolderNames(const std::filesystem::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        const std::string name = entry.path().filename().string();
        if (name != "stdout.txt" && name != "stderr.txt") {
            names.push_back(name);
        }
    }
    std::sort(names.begin(), names.end());
    return names;
}

struct Kind {
    const char* name;
    int format;
    int rate;
    int channels;
    const char* container;  // what info reports, in part
    bool lossy;
};

const Kind kKinds[] = {
    {"float.wav", SF_FORMAT_WAV | SF_FORMAT_FLOAT, 44100, 2, "WAV", false},
    {"pcm16.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 22050, 1, "WAV", false},
    {"pcm24.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_24, 48000, 2, "WAV", false},
    {"u8-8k.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_U8, 8000, 1, "WAV", false},
    {"pcm16-11k.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 11025, 2, "WAV", false},
    {"sound.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 44100, 2, "FLAC", false},
    {"sound.aiff", SF_FORMAT_AIFF | SF_FORMAT_PCM_16, 32000, 1, "AIFF", false},
    {"sound.ogg", SF_FORMAT_OGG | SF_FORMAT_VORBIS, 44100, 2, "OGG", true},
    {"sound.opus", SF_FORMAT_OGG | SF_FORMAT_OPUS, 48000, 1, "OGG", true},
    {"sound.mp3", SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III, 44100, 2, "MPEG", true},
};

// A quarter second of silence, then half a second of tone: silence stays exactly 127 up to
// where the filter reaches the tone, and the tone peaks at 127 + 64.
TEST(Convert, EveryKindOfFileBecomesTheDeviceFormat) {
    TempFolder folder;
    for (const Kind& kind : kKinds) {
        const int silent = kind.rate / 4;
        const int toned = kind.rate / 2;
        if (!WriteSound(folder / kind.name, kind.format, kind.rate, kind.channels,
                        SilenceThenTone(kind.rate, kind.channels, silent, toned))) {
            ADD_FAILURE() << kind.name << ": libsndfile cannot write it: " << sf_strerror(nullptr);
            continue;
        }
        const CliResult result = RunOrvane({"convert", kind.name, "out.wav"}, folder.path());
        ASSERT_EQ(result.status, 0) << kind.name << ": " << result.err;
        EXPECT_EQ(result.err, "") << kind.name;
        const std::vector<uint8_t> samples = ReadSamples(folder / "out.wav");
        const double seconds = 0.75;
        EXPECT_NEAR(static_cast<double>(samples.size()), seconds * kDeviceRate,
                    kind.lossy ? 0.05 * kDeviceRate : 1)
            << kind.name;
        ASSERT_GT(samples.size(), static_cast<size_t>(0.6 * kDeviceRate)) << kind.name;
        const size_t quiet = static_cast<size_t>(kDeviceRate / 4 - (kind.lossy ? 400 : 100));
        for (size_t n = 0; n < quiet; ++n) {
            ASSERT_EQ(samples[n], 127) << kind.name << " at " << n;
        }
        const auto [low, high] = std::minmax_element(samples.begin() + kDeviceRate / 3,
                                                     samples.begin() + kDeviceRate * 2 / 3);
        const int tolerance = kind.lossy ? 8 : 2;
        EXPECT_NEAR(*high, 127 + 64, tolerance) << kind.name;
        EXPECT_NEAR(*low, 127 - 64, tolerance) << kind.name;

        const CliResult info = RunOrvane({"info", kind.name}, folder.path());
        EXPECT_EQ(info.status, 0) << kind.name << ": " << info.err;
        for (const std::string& says : {"container: "s + kind.container, "plays: no"s,
                                        "fix: orvane convert '"s + kind.name}) {
            if (Contains(kind.name, ".wav") && says.starts_with("container")) {
                continue;  // a WAVE file shows its chunks; libsndfile's view comes after
            }
            EXPECT_TRUE(Contains(info.out, says)) << kind.name << ":\n" << info.out;
        }
        if (!kind.lossy) {
            EXPECT_TRUE(Contains(info.out, std::to_string(silent + toned) + " frames")) << info.out;
        }
    }
}

TEST(Convert, TheDeviceFormatCopiesAndOther8BitFilesAre128Centred) {
    TempFolder folder;
    std::vector<uint8_t> ramp;
    for (int round = 0; round < 3; ++round) {
        for (int b = 0; b < 256; ++b) {
            ramp.push_back(static_cast<uint8_t>(b));
        }
    }
    // Mono 11025 Hz is the device's own format; in stereo each frame is the pair (b, b).
    std::vector<uint8_t> pairs;
    for (uint8_t b : ramp) {
        pairs.insert(pairs.end(), {b, b});
    }
    WriteBytes(folder / "device.wav", kDeviceRate, 1, ramp);
    WriteBytes(folder / "stereo.wav", kDeviceRate, 2, pairs);
    const struct {
        const char* name;
        int (*expected)(int b);
    } cases[] = {
        {"device.wav", [](int b) { return b; }},
        {"stereo.wav", [](int b) { return std::max(b - 1, 0); }},
    };
    for (const auto& c : cases) {
        const CliResult result = RunOrvane({"convert", c.name, "out.wav"}, folder.path());
        ASSERT_EQ(result.status, 0) << c.name << ": " << result.err;
        const std::vector<uint8_t> samples = ReadSamples(folder / "out.wav");
        ASSERT_EQ(samples.size(), ramp.size()) << c.name;
        for (size_t i = 0; i < ramp.size(); ++i) {
            ASSERT_EQ(samples[i], c.expected(ramp[i])) << c.name << ": byte " << int{ramp[i]};
        }
    }
    // Converting the copy once more changes nothing either.
    ASSERT_EQ(RunOrvane({"convert", "device.wav", "once.wav"}, folder.path()).status, 0);
    ASSERT_EQ(RunOrvane({"convert", "once.wav", "twice.wav"}, folder.path()).status, 0);
    EXPECT_EQ(ReadBytes(folder / "once.wav"), ReadBytes(folder / "twice.wav"));
}

// Gain scales about the device's silence for device-format input, about zero otherwise.
TEST(Convert, GainScalesEverySample) {
    TempFolder folder;
    WriteBytes(folder / "device.wav", kDeviceRate, 1, {127, 191, 63, 101, 255, 1});
    ASSERT_TRUE(WriteSound(folder / "float.wav", SF_FORMAT_WAV | SF_FORMAT_FLOAT, kDeviceRate, 1,
                           {0.0f, 0.25f, -0.25f, 0.75f}));
    const double half = 20 * std::log10(0.5);
    // Samples the gain takes beyond the byte are clamped, counted and said at the end, as sox
    // warns; 255 itself (x = 1) is no clipping, but -1 is.
    const struct {
        const char* file;
        double db;
        std::vector<uint8_t> samples;
        std::string says;
    } cases[] = {
        {"device.wav", 0, {127, 191, 63, 101, 255, 1}, ""},
        {"device.wav", half, {127, 159, 95, 114, 191, 64}, ""},
        {"device.wav", -half, {127, 255, 0, 75, 255, 0}, "orvane: 3 samples clipped\n"},
        {"device.wav", -60, {127, 127, 127, 127, 127, 127}, ""},
        {"float.wav", 0, {127, 159, 95, 223}, ""},
        {"float.wav", -half, {127, 191, 63, 255}, "orvane: 1 sample clipped\n"},
    };
    for (const auto& c : cases) {
        const CliResult result = RunOrvane(
            {"convert", c.file, "out.wav", "--gain", std::to_string(c.db)}, folder.path());
        ASSERT_EQ(result.status, 0) << c.file << " " << c.db << ": " << result.err;
        EXPECT_EQ(ReadSamples(folder / "out.wav"), c.samples) << c.file << " " << c.db;
        EXPECT_EQ(result.err, c.says) << c.file << " " << c.db;
    }
}

TEST(Convert, UsageErrorsWriteNothing) {
    TempFolder folder;
    WriteBytes(folder / "in.wav", kDeviceRate, 1, {127, 128});
    const struct {
        std::vector<std::string> args;
        const char* says;
    } cases[] = {
        {{"convert", "in.wav", "out.flac"}, "does not end in .wav"},
        {{"convert", "in.wav", "out"}, "does not end in .wav"},
        {{"convert", "in.wav", "out.wave"}, "does not end in .wav"},
        {{"convert", "in.wav", "out.wav", "--gain", "nan"}, "-60 to 60"},
        {{"convert", "in.wav", "out.wav", "--gain", "inf"}, "-60 to 60"},
        {{"convert", "in.wav", "out.wav", "--gain", "60.5"}, "-60 to 60"},
        {{"convert", "in.wav", "out.wav", "--gain", "-61"}, "-60 to 60"},
        {{"convert", "in.wav", "out.wav", "--gain", "loud"}, "-60 to 60"},
    };
    for (const auto& c : cases) {
        const CliResult result = RunOrvane(c.args, folder.path());
        EXPECT_EQ(result.status, 2) << c.args[2] << " " << c.args.back();
        EXPECT_TRUE(Contains(result.err, c.says)) << result.err;
        EXPECT_EQ(FolderNames(folder.path()), std::vector<std::string>{"in.wav"});
    }
    // The extension's case does not matter.
    const CliResult upper = RunOrvane({"convert", "in.wav", "OUT.WAV"}, folder.path());
    EXPECT_EQ(upper.status, 0) << upper.err;
    EXPECT_EQ(ReadSamples(folder / "OUT.WAV"), (std::vector<uint8_t>{127, 128}));
}

// What convert cannot do is refused from the header, before a sample is read or a byte of
// output allocated.
TEST(Convert, RefusesRatesAndSizesBeforeReading) {
    TempFolder folder;
    WriteBytes(folder / "1hz.wav", 1, 1, std::vector<uint8_t>(1 << 20, 128));
    // 44 Hz is converted, but 17.3 M frames of it would be more than 4 GiB of samples.
    WriteBytes(folder / "huge.wav", 44, 1, std::vector<uint8_t>(17'300'000, 128));
    const struct {
        const char* name;
        const char* says;
    } cases[] = {
        {"1hz.wav", "1hz.wav: 1 Hz is below the lowest rate converted, 44 Hz"},
        {"huge.wav", "more than a WAVE file holds"},
    };
    for (const auto& c : cases) {
        const CliResult result = RunOrvane({"convert", c.name, "out.wav"}, folder.path());
        EXPECT_EQ(result.status, 1) << c.name;
        EXPECT_TRUE(Contains(result.err, c.says)) << result.err;
        EXPECT_EQ(Lines(result.err).size(), 1u) << result.err;
        EXPECT_FALSE(std::filesystem::exists(folder / "out.wav"));
        const CliResult info = RunOrvane({"info", c.name}, folder.path());
        EXPECT_TRUE(Contains(info.out, "fix: none, convert refuses it")) << info.out;
    }
}

// A FIFO would block and a device never end: only regular files are decoded.
TEST(Convert, RefusesWhatIsNotARegularFile) {
    TempFolder folder;
    ASSERT_EQ(mkfifo((folder / "fifo.wav").c_str(), 0600), 0);
    std::filesystem::create_directory(folder.path() / "folder.wav");
    const struct {
        std::string input;
        const char* says;
    } cases[] = {
        {"fifo.wav", "fifo.wav: not a regular file"},
        {"/dev/zero", "/dev/zero: not a regular file"},
        {"folder.wav", "folder.wav: is a folder"},
    };
    for (const auto& c : cases) {
        const CliResult result = RunOrvane({"convert", c.input, "out.wav"}, folder.path());
        EXPECT_EQ(result.status, 1) << c.input;
        EXPECT_EQ(result.err, "orvane: "s + c.says + "\n");
        EXPECT_FALSE(std::filesystem::exists(folder / "out.wav"));
    }
}

// An empty "data" chunk converts to an empty one, with a header that claims nothing more.
TEST(Convert, EmptyDataChunkGivesAnEmptySound) {
    TempFolder folder;
    WriteBytes(folder / "device.wav", kDeviceRate, 1, {});
    ASSERT_TRUE(WriteSound(folder / "cd.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100, 2, {}));
    for (const char* name : {"device.wav", "cd.wav"}) {
        const CliResult result = RunOrvane({"convert", name, "out.wav"}, folder.path());
        ASSERT_EQ(result.status, 0) << name << ": " << result.err;
        const std::vector<uint8_t> bytes = ReadBytes(folder / "out.wav");
        ASSERT_EQ(bytes.size(), 44u) << name;
        EXPECT_EQ(bytes[4], 36) << name;  // RIFF size: the header after its first 8 bytes
        EXPECT_EQ(bytes[40], 0) << name;  // data size
        EXPECT_TRUE(ReadSamples(folder / "out.wav").empty());
    }
}

// The output appears whole or not at all: a refusal leaves an existing file as it was and no
// temporary file behind, and the message names the output and the reason when it cannot be
// written.
TEST(Convert, OutputAppearsOnlyWhenComplete) {
    TempFolder folder;
    WriteText(folder / "notes.txt", "not a sound\n");
    WriteText(folder / "out.wav", "keep me");
    WriteBytes(folder / "in.wav", kDeviceRate, 1, {1, 2, 3});

    const CliResult refused = RunOrvane({"convert", "notes.txt", "out.wav"}, folder.path());
    EXPECT_EQ(refused.status, 1);
    EXPECT_EQ(Lines(refused.err).size(), 1u) << refused.err;
    EXPECT_TRUE(Contains(refused.err, "notes.txt: not a sound libsndfile reads")) << refused.err;
    EXPECT_EQ(ReadBytes(folder / "out.wav"),
              (std::vector<uint8_t>{'k', 'e', 'e', 'p', ' ', 'm', 'e'}));

    const CliResult nowhere = RunOrvane({"convert", "in.wav", "no/such/out.wav"}, folder.path());
    EXPECT_EQ(nowhere.status, 1);
    EXPECT_EQ(nowhere.err, "orvane: no/such/out.wav: No such file or directory\n");

    // A write that fails part way (the file-size limit standing in for a full disk) removes
    // what was written and names the output and the reason.
    WriteBytes(folder / "long.wav", kDeviceRate, 1, std::vector<uint8_t>(600'000, 127));
    const std::string limited =
        "trap '' XFSZ; ulimit -f 64; exec "s + ORVANE_PROGRAM + " convert long.wav out.wav";
    const CliResult full = RunProgram("/bin/sh", {"-c", limited}, folder.path());
    EXPECT_EQ(full.status, 1);
    EXPECT_EQ(full.err, "orvane: out.wav: File too large\n");
    EXPECT_EQ(ReadBytes(folder / "out.wav").size(), 7u);
    std::filesystem::remove(folder / "long.wav");

    const CliResult done = RunOrvane({"convert", "in.wav", "out.wav"}, folder.path());
    EXPECT_EQ(done.status, 0) << done.err;
    EXPECT_EQ(ReadSamples(folder / "out.wav"), (std::vector<uint8_t>{1, 2, 3}));
    EXPECT_EQ(FolderNames(folder.path()),
              (std::vector<std::string>{"in.wav", "notes.txt", "out.wav"}));
}

// Decoders print their own complaints (libmpg123 several lines of them); the user sees only
// the host's line. Each damaged file is a good one cut short or overwritten in the middle.
TEST(Convert, LibraryDiagnosticsDoNotReachTheUser) {
    TempFolder folder;
    const std::vector<float> tone = SilenceThenTone(44100, 2, 0, 44100);
    const struct {
        const char* name;
        int format;
    } kinds[] = {
        {"sound.mp3", SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III},
        {"sound.ogg", SF_FORMAT_OGG | SF_FORMAT_VORBIS},
        {"sound.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_16},
    };
    for (const auto& kind : kinds) {
        ASSERT_TRUE(WriteSound(folder / kind.name, kind.format, 44100, 2, tone)) << kind.name;
        const std::vector<uint8_t> whole = ReadBytes(folder / kind.name);
        for (const size_t cut : {size_t{200}, size_t{600}, whole.size() / 2}) {
            for (const bool scribble : {false, true}) {
                std::string damaged(whole.begin(), whole.begin() + static_cast<ptrdiff_t>(cut));
                if (scribble) {
                    for (size_t i = cut / 3; i < cut / 3 + 64 && i < damaged.size(); i += 3) {
                        damaged[i] = static_cast<char>(damaged[i] ^ 0x5a);
                    }
                }
                const std::string name =
                    "damaged-" + std::to_string(cut) + (scribble ? "-x-" : "-") + kind.name;
                WriteText(folder / name, damaged);
                const CliResult result = RunOrvane({"convert", name, "out.wav"}, folder.path());
                const std::vector<std::string> lines = Lines(result.err);
                if (result.status == 0) {
                    EXPECT_TRUE(lines.empty()) << name << ":\n" << result.err;
                } else {
                    EXPECT_EQ(result.status, 1) << name << ":\n" << result.err;
                    ASSERT_EQ(lines.size(), 1u) << name << ":\n" << result.err;
                    EXPECT_TRUE(lines[0].starts_with("orvane: " + name + ": ")) << lines[0];
                }
            }
        }
    }
}

// info reads each file in turn; one that cannot be read gets its line and exit status 1, and
// the others are still reported, in order. --json gives one object a line.
TEST(Info, ReportsEveryFileAndWhatLibsndfileReads) {
    TempFolder folder;
    WriteBytes(folder / "device.wav", kDeviceRate, 1, std::vector<uint8_t>(kDeviceRate, 127));
    ASSERT_TRUE(WriteSound(folder / "a.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 44100, 2,
                           SilenceThenTone(44100, 2, 0, 22050)));
    WriteText(folder / "notes.txt", "not a sound\n");
    const std::vector<std::string> files = {"device.wav", "missing.wav", "a.flac", "notes.txt"};

    std::vector<std::string> args = {"info"};
    args.insert(args.end(), files.begin(), files.end());
    const CliResult text = RunOrvane(args, folder.path());
    EXPECT_EQ(text.status, 1);
    EXPECT_EQ(Lines(text.err), (std::vector<std::string>{
                                   "orvane: missing.wav: No such file or directory",
                                   "orvane: notes.txt: not a RIFF file; not a sound libsndfile "
                                   "reads (format not recognised)"}));
    for (const char* says :
         {"device.wav: 11070 bytes", "plays: yes",
          "a.flac: ", "container: FLAC (Free Lossless Audio Codec)", "encoding: Signed 16 bit PCM",
          "format: 2 channels, 44100 Hz", "duration: 0.500 s (22050 frames)",
          "fix: orvane convert 'a.flac' 'a-11k.wav'"}) {
        EXPECT_TRUE(Contains(text.out, says)) << says << " in\n" << text.out;
    }
    EXPECT_LT(text.out.find("device.wav"), text.out.find("a.flac"));

    args.push_back("--json");
    const CliResult json = RunOrvane(args, folder.path());
    EXPECT_EQ(json.status, 1);
    EXPECT_EQ(json.err, text.err);
    const std::vector<std::string> objects = Lines(json.out);
    ASSERT_EQ(objects.size(), files.size()) << json.out;
    const std::vector<std::vector<std::string>> keys = {
        {R"j({"file":"device.wav","bytes":11070,"plays":true,"plays_from_memory":true,)j",
         R"j("problem":"","seconds":1,)j",
         R"j("wave":{"tag":1,"channels":1,"rate":11025,"bits":8,"fmt_size":16,)j",
         R"j("data_bytes":11025,"chunks":[{"id":"RIFF","form":"WAVE","offset":0,)j"},
        {R"j({"file":"missing.wav","error":"No such file or directory"})j"},
        {R"j({"file":"a.flac","bytes":)j", R"j("plays":false,"plays_from_memory":false,)j",
         R"j("seconds":0.5,"convert":"orvane convert 'a.flac' 'a-11k.wav'",)j",
         R"j("decoded":{"container":"FLAC (Free Lossless Audio Codec)",)j",
         R"j("encoding":"Signed 16 bit PCM","rate":44100,"channels":2,"frames":22050,)j",
         R"j("seconds":0.5}})j"},
        {R"j({"file":"notes.txt","error":"not a RIFF file; )j"},
    };
    for (size_t i = 0; i < files.size(); ++i) {
        for (const std::string& part : keys[i]) {
            EXPECT_TRUE(Contains(objects[i], part)) << part << " in\n" << objects[i];
        }
    }
}

// The libraries a run loads, as the dynamic loader reports them.
std::string LoadedLibraries(const std::vector<std::string>& args, const TempFolder& folder) {
    const CliResult result = RunOrvane(args, folder.path(), {"LD_DEBUG=libs"});
    std::string loaded;
    for (const std::string& line : Lines(result.err)) {
        if (Contains(line, "calling init: ")) {
            loaded += line.substr(line.find("calling init: ") + 14) + "\n";
        }
    }
    return loaded;
}

// libsndfile and libsoxr come with the codec module, which only decoding loads. (libsndfile
// may also come with SDL2, through PulseAudio, where the platform links SDL2.)
TEST(Codec, LoadedOnlyByTheCommandsThatDecode) {
    TempFolder folder;
    WriteBytes(folder / "device.wav", kDeviceRate, 1, {127, 128, 129});
    ASSERT_TRUE(WriteSound(folder / "a.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 44100, 1,
                           SilenceThenTone(44100, 1, 100, 100)));
    std::vector<std::vector<std::string>> without = {
        {"--help"}, {"tone", "t.wav"}, {"info", "device.wav"}, {"convert", "--help"}};
    without.push_back({"play", "device.wav", "--out", "render.wav"});
    without.push_back({"names"});
    for (const auto& args : without) {
        const std::string loaded = LoadedLibraries(args, folder);
        EXPECT_FALSE(Contains(loaded, "orvane-codec")) << args[0] << ":\n" << loaded;
        EXPECT_FALSE(Contains(loaded, "libsoxr")) << args[0] << ":\n" << loaded;
        if (!Contains(loaded, "libSDL2")) {
            EXPECT_FALSE(Contains(loaded, "libsndfile")) << args[0] << ":\n" << loaded;
        }
    }
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"convert", "a.flac", "out.wav"},
          std::vector<std::string>{"info", "a.flac"}}) {
        const std::string loaded = LoadedLibraries(args, folder);
        EXPECT_TRUE(Contains(loaded, "orvane-codec.so")) << args[0] << ":\n" << loaded;
        EXPECT_TRUE(Contains(loaded, "libsoxr")) << args[0] << ":\n" << loaded;
        EXPECT_TRUE(Contains(loaded, "libsndfile")) << args[0] << ":\n" << loaded;
    }
}

// The platform, the messenger and the sound library are loaded by the commands that call
// them: none for help, version and tone; the platform's reader for info and for convert of a
// file the service plays as it is; all three
// for play (its help lists the devices the platform has) and names.
TEST(Loading, TheLibrariesComeWithTheCommandsThatCallThem) {
    TempFolder folder;
    WriteBytes(folder / "device.wav", kDeviceRate, 1, {127, 128, 129});
    const struct {
        std::vector<std::string> args;
        bool platform, service;
    } cases[] = {
        {{"--help"}, false, false},
        {{"--version"}, false, false},
        {{"play", "--help"}, true, true},
        {{"tone", "t.wav"}, false, false},
        {{"convert", "device.wav", "copy.wav"}, true, false},  // copied as the reader reads it
        {{"info", "device.wav"}, true, false},
        {{"names"}, true, true},
        {{"play", "device.wav", "--out", "render.wav"}, true, true},
    };
    for (const auto& c : cases) {
        const std::string loaded = LoadedLibraries(c.args, folder);
        const std::string what = c.args[0] + " " + c.args.back() + ":\n" + loaded;
        EXPECT_EQ(Contains(loaded, "libovplatform.so.0"), c.platform) << what;
        EXPECT_EQ(Contains(loaded, "libzmpost.so.0"), c.service) << what;
        EXPECT_EQ(Contains(loaded, "libovaudio.so.0"), c.service) << what;
    }
}

// A program without its libraries still does what needs none of them, and says what is missing.
TEST(Loading, MissingLibrariesAreOneLineForTheCommandsThatNeedThem) {
    TempFolder folder;
    std::filesystem::create_directory(folder.path() / "bin");
    const std::string program = folder / "bin/orvane";
    std::filesystem::copy_file(ORVANE_PROGRAM, program);
    WriteBytes(folder / "device.wav", kDeviceRate, 1, {127, 128, 129});

    EXPECT_EQ(RunProgram(program, {"--help"}, folder.path()).status, 0);
    // play's help and its usage errors need no library.
    const CliResult help = RunProgram(program, {"play", "--help"}, folder.path());
    EXPECT_EQ(help.status, 0) << help.err;
    EXPECT_NE(help.out.find("--device"), std::string::npos);
    EXPECT_EQ(RunProgram(program, {"play", "--bogus"}, folder.path()).status, 2);
    EXPECT_EQ(RunProgram(program, {"tone", "t.wav"}, folder.path()).status, 0);
    const CliResult info = RunProgram(program, {"info", "device.wav"}, folder.path());
    EXPECT_EQ(info.status, 1);
    EXPECT_TRUE(info.err.starts_with("orvane: libovplatform.so.0: cannot open shared object"))
        << info.err;
    EXPECT_EQ(std::count(info.err.begin(), info.err.end(), '\n'), 1) << info.err;
    const CliResult play =
        RunProgram(program, {"play", "device.wav", "--out", "r.wav"}, folder.path());
    EXPECT_EQ(play.status, 1);
    EXPECT_TRUE(play.err.starts_with("orvane: libovplatform.so.0: cannot open shared object"))
        << play.err;
    EXPECT_EQ(std::count(play.err.begin(), play.err.end(), '\n'), 1) << play.err;
    EXPECT_FALSE(std::filesystem::exists(folder / "r.wav"));
}

// A program without its module still does everything but decoding, and says what is missing.
TEST(Codec, AMissingModuleIsOneLineAndOnlyDecodingNeedsIt) {
    TempFolder folder;
    std::filesystem::create_directory(folder.path() / "bin");
    const std::string program = folder / "bin/orvane";
    std::filesystem::copy_file(ORVANE_PROGRAM, program);
    // The program finds its libraries in ../lib, as in the build tree; the module is not there.
    const std::filesystem::path built =
        std::filesystem::path(ORVANE_PROGRAM).parent_path() / "../lib";
    std::filesystem::create_directory(folder.path() / "lib");
    for (const char* library : {"libovplatform.so.0", "libzmpost.so.0", "libovaudio.so.0"}) {
        std::filesystem::create_symlink(std::filesystem::canonical(built / library),
                                        folder.path() / "lib" / library);
    }
    WriteBytes(folder / "device.wav", kDeviceRate, 1, {127, 128, 129});
    ASSERT_TRUE(WriteSound(folder / "a.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 44100, 1,
                           SilenceThenTone(44100, 1, 100, 100)));

    const CliResult convert = RunProgram(program, {"convert", "a.flac", "out.wav"}, folder.path());
    EXPECT_EQ(convert.status, 1);
    EXPECT_EQ(convert.err, "orvane: a.flac: the codec module orvane-codec.so is not installed\n");
    EXPECT_FALSE(std::filesystem::exists(folder / "out.wav"));

    const CliResult info = RunProgram(program, {"info", "device.wav"}, folder.path());
    EXPECT_EQ(info.status, 0) << info.err;
    EXPECT_TRUE(Contains(info.out, "plays: yes"));
}

}  // namespace
}  // namespace orvane::test
