// The WAVE file writer: header, samples, pad byte and size fix-up.
#include "wave/wave_file_writer.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>

#include "wave/device_format.h"

namespace ovplatform {
namespace {

constexpr char kRiffId[4] = {'R', 'I', 'F', 'F'};
constexpr char kWaveId[4] = {'W', 'A', 'V', 'E'};
constexpr char kFormatId[4] = {'f', 'm', 't', ' '};
constexpr char kDataId[4] = {'d', 'a', 't', 'a'};
constexpr uint32_t kFormatChunkSize = 16;
constexpr long kRiffSizeOffset = 4;
// "WAVE", the "fmt " chunk with its header, and the "data" chunk header.
constexpr uint32_t kRiffOverhead = 4 + (8 + kFormatChunkSize) + 8;
constexpr long kDataSizeOffset = 8 + kRiffOverhead - 4;
constexpr long kSamplesOffset = 8 + kRiffOverhead;
// The RIFF size field must hold the overhead, the samples and a pad byte.
constexpr uint32_t kMaxDataBytes = UINT32_MAX - kRiffOverhead - 1;
constexpr size_t kSilenceBlock = 4096;

void PutLittle16(unsigned char* at, uint16_t value) {
    at[0] = static_cast<unsigned char>(value);
    at[1] = static_cast<unsigned char>(value >> 8);
}

void PutLittle32(unsigned char* at, uint32_t value) {
    PutLittle16(at, static_cast<uint16_t>(value));
    PutLittle16(at + 2, static_cast<uint16_t>(value >> 16));
}

std::array<unsigned char, kSamplesOffset> Header(uint32_t dataBytes) {
    const PCMWAVEFORMAT format = DeviceFormat();
    std::array<unsigned char, kSamplesOffset> header{};
    unsigned char* at = header.data();
    std::memcpy(at, kRiffId, 4);
    PutLittle32(at + 4, kRiffOverhead + dataBytes + (dataBytes & 1));
    std::memcpy(at + 8, kWaveId, 4);
    std::memcpy(at + 12, kFormatId, 4);
    PutLittle32(at + 16, kFormatChunkSize);
    PutLittle16(at + 20, format.wf.wFormatTag);
    PutLittle16(at + 22, format.wf.nChannels);
    PutLittle32(at + 24, format.wf.nSamplesPerSec);
    PutLittle32(at + 28, format.wf.nAvgBytesPerSec);
    PutLittle16(at + 32, format.wf.nBlockAlign);
    PutLittle16(at + 34, format.wBitsPerSample);
    std::memcpy(at + 36, kDataId, 4);
    PutLittle32(at + 40, dataBytes);
    return header;
}

}  // namespace

WaveFileWriter::~WaveFileWriter() {
    Finish();
}

bool WaveFileWriter::Create(const std::string& path) {
    Finish();
    path_ = path;
    dataBytes_ = 0;
    reported_ = false;
    file_ = std::fopen(path_.c_str(), "wb");
    if (file_ == nullptr) {
        return false;
    }
    const auto header = Header(0);
    if (std::fwrite(header.data(), 1, header.size(), file_) != header.size()) {
        Failed("write");
    }
    return true;
}

bool WaveFileWriter::Continue() {
    if (file_ != nullptr) {
        return true;
    }
    file_ = std::fopen(path_.c_str(), "r+b");
    if (file_ == nullptr) {
        return false;
    }
    // Over the pad byte, if there is one.
    if (std::fseek(file_, kSamplesOffset + static_cast<long>(dataBytes_), SEEK_SET) != 0) {
        Failed("seek in");
    }
    return true;
}

void WaveFileWriter::Write(const unsigned char* samples, uint64_t count) {
    if (file_ == nullptr) {
        return;
    }
    const uint32_t room = kMaxDataBytes - dataBytes_;
    const size_t bytes = static_cast<size_t>(std::min<uint64_t>(count, room));
    if (bytes != 0 && std::fwrite(samples, 1, bytes, file_) != bytes) {
        Failed("write");
    }
    dataBytes_ += static_cast<uint32_t>(bytes);
}

void WaveFileWriter::WriteSilence(uint64_t count) {
    static const auto silence = [] {
        std::array<unsigned char, kSilenceBlock> block;
        block.fill(kSilence);
        return block;
    }();
    while (count != 0 && dataBytes_ < kMaxDataBytes && file_ != nullptr) {
        const uint64_t step = std::min<uint64_t>(count, silence.size());
        Write(silence.data(), step);
        count -= step;
    }
}

void WaveFileWriter::Finish() {
    if (file_ == nullptr) {
        return;
    }
    const unsigned char pad = 0;
    if ((dataBytes_ & 1) != 0 && std::fwrite(&pad, 1, 1, file_) != 1) {
        Failed("write");
    }
    const auto header = Header(dataBytes_);
    if (std::fseek(file_, kRiffSizeOffset, SEEK_SET) != 0 ||
        std::fwrite(header.data() + kRiffSizeOffset, 1, 4, file_) != 4 ||
        std::fseek(file_, kDataSizeOffset, SEEK_SET) != 0 ||
        std::fwrite(header.data() + kDataSizeOffset, 1, 4, file_) != 4) {
        Failed("fix up");
    }
    if (std::fclose(file_) != 0) {
        Failed("close");
    }
    file_ = nullptr;
}

void WaveFileWriter::Failed(const char* what) {
    if (!reported_) {
        std::fprintf(stderr, "wave file: cannot %s %s: %s\n", what, path_.c_str(),
                     std::strerror(errno));
        reported_ = true;
    }
}

}  // namespace ovplatform
