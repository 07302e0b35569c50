// The capture written with one write(2) a packet, straight to the file: no buffer in between
// that a dying host would lose.
#include "spy/sinks/pcap_sink.h"

#include <fcntl.h>
#include <sys/stat.h>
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
std::vector<uint8_t> FileHeader() {
    std::vector<uint8_t> header;
    PutLittle32(header, kPcapMagic);
    PutLittle16(header, kPcapMajor);
    PutLittle16(header, kPcapMinor);
    PutLittle32(header, 0);  // time zone: UTC
    PutLittle32(header, 0);  // accuracy of the time stamps
    PutLittle32(header, kSnapLength);
    PutLittle32(header, kCaptureLinkType);
    return header;
}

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

    // Writes the file's header into an empty file; a file that already holds a capture is
    // added to. False with error set when the file holds something else or cannot be written.
    bool Start(std::string& error) {
        const std::vector<uint8_t> header = FileHeader();
        struct stat status {};
        if (::fstat(fd_, &status) != 0) {
            error = std::strerror(errno);
            return false;
        }
        if (status.st_size == 0) {
            if (!WriteAll(fd_, header)) {
                error = std::strerror(errno);
                return false;
            }
            return true;
        }
        std::vector<uint8_t> existing(header.size());
        if (::pread(fd_, existing.data(), existing.size(), 0) !=
                static_cast<ssize_t>(existing.size()) ||
            existing != header) {
            error = "holds something other than an orvane spy capture (name a new file)";
            return false;
        }
        return true;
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
            std::fprintf(stderr, "orvane spy: %s: the capture stops here: %s\n", path_.c_str(),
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
    // Appending: each packet lands whole at the end even when several processes of one run
    // write to the capture.
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_APPEND | O_CLOEXEC, kNewFileMode);
    if (fd < 0) {
        *error = path + ": " + std::strerror(errno);
        return nullptr;
    }
    auto sink = std::make_unique<PcapSink>(fd, path);
    std::string reason;
    if (!sink->Start(reason)) {
        *error = path + ": " + reason;
        return nullptr;
    }
    return sink;
}

}  // namespace orvane::spy
