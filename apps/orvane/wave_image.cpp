// RIFF WAVE images: the chunk walk with its pad bytes, the service's format rules, and the
// one writer of device-format files.
#include "wave_image.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "orvane/sound.h"

namespace orvane {
namespace {

// Turns an untrimmed byte image into a WaveReport and, separately, writes samples back out with a
// fresh 44-byte header. InspectWave records the RIFF chunk, has ChunkWalk append the chunks inside
// it, then hands the filled report to FormatProblem, which looks up "fmt " and "data" in it. The
// walk must finish first, because that lookup keeps pointers into the chunk vector and relies on
// its file order. Parsing reports trouble as text in problem, while the file functions return a
// failure value and set error.
constexpr size_t kChunkHeaderSize = 8;
constexpr size_t kFormTypeSize = 4;
constexpr uint32_t kPcmFormatSize = 16;
constexpr uint16_t kPcmTag = 1;
constexpr uint16_t kDeviceChannels = 1;
constexpr uint16_t kDeviceBits = 8;
constexpr uint32_t kBitsPerByte = 8;

// Each byte is widened before its shift, since a promoted int shifted by 24 could run into the
// sign bit. The caller guarantees four readable bytes.
uint32_t ReadLe32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
           static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}

uint16_t ReadLe16(const uint8_t* p) {
    return static_cast<uint16_t>(p[0] | p[1] << 8);
}

std::string FourCc(const uint8_t* p) {
    return std::string(reinterpret_cast<const char*>(p), 4);
}

// Appends to the caller's report in file order, a LIST before its children. It holds only a view
// and a reference, so image and report must outlive it.
class ChunkWalk {
  public:
    ChunkWalk(std::span<const uint8_t> image, WaveReport& report)
        : image_(image), report_(report) {}

    // The chunks from begin to end at depth; LIST chunks are walked one level down.
    void Walk(uint64_t begin, uint64_t end, int depth) {
        uint64_t at = begin;
        // A tail shorter than a chunk header ends the walk. The condition also keeps end - body
        // below from wrapping around.
        while (at + kChunkHeaderSize <= end) {
            RiffChunk chunk;
            chunk.id = FourCc(&image_[at]);
            chunk.size = ReadLe32(&image_[at + 4]);
            chunk.offset = at;
            chunk.depth = depth;
            const uint64_t body = at + kChunkHeaderSize;
            // Clips a chunk that claims more than its parent holds: size 1000 with 100 bytes left
            // gives present 100. Readers of the body must go by present, not size.
            chunk.present = std::min<uint64_t>(chunk.size, end - body);
            const bool list = chunk.id == "LIST" && chunk.present >= kFormTypeSize;
            if (list) {
                chunk.form = FourCc(&image_[body]);
            }
            report_.chunks.push_back(chunk);
            // The depth limit bounds the recursion: a LIST at depth 2 is recorded but not entered.
            if (list && depth < 2) {
                Walk(body + kFormTypeSize, body + chunk.present, depth + 1);
            }
            // Steps by the declared size, so a clipped chunk puts at at or past end and stops the
            // loop. A body of 5 bytes advances 8 + 5 + 1 = 14. The 64-bit sum cannot wrap for a
            // 32-bit size.
            at = body + chunk.size + (chunk.size & 1u);  // chunks start on even offsets
        }
    }

  private:
    std::span<const uint8_t> image_;
    WaveReport& report_;
};

// Matches depth 1 only, so a "data" chunk nested in a LIST is not taken for the sound. The pointer
// is valid until report.chunks next grows.
const RiffChunk* FindChunk(const WaveReport& report, const char* id, size_t from = 0) {
    for (size_t i = from; i < report.chunks.size(); ++i) {
        if (report.chunks[i].depth == 1 && report.chunks[i].id == id) {
            return &report.chunks[i];
        }
    }
    return nullptr;
}

// What the service needs of the "fmt " chunk and the "data" chunk after it.
std::string FormatProblem(WaveReport& report, std::span<const uint8_t> image, WaveAccess access) {
    const RiffChunk* fmt = FindChunk(report, "fmt ");
    if (fmt == nullptr) {
        return "no \"fmt \" chunk";
    }
    // Sixteen present bytes make the field reads below safe, the last of which takes bytes 14 and
    // 15.
    if (fmt->present < kPcmFormatSize) {
        return "the \"fmt \" chunk holds " + std::to_string(fmt->present) +
               " bytes, less than a PCM format's 16";
    }
    const uint8_t* p = &image[fmt->offset + kChunkHeaderSize];
    WaveFormat format{ReadLe16(p), ReadLe16(p + 2), ReadLe32(p + 4), ReadLe16(p + 14), fmt->size};
    // Format and data size are stored before the checks that follow, so a caller can still
    // describe a sound that is refused.
    report.format = format;
    const size_t fmtIndex = static_cast<size_t>(fmt - report.chunks.data());
    if (const RiffChunk* data = FindChunk(report, "data", fmtIndex + 1)) {
        report.dataBytes = data->present;
    }
    if (format.tag != kPcmTag) {
        return "format tag " + std::to_string(format.tag) + " is not PCM";
    }
    if (format.channels != kDeviceChannels || format.rate != SOUND_SAMPLES_PER_SECOND ||
        format.bits != kDeviceBits) {
        return DescribeFormat(format) + "; the service plays only PCM, 1 channel, 11025 Hz, 8 bits";
    }
    if (access == WaveAccess::kBlock && fmt->size != kPcmFormatSize) {
        return "the \"fmt \" chunk is " + std::to_string(fmt->size) +
               " bytes; from memory or a handle the service reads only 16-byte ones (use " +
               "from=file, or convert it)";
    }
    // The search above began after "fmt ", so a "data" chunk found now from index 0 must lie
    // before it.
    if (!report.dataBytes) {
        return FindChunk(report, "data") != nullptr
                   ? "the \"data\" chunk comes before \"fmt \", where the service does not look"
                   : "no \"data\" chunk";
    }
    return {};
}

}  // namespace

WaveReport InspectWave(std::span<const uint8_t> image, WaveAccess access) {
    WaveReport report;
    // The size test comes first so that the reads of the 12 opening bytes stay inside the image.
    if (image.size() < kChunkHeaderSize + kFormTypeSize || FourCc(image.data()) != "RIFF") {
        report.problem = "not a RIFF file";
        return report;
    }
    RiffChunk riff;
    riff.id = "RIFF";
    riff.size = ReadLe32(&image[4]);
    riff.form = FourCc(&image[kChunkHeaderSize]);
    riff.present = std::min<uint64_t>(riff.size, image.size() - kChunkHeaderSize);
    report.chunks.push_back(riff);
    if (riff.form != "WAVE") {
        report.problem = "a RIFF file of form '" + riff.form + "', not WAVE";
        return report;
    }
    report.riffWave = true;
    // A RIFF size below 4 would end before the form type; the floor of 4 makes end 12, so the walk
    // simply finds nothing.
    const uint64_t end = kChunkHeaderSize + std::max<uint64_t>(riff.present, kFormTypeSize);
    ChunkWalk(image, report).Walk(kChunkHeaderSize + kFormTypeSize, end, 1);
    report.problem = FormatProblem(report, image, access);
    return report;
}

std::string DescribeFormat(const WaveFormat& format) {
    std::string text = format.tag == kPcmTag ? "PCM" : "format tag " + std::to_string(format.tag);
    text += ", " + std::to_string(format.channels) +
            (format.channels == 1 ? " channel, " : " channels, ");
    text += std::to_string(format.rate) + " Hz, " + std::to_string(format.bits) + " bits";
    return text;
}

// Device format gives 11025 * 1 * 8 / 8 = 11025 bytes a second, so 22050 bytes last 2 seconds.
// Widening rate first keeps the product from overflowing 32 bits.
double WaveSeconds(const WaveFormat& format, uint64_t dataBytes) {
    const uint64_t bytesPerSecond =
        static_cast<uint64_t>(format.rate) * format.channels * format.bits / kBitsPerByte;
    return bytesPerSecond == 0
               ? 0.0
               : static_cast<double>(dataBytes) / static_cast<double>(bytesPerSecond);
}

std::optional<std::vector<uint8_t>> ReadWholeFile(const std::string& path, std::string& error) {
    std::error_code code;
    // Opening a folder for reading can succeed on Linux, so it is ruled out beforehand. The
    // error_code overload does not throw; a missing path yields false and gets its reason from the
    // failed open.
    if (std::filesystem::is_directory(path, code)) {
        error = "is a folder";
        return std::nullopt;
    }
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error = std::strerror(errno);
        return std::nullopt;
    }
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                               std::istreambuf_iterator<char>());
    if (in.bad()) {
        error = "read error";
        return std::nullopt;
    }
    return bytes;
}

bool WriteDeviceWave(const std::string& path, std::span<const uint8_t> samples,
                     std::string& error) {
    const uint32_t dataSize = static_cast<uint32_t>(samples.size());
    // An odd sample count needs one byte after the data to keep the chunk length even.
    const uint32_t pad = dataSize & 1u;
    std::vector<uint8_t> header;
    const auto put32 = [&header](uint32_t v) {
        for (int i = 0; i < 4; ++i) {
            header.push_back(static_cast<uint8_t>(v >> (8 * i)));
        }
    };
    const auto put16 = [&header](uint16_t v) {
        header.push_back(static_cast<uint8_t>(v));
        header.push_back(static_cast<uint8_t>(v >> 8));
    };
    const auto putId = [&header](const char* id) { header.insert(header.end(), id, id + 4); };
    putId("RIFF");
    // Counts everything after the RIFF header, pad included, whereas the "data" size leaves the
    // pad out. Three samples give 4 + 8 + 16 + 8 + 3 + 1 = 40 here and 3 there, in a file of 48
    // bytes.
    put32(4 + kChunkHeaderSize + kPcmFormatSize + kChunkHeaderSize + dataSize + pad);
    putId("WAVE");
    putId("fmt ");
    put32(kPcmFormatSize);
    put16(kPcmTag);
    put16(kDeviceChannels);
    put32(SOUND_SAMPLES_PER_SECOND);
    put32(SOUND_SAMPLES_PER_SECOND);  // bytes per second: one byte a sample
    put16(1);                         // block alignment
    put16(kDeviceBits);
    putId("data");
    put32(dataSize);
    std::FILE* out = std::fopen(path.c_str(), "wb");
    if (out == nullptr) {
        error = std::strerror(errno);
        return false;
    }
    const uint8_t padByte = 0;
    // The chain stops at the first short write, so errno is read before another write can change
    // it.
    bool ok = std::fwrite(header.data(), 1, header.size(), out) == header.size() &&
              (samples.empty() ||  // an empty span's data() may be null, which fwrite forbids
               std::fwrite(samples.data(), 1, samples.size(), out) == samples.size()) &&
              (pad == 0 || std::fwrite(&padByte, 1, 1, out) == 1);
    if (!ok) {
        error = std::strerror(errno);
    }
    // Buffered bytes may reach the disk only on closing, so a failure here counts too. The close
    // runs even after a failed write, but then the earlier error is kept.
    if (std::fclose(out) != 0 && ok) {
        error = std::strerror(errno);
        ok = false;
    }
    return ok;
}

// Only builds the text. The new name stays in the same folder and replaces the extension:
// sounds/bell.wav becomes sounds/bell-11k.wav.
std::string ConvertHint(const std::string& path) {
    std::filesystem::path out(path);
    out.replace_filename(out.stem().string() + "-11k.wav");
    return "orvane convert '" + path + "' '" + out.string() + "'";
}

}  // namespace orvane
