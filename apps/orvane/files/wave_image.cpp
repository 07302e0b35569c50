// RIFF WAVE images: the chunk walk over headers read where they lie, with its pad bytes, and the
// service's format rules.
#include "files/wave_image.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "text/shell_word.h"

namespace orvane {
namespace {

// Judges whether the sound service would play a RIFF WAVE image, and words the reason when it
// would not. InspectWave checks the 12-byte opening, lets ChunkWalk list the chunk headers in a
// WaveReport, then has FormatProblem pick the format and samples out of that list and SizeProblem
// weigh the whole image. Bytes come through ImageBytes, so memory and files share one walk. The
// first failed read stays in readError and blocks later reads through the walk, so an empty
// problem means a playable sound only when readError is empty too.
constexpr size_t kChunkHeaderSize = 8;
constexpr size_t kFormTypeSize = 4;
constexpr uint32_t kPcmFormatSize = ovaudio::kPcmRecordSize;
using ovaudio::kPcmTag;
constexpr uint32_t kBitsPerByte = 8;

// Built byte by byte, so neither the host's byte order nor p's alignment matters. Each byte is
// widened to unsigned before its shift, which keeps p[3] << 24 out of a signed int's sign bit. The
// bytes 11 2B 00 00 in hex give 0x2B11, which is 11025.
uint32_t ReadLe32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
           static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}

uint16_t ReadLe16(const uint8_t* p) {
    return static_cast<uint16_t>(p[0] | p[1] << 8);
}

// Keeps all four bytes, a trailing space included, so ids must be compared with their padding, as
// in "fmt ".
std::string FourCc(const uint8_t* p) {
    return std::string(reinterpret_cast<const char*>(p), 4);
}

// Reads the headers of an image's chunks, one at a time, and what the service needs of them.
class ChunkWalk {
  public:
    // Holds references only: the image and the report must outlive the walk.
    ChunkWalk(ImageBytes& image, WaveReport& report) : image_(image), report_(report) {}

    // Fills out from offset; false (readError set) when the read fails.
    bool Read(uint64_t offset, std::span<uint8_t> out) {
        return report_.readError.empty() && image_.Read(offset, out, report_.readError);
    }

    // The chunks from begin to end at depth; LIST chunks are walked one level down. Stops at a
    // failed read or after kMaxListedChunks.
    bool Walk(uint64_t begin, uint64_t end, int depth) {
        uint64_t at = begin;
        // Fewer than eight bytes left cannot hold a header, so the walk ends there as a success.
        // The same test ends it when an oversized chunk has carried at past end.
        while (at + kChunkHeaderSize <= end) {
            // The count includes the RIFF chunk and nested chunks. The false return passes up
            // through the recursion, so the cap ends the whole walk and not just one LIST.
            if (report_.chunks.size() == kMaxListedChunks) {
                report_.chunksCut = true;
                return false;
            }
            uint8_t header[kChunkHeaderSize];
            if (!Read(at, header)) {
                return false;
            }
            RiffChunk chunk;
            chunk.id = FourCc(header);
            chunk.size = ReadLe32(header + 4);
            chunk.offset = at;
            chunk.depth = depth;
            const uint64_t body = at + kChunkHeaderSize;
            // A header may claim more than its parent holds: size 1000 with 600 bytes left gives
            // present 600. The subtraction cannot wrap, since the loop condition puts body at or
            // before end.
            chunk.present = std::min<uint64_t>(chunk.size, end - body);
            const bool list = chunk.id == "LIST" && chunk.present >= kFormTypeSize;
            if (list) {
                uint8_t form[kFormTypeSize];
                if (!Read(body, form)) {
                    return false;
                }
                chunk.form = FourCc(form);
            }
            // Listed before its children, so the list stays in image order, which the search for
            // "data" after "fmt " relies on.
            report_.chunks.push_back(chunk);
            // Children begin after the form type and end at what is present, so a nested walk
            // stays inside its parent. A LIST at depth 2 is listed but not entered, which bounds
            // the recursion.
            if (list && depth < 2 && !Walk(body + kFormTypeSize, body + chunk.present, depth + 1)) {
                return false;
            }
            // Steps by the claimed size in 64 bits, so even 0xFFFFFFFF does not wrap. A chunk at
            // 100 with size 5 has its body at 108 and the next header at 114.
            at = body + chunk.size + (chunk.size & 1u);  // chunks start on even offsets
        }
        return true;
    }

  private:
    ImageBytes& image_;
    WaveReport& report_;
};

// Sees only the RIFF chunk's direct children, so a "data" inside a LIST does not count. The
// pointer is good until report.chunks grows.
const RiffChunk* FindChunk(const WaveReport& report, const char* id, size_t from = 0) {
    for (size_t i = from; i < report.chunks.size(); ++i) {
        if (report.chunks[i].depth == 1 && report.chunks[i].id == id) {
            return &report.chunks[i];
        }
    }
    return nullptr;
}

// "no "data" chunk", said of a walk that stopped early as well.
std::string Missing(const WaveReport& report, const char* what) {
    std::string text = std::string("no \"") + what + "\" chunk";
    if (report.chunksCut) {
        text += " among the first " + std::to_string(kMaxListedChunks) + " chunks";
    }
    return text;
}

// What the service needs of the "fmt " chunk and the "data" chunk after it.
std::string FormatProblem(WaveReport& report, ChunkWalk& walk, WaveAccess access) {
    const RiffChunk* fmt = FindChunk(report, "fmt ");
    if (fmt == nullptr) {
        return Missing(report, "fmt ");
    }
    // Tests present, not size, so a chunk cut off by the image's end is refused before the record
    // is read.
    if (fmt->present < kPcmFormatSize) {
        return "the \"fmt \" chunk holds " + std::to_string(fmt->present) +
               " bytes, less than a PCM format's 16";
    }
    uint8_t p[kPcmFormatSize];
    if (!walk.Read(fmt->offset + kChunkHeaderSize, p)) {
        return {};
    }
    // The byte rate and block alignment at offsets 8 to 13 are not read. The chunk's claimed size
    // is kept with the format.
    WaveFormat format{ReadLe16(p), ReadLe16(p + 2), ReadLe32(p + 4), ReadLe16(p + 14), fmt->size};
    report.format = format;
    const size_t fmtIndex = static_cast<size_t>(fmt - report.chunks.data());
    if (const RiffChunk* data = FindChunk(report, "data", fmtIndex + 1)) {
        report.dataBytes = data->present;
        report.dataOffset = data->offset + kChunkHeaderSize;
    }
    // The format is judged before missing samples are, so an image with both faults reports the
    // format.
    switch (ovaudio::FormatPlayable(format.tag, format.channels, format.rate, format.bits,
                                    fmt->size, access)) {
        case ovaudio::FormatVerdict::kShortRecord:
            return "the \"fmt \" chunk is " + std::to_string(fmt->size) +
                   " bytes, less than a PCM format's 16";
        case ovaudio::FormatVerdict::kNotPcm:
            return "format tag " + std::to_string(format.tag) + " is not PCM";
        case ovaudio::FormatVerdict::kNotDeviceFormat:
            return DescribeFormat(format) +
                   "; the service plays only PCM, 1 channel, 11025 Hz, 8 bits";
        case ovaudio::FormatVerdict::kRecordSize:
            return "the \"fmt \" chunk is " + std::to_string(fmt->size) +
                   " bytes; from memory or a handle the service reads only 16-byte ones (use " +
                   "from=file, or convert it)";
        case ovaudio::FormatVerdict::kPlays:
            break;
    }
    // An empty "data" chunk sets dataBytes to 0 and passes. When it is unset, no "data" follows
    // "fmt ", so one found from the list's start must come before it.
    if (!report.dataBytes) {
        return FindChunk(report, "data") != nullptr
                   ? "the \"data\" chunk comes before \"fmt \", where the service does not look"
                   : Missing(report, "data");
    }
    return {};
}

// An image the service would play but cannot address whole.
std::string SizeProblem(const ImageBytes& image) {
    if (image.Size() <= kServiceImageMaxBytes) {
        return {};
    }
    return std::to_string(image.Size()) + " bytes, more than the " +
           std::to_string(kServiceImageMaxBytes) + " the service reads of a sound";
}

}  // namespace

bool SpanImage::Read(uint64_t offset, std::span<uint8_t> out, std::string& error) {
    // Subtracting after the first test avoids offset + out.size(), which could wrap.
    if (offset > bytes_.size() || out.size() > bytes_.size() - offset) {
        error = "read past the image's end";
        return false;
    }
    std::copy_n(bytes_.begin() + static_cast<std::ptrdiff_t>(offset), out.size(), out.begin());
    return true;
}

bool FileImage::Read(uint64_t offset, std::span<uint8_t> out, std::string& error) {
    return file_.ReadAt(offset_ + offset, out, error);
}

WaveReport InspectWave(ImageBytes& image, WaveAccess access) {
    WaveReport report;
    ChunkWalk walk(image, report);
    uint8_t head[kChunkHeaderSize + kFormTypeSize];
    // Also keeps the subtraction of the header size from Size() below from wrapping.
    if (image.Size() < sizeof head) {
        report.problem = "not a RIFF file";
        return report;
    }
    if (!walk.Read(0, head)) {
        return report;
    }
    if (FourCc(head) != "RIFF") {
        report.problem = "not a RIFF file";
        return report;
    }
    RiffChunk riff;
    riff.id = "RIFF";
    riff.size = ReadLe32(&head[4]);
    riff.form = FourCc(&head[kChunkHeaderSize]);
    riff.present = std::min<uint64_t>(riff.size, image.Size() - kChunkHeaderSize);
    report.chunks.push_back(riff);
    if (riff.form != "WAVE") {
        report.problem = "a RIFF file of form '" + riff.form + "', not WAVE";
        return report;
    }
    report.riffWave = true;
    // The RIFF size counts the form type but not the 8 header bytes. A claimed size under 4 is
    // raised to 4, so end is 12, where the walk starts, and no chunk is found.
    const uint64_t end = kChunkHeaderSize + std::max<uint64_t>(riff.present, kFormTypeSize);
    // The result is not needed: a failed read shows in readError, and a walk cut at the cap is
    // still judged by the chunks it listed.
    walk.Walk(kChunkHeaderSize + kFormTypeSize, end, 1);
    if (!report.readError.empty()) {
        return report;
    }
    report.problem = FormatProblem(report, walk, access);
    if (report.problem.empty() && report.readError.empty()) {
        // Reached only by an otherwise playable sound, so tooLarge never accompanies a format
        // problem.
        report.problem = SizeProblem(image);
        report.tooLarge = !report.problem.empty();
    }
    return report;
}

WaveReport InspectWave(std::span<const uint8_t> image, WaveAccess access) {
    SpanImage bytes(image);
    return InspectWave(bytes, access);
}

std::string DescribeFormat(const WaveFormat& format) {
    std::string text = format.tag == kPcmTag ? "PCM" : "format tag " + std::to_string(format.tag);
    text += ", " + std::to_string(format.channels) +
            (format.channels == 1 ? " channel, " : " channels, ");
    text += std::to_string(format.rate) + " Hz, " + std::to_string(format.bits) + " bits";
    return text;
}

double WaveSeconds(const WaveFormat& format, uint64_t dataBytes) {
    // Widened first, so the product fits in 64 bits. 44100 Hz, 2 channels and 16 bits give 176400
    // bytes a second, so 352800 bytes last 2 seconds.
    const uint64_t bytesPerSecond =
        static_cast<uint64_t>(format.rate) * format.channels * format.bits / kBitsPerByte;
    return bytesPerSecond == 0
               ? 0.0
               : static_cast<double>(dataBytes) / static_cast<double>(bytesPerSecond);
}

std::string ConvertHint(const std::string& path) {
    std::filesystem::path out(path);
    // Keeps the folder and swaps the last extension: music/horn.wav becomes music/horn-11k.wav.
    out.replace_filename(out.stem().string() + "-11k.wav");
    return "orvane convert " + ShellWord(path) + " " + ShellWord(out.string());
}

}  // namespace orvane
