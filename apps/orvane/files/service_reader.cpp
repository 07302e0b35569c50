// The check that what the RIFF walk accepts is what the service reads: the same image opened
// through the platform's RIFF reader, with the calls the service's source makes on opening a
// sound.
#include <unistd.h>

#include <algorithm>

#include "files/wave_image.h"
#include "libraries/library_calls.h"
#include "orvane/platform/mmio.h"
#include "sound/wave_header_walk.h"

namespace orvane {
namespace {

constexpr DWORD kPcmRecordBytes = ovaudio::kPcmRecordSize;

// Why the RIFF reader stopped, in words.
std::string ReaderFailure(UINT error) {
    switch (error) {
        case MMIOERR_CHUNKNOTFOUND:
            return "it is not there";
        case MMIOERR_TRUNCATEDHEADER:
            return "a chunk header is cut off by the end";
        case MMIOERR_CHUNKOVERRUN:
            return "a chunk before it runs past the end";
        case MMIOERR_TOOMANYCHUNKS:
            return "too many chunks come before it";
        case MMIOERR_CANNOTREAD:
            return "the file cannot be read";
        default:
            return "error " + std::to_string(error);
    }
}

// The image of length bytes (0: to the end) from offset of file, opened through the RIFF
// reader over the file's descriptor, which stays the caller's. The reader reads with pread
// from the descriptor's offset at the open, which is put back to 0 at once.
class ReaderImage {
  public:
    ReaderImage(const InputFile& file, uint32_t offset, uint32_t length) {
        if (lseek(file.Descriptor(), offset, SEEK_SET) != static_cast<off_t>(offset)) {
            return;
        }
        MMIOINFO info{};
        info.fccIOProc = FOURCC_DOS;
        info.adwInfo[0] = static_cast<DWORD>(file.Descriptor());
        info.cchBuffer = length;
        handle_ = calls::Reader().mmioOpen(nullptr, &info, MMIO_READ | MMIO_DENYWRITE);
        error_ = info.wErrorRet;
        lseek(file.Descriptor(), 0, SEEK_SET);  // the image's start is fixed at the open
    }
    ~ReaderImage() {
        if (handle_ != nullptr) {
            calls::Reader().mmioClose(handle_, MMIO_FHOPEN);
        }
    }
    ReaderImage(const ReaderImage&) = delete;
    ReaderImage& operator=(const ReaderImage&) = delete;

    HMMIO handle() const { return handle_; }
    UINT error() const { return error_; }

  private:
    HMMIO handle_ = nullptr;
    UINT error_ = 0;
};

// The samples the service's source finds in image, through the walk it makes on opening a
// sound; the format is read as exactly one PCM record, which both kinds of access demand at
// least. Empty with reason set where it would stop.
std::optional<uint32_t> ServiceFinds(const ReaderImage& image, WaveAccess access,
                                     std::string& reason) {
    const HMMIO file = image.handle();
    if (file == nullptr) {
        reason =
            "the service's reader cannot open it (error " + std::to_string(image.error()) + ")";
        return std::nullopt;
    }
    const calls::ReaderCalls& mmio = calls::Reader();
    const ovaudio::HeaderWalk walk = ovaudio::WalkWaveHeaders(
        {mmio.mmioDescend, mmio.mmioSeek}, file, [&](const MMCKINFO& format) {
            char record[kPcmRecordBytes];
            return ovaudio::FormatChunkReadable(format.cksize, access) &&
                   mmio.mmioRead(file, record, kPcmRecordBytes) == kPcmRecordBytes;
        });
    switch (walk.stop) {
        case ovaudio::HeaderWalkStop::kNoFormatChunk:
            reason = "the service's reader finds no \"fmt \" chunk: " + ReaderFailure(walk.error);
            return std::nullopt;
        case ovaudio::HeaderWalkStop::kFormatNotRead:
            reason = "the service's reader cannot read the format";
            return std::nullopt;
        case ovaudio::HeaderWalkStop::kBehindFormatUnreachable:
            reason = "the service's reader cannot reach what follows the format";
            return std::nullopt;
        case ovaudio::HeaderWalkStop::kNoDataChunk:
            reason = "the service's reader finds no \"data\" chunk: " + ReaderFailure(walk.error);
            return std::nullopt;
        case ovaudio::HeaderWalkStop::kDataFound:
            break;
    }
    const LONG end = mmio.mmioSeek(file, 0, SEEK_END);
    const uint32_t present = end < 0 || static_cast<DWORD>(end) < walk.chunk.dwDataOffset
                                 ? 0
                                 : static_cast<DWORD>(end) - walk.chunk.dwDataOffset;
    return std::min<uint32_t>(walk.chunk.cksize, present);
}

}  // namespace

WaveReport InspectWaveFile(const InputFile& file, uint64_t offset, uint64_t length,
                           WaveAccess access) {
    FileImage image(file, offset, length);
    WaveReport report = InspectWave(image, access);
    if (!report.problem.empty() || !report.readError.empty()) {
        return report;
    }
    // Sizes past the reader's reach are refused by the walk, so these fit.
    const ReaderImage reader(file, static_cast<uint32_t>(offset), static_cast<uint32_t>(length));
    const uint64_t held = report.dataBytes.value_or(0);
    const auto found = ServiceFinds(reader, access, report.problem);
    if (found && *found != held) {
        report.problem = "the service's reader finds " + std::to_string(*found) +
                         " bytes of samples where the walk finds " + std::to_string(held);
    }
    return report;
}

}  // namespace orvane
