// The capture written with one write(2) a packet, straight to the file: no buffer in between
// that a dying host would lose.
#include "spy/sinks/pcap_sink.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include "spy/sinks/capture_packet.h"
#include "spy/sinks/little_endian.h"

namespace orvane::spy {
namespace {

constexpr uint32_t kPcapMagic = 0xa1b2c3d4;  // microsecond time stamps
constexpr uint16_t kPcapMajor = 2;
constexpr uint16_t kPcapMinor = 4;
// Room for the largest packet: header, record and 66 names of up to 2048 bytes each.
constexpr uint32_t kSnapLength = 262144;
constexpr uint32_t kMsPerSecond = 1000;
constexpr uint32_t kUsPerMs = 1000;
constexpr mode_t kNewFileMode = 0666;  // less the umask, as any new file

// Writes all of bytes; false with errno set when the file refuses.
bool WriteAll(int fd, const std::vector<uint8_t>& bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t wrote = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (wrote < 0 && errno == EINTR) {
            continue;
        }
        if (wrote <= 0) {
            if (wrote == 0) {
                errno = ENOSPC;
            }
            return false;
        }
        done += static_cast<size_t>(wrote);
    }
    return true;
}

class PcapSink final : public DeliverySink {
  public:
    PcapSink(int fd, std::string path) : fd_(fd), path_(std::move(path)) {}
    ~PcapSink() override { Close(); }
    PcapSink(const PcapSink&) = delete;
    PcapSink& operator=(const PcapSink&) = delete;

    bool WriteFileHeader() {
        packet_.clear();
        PutLittle32(packet_, kPcapMagic);
        PutLittle16(packet_, kPcapMajor);
        PutLittle16(packet_, kPcapMinor);
        PutLittle32(packet_, 0);  // time zone: UTC
        PutLittle32(packet_, 0);  // accuracy of the time stamps
        PutLittle32(packet_, kSnapLength);
        PutLittle32(packet_, kCaptureLinkType);
        return WriteAll(fd_, packet_);
    }

    void Deliver(const Delivery& delivery, const NameBook& names) override {
        if (fd_ < 0) {
            return;
        }
        body_.clear();
        AppendCapturePacket(delivery, names, body_);
        const auto length = static_cast<uint32_t>(body_.size());
        packet_.clear();
        PutLittle32(packet_, delivery.deliveredMs / kMsPerSecond);
        PutLittle32(packet_, delivery.deliveredMs % kMsPerSecond * kUsPerMs);
        PutLittle32(packet_, length);  // bytes captured
        PutLittle32(packet_, length);  // bytes the packet had
        packet_.insert(packet_.end(), body_.begin(), body_.end());
        if (!WriteAll(fd_, packet_)) {
            std::fprintf(stderr, "orvane: %s: the capture stops here: %s\n", path_.c_str(),
                         std::strerror(errno));
            Close();
        }
    }

    void Finish(const NameBook& /*names*/) override { Close(); }

  private:
    void Close() {
        if (fd_ >= 0) {
            ::close(fd_);
            fd_ = -1;
        }
    }

    int fd_;
    std::string path_;
    std::vector<uint8_t> body_;  // reused, so that a run allocates once
    std::vector<uint8_t> packet_;
};

}  // namespace

std::unique_ptr<DeliverySink> MakePcapSink(const std::string& path, std::string* error) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, kNewFileMode);
    if (fd < 0) {
        *error = path + ": " + std::strerror(errno);
        return nullptr;
    }
    auto sink = std::make_unique<PcapSink>(fd, path);
    if (!sink->WriteFileHeader()) {
        *error = path + ": " + std::strerror(errno);
        return nullptr;
    }
    return sink;
}

}  // namespace orvane::spy
