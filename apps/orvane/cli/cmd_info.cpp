// orvane info FILE...: for a WAVE file the RIFF chunk tree, the format, the duration, and
// whether the service plays the sound (if not: why, and the convert command that fixes it); for
// any other sound what libsndfile reports of it. --json gives one object a file, a line each.
// libsndfile is asked only about files that are not already in the device format.
#include <charconv>
#include <cstdio>
#include <memory>
#include <optional>
#include <vector>

#include "cli/commands.h"
#include "codec/codec.h"
#include "files/device_wave_writer.h"
#include "files/wave_image.h"
#include "text/printable_text.h"

namespace orvane {
namespace {

struct InfoOptions {
    std::vector<std::string> files;
    bool json = false;
};

// What info found of one file.
struct FileReport {
    std::string path;
    std::string error;  // set when the file cannot be read: nothing else is
    uint64_t bytes = 0;
    std::optional<WaveReport> wave;           // the chunk walk of a RIFF WAVE file
    std::string blockProblem;                 // why from=memory or from=handle would not play it
    std::optional<codec::AudioInfo> decoded;  // what libsndfile reports
    std::string decodeError;                  // why libsndfile could not read a WAVE file
    bool plays = false;                       // the service plays it as it is
    std::string problem;                      // why it does not
    std::string convertRefused;               // why convert would refuse it
};

// Why convert would refuse a sound libsndfile reads; empty when it converts.
std::string ConvertRefusal(const codec::AudioInfo& info) {
    std::string reason;
    if (!codec::RateSupported(info.rate, reason)) {
        return reason;
    }
    if (codec::DeviceSamples(info) > kMaxDeviceWaveSamples) {
        return "it converts to more samples than a WAVE file holds";
    }
    return {};
}

FileReport Examine(const std::string& path) {
    FileReport report;
    report.path = path;
    std::string error;
    const auto file = InputFile::Open(path, error);
    if (!file) {
        report.error = error;
        return report;
    }
    report.bytes = file->Size();
    WaveReport wave = InspectWaveFile(*file, 0, file->Size(), WaveAccess::kNamedFile);
    if (!wave.readError.empty()) {
        report.error = wave.readError;
        return report;
    }
    if (wave.riffWave && wave.problem.empty()) {
        report.plays = true;
        report.blockProblem = InspectWaveFile(*file, 0, file->Size(), WaveAccess::kBlock).problem;
        report.wave = std::move(wave);
        return report;
    }
    codec::AudioInfo decoded;
    const bool readable = codec::Probe(path, decoded, error);
    if (!wave.riffWave && !readable) {
        report.error = wave.problem + "; " + error;
        return report;
    }
    if (readable) {
        report.decoded = decoded;
        report.convertRefused = ConvertRefusal(decoded);
    } else {
        report.decodeError = error;
        report.convertRefused = error;  // convert reads it with libsndfile too
    }
    report.problem = wave.riffWave ? wave.problem
                                   : "not a WAVE file; the service plays only PCM, 1 channel, "
                                     "11025 Hz, 8 bits WAVE";
    if (wave.riffWave) {
        report.wave = std::move(wave);
    }
    return report;
}

// [Text]: what comes from the file, its name included, escaped for the terminal; the fix line
// is quoted for the shell, which leaves nothing to escape.

void PrintChunks(const WaveReport& report) {
    for (const RiffChunk& chunk : report.chunks) {
        std::printf("  %*s'%s' %u bytes", 2 * chunk.depth, "", Printable(chunk.id).c_str(),
                    chunk.size);
        if (!chunk.form.empty()) {
            std::printf(", form '%s'", Printable(chunk.form).c_str());
        }
        std::printf(" at %llu", static_cast<unsigned long long>(chunk.offset));
        if (chunk.present < chunk.size) {
            std::printf(" (the file ends after %llu)",
                        static_cast<unsigned long long>(chunk.present));
        }
        std::printf("\n");
    }
    if (report.chunksCut) {
        std::printf("  (more chunks follow; the walk stops after %zu)\n", kMaxListedChunks);
    }
}

void PrintFix(const FileReport& report) {
    if (report.convertRefused.empty()) {
        std::printf("fix: %s\n", ConvertHint(report.path).c_str());
    } else {
        std::printf("fix: none, convert refuses it: %s\n",
                    Printable(report.convertRefused).c_str());
    }
}

void PrintWave(const FileReport& report) {
    const WaveReport& wave = *report.wave;
    std::printf("chunks:\n");
    PrintChunks(wave);
    if (wave.format) {
        std::printf("format: %s\n", DescribeFormat(*wave.format).c_str());
    }
    // A sound the service does not play as it is plays as libsndfile reads it, converted;
    // where the two readings differ, the duration is that of the one that plays.
    if (!report.plays && report.decoded) {
        std::printf("duration: %.3f s (%lld frames, as libsndfile reads it)\n",
                    report.decoded->seconds, static_cast<long long>(report.decoded->frames));
    } else if (wave.format && wave.dataBytes) {
        std::printf("duration: %.3f s (%llu bytes of samples)\n",
                    WaveSeconds(*wave.format, *wave.dataBytes),
                    static_cast<unsigned long long>(*wave.dataBytes));
    }
    if (report.plays) {
        std::printf("plays: yes\n");
        if (!report.blockProblem.empty()) {
            std::printf("from=memory or from=handle: no: %s\n",
                        Printable(report.blockProblem).c_str());
        }
        return;
    }
    std::printf("plays: no: %s\n", Printable(report.problem).c_str());
    PrintFix(report);
    if (report.decoded) {
        const codec::AudioInfo& d = *report.decoded;
        std::printf("decoded: %s, %s, %d channel%s, %d Hz, %lld frames, %.3f s\n",
                    d.container.c_str(), d.encoding.c_str(), d.channels, d.channels == 1 ? "" : "s",
                    d.rate, static_cast<long long>(d.frames), d.seconds);
    } else {
        std::printf("decoded: no: %s\n", Printable(report.decodeError).c_str());
    }
}

void PrintDecoded(const FileReport& report) {
    const codec::AudioInfo& d = *report.decoded;
    std::printf("container: %s\n", d.container.c_str());
    std::printf("encoding: %s\n", d.encoding.c_str());
    std::printf("format: %d channel%s, %d Hz\n", d.channels, d.channels == 1 ? "" : "s", d.rate);
    std::printf("duration: %.3f s (%lld frames)\n", d.seconds, static_cast<long long>(d.frames));
    std::printf("plays: no: %s\n", Printable(report.problem).c_str());
    PrintFix(report);
}

void PrintText(const FileReport& report) {
    std::printf("%s: %llu bytes\n", Printable(report.path).c_str(),
                static_cast<unsigned long long>(report.bytes));
    if (report.wave) {
        PrintWave(report);
    } else {
        PrintDecoded(report);
    }
}

// [JSON]

// One JSON object, its members written in the order they are added. Strings are valid UTF-8
// whatever they are given: a byte that is not UTF-8 becomes U+FFFD.
class JsonObject {
  public:
    JsonObject& Add(const char* key, const std::string& value) {
        Key(key);
        Quote(value);
        return *this;
    }
    // A name read from outside (a path, a chunk id): as Add, and when it is not UTF-8 also its
    // exact bytes in hex under KEY_hex, so that nothing of it is lost.
    JsonObject& AddName(const char* key, const std::string& value) {
        Add(key, value);
        if (!IsUtf8(value)) {
            std::string hex;
            for (const char c : value) {
                char digits[3];
                std::snprintf(digits, sizeof digits, "%02x", static_cast<unsigned char>(c));
                hex += digits;
            }
            Add((std::string(key) + "_hex").c_str(), hex);
        }
        return *this;
    }
    // A message that may quote names from outside: as the terminal line shows it.
    JsonObject& AddMessage(const char* key, const std::string& value) {
        return Add(key, Printable(value));
    }
    JsonObject& Add(const char* key, const char* value) { return Add(key, std::string(value)); }
    JsonObject& Add(const char* key, bool value) {
        Key(key);
        text_ += value ? "true" : "false";
        return *this;
    }
    JsonObject& Add(const char* key, uint64_t value) {
        Key(key);
        text_ += std::to_string(value);
        return *this;
    }
    JsonObject& Add(const char* key, int64_t value) {
        Key(key);
        text_ += std::to_string(value);
        return *this;
    }
    JsonObject& Add(const char* key, int value) { return Add(key, static_cast<int64_t>(value)); }
    JsonObject& Add(const char* key, double value) {
        Key(key);
        char number[32];
        const auto end = std::to_chars(number, number + sizeof number, value).ptr;
        text_.append(number, end);
        return *this;
    }
    JsonObject& AddRaw(const char* key, const std::string& json) {
        Key(key);
        text_ += json;
        return *this;
    }
    std::string Text() const { return text_ + "}"; }

  private:
    void Key(const char* key) {
        text_ += text_.size() > 1 ? "," : "";
        Quote(key);
        text_ += ":";
    }
    void Quote(const std::string& value) {
        text_ += '"';
        for (const char c : ValidUtf8(value)) {
            const auto byte = static_cast<unsigned char>(c);
            if (c == '"' || c == '\\') {
                text_ += '\\';
                text_ += c;
            } else if (byte < 0x20) {
                char escape[8];
                std::snprintf(escape, sizeof escape, "\\u%04x", byte);
                text_ += escape;
            } else {
                text_ += c;
            }
        }
        text_ += '"';
    }
    std::string text_ = "{";
};

std::string WaveJson(const WaveReport& wave) {
    JsonObject object;
    if (wave.format) {
        object.Add("tag", static_cast<int>(wave.format->tag))
            .Add("channels", static_cast<int>(wave.format->channels))
            .Add("rate", static_cast<int64_t>(wave.format->rate))
            .Add("bits", static_cast<int>(wave.format->bits))
            .Add("fmt_size", static_cast<int64_t>(wave.format->chunkSize));
    }
    if (wave.dataBytes) {
        object.Add("data_bytes", *wave.dataBytes);
    }
    std::string chunks = "[";
    for (const RiffChunk& chunk : wave.chunks) {
        JsonObject entry;
        entry.AddName("id", chunk.id);
        if (!chunk.form.empty()) {
            entry.AddName("form", chunk.form);
        }
        entry.Add("offset", chunk.offset)
            .Add("size", static_cast<int64_t>(chunk.size))
            .Add("present", chunk.present)
            .Add("depth", chunk.depth);
        chunks += (chunks.size() > 1 ? "," : "") + entry.Text();
    }
    object.AddRaw("chunks", chunks + "]");
    return object.Text();
}

std::string DecodedJson(const codec::AudioInfo& d) {
    JsonObject object;
    object.Add("container", d.container)
        .Add("encoding", d.encoding)
        .Add("rate", d.rate)
        .Add("channels", d.channels)
        .Add("frames", d.frames)
        .Add("seconds", d.seconds);
    return object.Text();
}

void PrintJson(const FileReport& report) {
    JsonObject object;
    object.AddName("file", report.path);
    if (!report.error.empty()) {
        object.AddMessage("error", report.error);
        std::printf("%s\n", object.Text().c_str());
        return;
    }
    object.Add("bytes", report.bytes)
        .Add("plays", report.plays)
        .Add("plays_from_memory", report.plays && report.blockProblem.empty())
        .AddMessage("problem", report.problem);
    if (report.plays && !report.blockProblem.empty()) {
        object.AddMessage("memory_problem", report.blockProblem);
    }
    const WaveReport* wave = report.wave ? &*report.wave : nullptr;
    if (!report.plays && report.decoded) {  // what plays, as the text says
        object.Add("seconds", report.decoded->seconds);
    } else if (wave != nullptr && wave->format && wave->dataBytes) {
        object.Add("seconds", WaveSeconds(*wave->format, *wave->dataBytes));
    }
    if (!report.plays) {
        if (report.convertRefused.empty()) {
            object.Add("convert", ConvertHint(report.path));
        } else {
            object.AddMessage("convert_refused", report.convertRefused);
        }
    }
    if (wave != nullptr) {
        object.AddRaw("wave", WaveJson(*wave));
    }
    if (report.decoded) {
        object.AddRaw("decoded", DecodedJson(*report.decoded));
    } else if (!report.decodeError.empty()) {
        object.AddMessage("decode_error", report.decodeError);
    }
    std::printf("%s\n", object.Text().c_str());
}

int RunInfo(const InfoOptions& options) {
    int status = kExitDone;
    bool first = true;
    for (const std::string& path : options.files) {
        const FileReport report = Examine(path);
        if (!report.error.empty()) {
            std::fflush(stdout);  // keeps the lines in the files' order on a terminal
            status = Refuse(path + ": " + report.error);
        }
        if (options.json) {
            PrintJson(report);
        } else if (report.error.empty()) {
            std::printf(first ? "" : "\n");
            PrintText(report);
            first = false;
        }
    }
    return status;
}

}  // namespace

void AddInfoOptions(CLI::App& command, Runner& run) {
    auto options = std::make_shared<InfoOptions>();
    command.add_option("FILE", options->files, "the sound files")->required();
    command.add_flag("--json", options->json,
                     "one JSON object a file, one a line (keys in the README)");
    command.callback([options, &run] { run = [options] { return RunInfo(*options); }; });
}

}  // namespace orvane
