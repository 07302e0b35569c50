// The WAVE file writer: header, samples, pad byte and size fix-up.
#include "wave/wave_file_writer.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <new>

#include "wave/device_format.h"

namespace ovplatform {
namespace {

constexpr char kRiffId[4] = {'R', 'I', 'F', 'F'};
constexpr char kWaveId[4] = {'W', 'A', 'V', 'E'};
constexpr char kFormatId[4] = {'f', 'm', 't', ' '};
constexpr char kDataId[4] = {'d', 'a', 't', 'a'};
constexpr uint32_t kFormatChunkSize = 16;
// "WAVE", the "fmt " chunk with its header, and the "data" chunk header.
constexpr uint32_t kRiffOverhead = 4 + (8 + kFormatChunkSize) + 8;
constexpr size_t kSamplesOffset = 8 + kRiffOverhead;
// The RIFF size field must hold the overhead, the samples and a pad byte.
constexpr uint32_t kMaxDataBytes = UINT32_MAX - kRiffOverhead - 1;
// Samples go to the file 256 KiB at a time (about 24 s of sound): a render of an hour makes a
// few hundred writes, not tens of thousands.
constexpr size_t kBufferBytes = 256 * 1024;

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
    buffered_ = 0;
    error_ = 0;  // nothing of this file has been written yet
    if (!Buffer()) {
        return false;
    }
    fd_ = ::open(path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd_ < 0) {
        Fail(errno);
        return false;
    }
    const auto header = Header(0);
    std::memcpy(buffer_.get(), header.data(), header.size());
    buffered_ = header.size();
    return true;
}

bool WaveFileWriter::Continue() {
    if (fd_ >= 0 || error_ != 0) {
        return true;
    }
    if (!Buffer()) {
        return false;
    }
    fd_ = ::open(path_.c_str(), O_WRONLY | O_CLOEXEC);
    if (fd_ < 0) {
        Fail(errno);
        return false;
    }
    // Over the pad byte, if there is one.
    if (::lseek(fd_, static_cast<off_t>(kSamplesOffset + dataBytes_), SEEK_SET) < 0) {
        Fail(errno);
    }
    return true;
}

void WaveFileWriter::Write(const unsigned char* samples, uint64_t count) {
    uint64_t left = std::min<uint64_t>(count, kMaxDataBytes - dataBytes_);
    while (left != 0 && fd_ >= 0) {
        const size_t step = std::min<size_t>(static_cast<size_t>(left), kBufferBytes - buffered_);
        std::memcpy(buffer_.get() + buffered_, samples, step);
        buffered_ += step;
        dataBytes_ += static_cast<uint32_t>(step);
        samples += step;
        left -= step;
        if (buffered_ == kBufferBytes) {
            Flush();
        }
    }
}

void WaveFileWriter::WriteSilence(uint64_t count) {
    uint64_t left = std::min<uint64_t>(count, kMaxDataBytes - dataBytes_);
    while (left != 0 && fd_ >= 0) {
        const size_t step = std::min<size_t>(static_cast<size_t>(left), kBufferBytes - buffered_);
        std::memset(buffer_.get() + buffered_, kSilence, step);
        buffered_ += step;
        dataBytes_ += static_cast<uint32_t>(step);
        left -= step;
        if (buffered_ == kBufferBytes) {
            Flush();
        }
    }
}

void WaveFileWriter::Finish() {
    if (fd_ < 0) {
        return;
    }
    if ((dataBytes_ & 1) != 0) {
        buffer_[buffered_++] = 0;  // the pad byte; Write leaves room for it by flushing when full
    }
    Flush();
    if (fd_ < 0) {
        return;
    }
    const auto header = Header(dataBytes_);
    if (::pwrite(fd_, header.data(), header.size(), 0) != static_cast<ssize_t>(header.size())) {
        Fail(errno != 0 ? errno : EIO);
        return;
    }
    if (::close(fd_) != 0 && error_ == 0) {
        error_ = errno;
    }
    fd_ = -1;
}

// The buffer, allocated once for the writer's life; false when memory cannot be had.
bool WaveFileWriter::Buffer() {
    if (buffer_ == nullptr) {
        buffer_.reset(new (std::nothrow) unsigned char[kBufferBytes]);
        if (buffer_ == nullptr) {
            Fail(ENOMEM);
            return false;
        }
    }
    return true;
}

// Writes the buffer out; a failure ends the file.
void WaveFileWriter::Flush() {
    const unsigned char* at = buffer_.get();
    size_t left = buffered_;
    buffered_ = 0;
    while (left != 0) {
        const ssize_t written = ::write(fd_, at, left);
        if (written < 0 && errno == EINTR) {
            continue;
        }
        if (written <= 0) {
            Fail(written < 0 ? errno : EIO);
            return;
        }
        at += written;
        left -= static_cast<size_t>(written);
    }
}

// Keeps the first failure and closes the file where it stands: nothing more reaches it.
void WaveFileWriter::Fail(int error) {
    if (error_ == 0) {
        error_ = error;
    }
    buffered_ = 0;
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
}

}  // namespace ovplatform
