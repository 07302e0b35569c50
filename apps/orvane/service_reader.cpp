// The check that what the RIFF walk accepts is what the service reads: the same image opened
// through the platform's RIFF reader, with the calls the service's source makes on opening a
// sound.
#include <unistd.h>

#include <algorithm>

#include "library_calls.h"
#include "orvane/platform/mmio.h"
#include "wave_image.h"

namespace orvane {
namespace {

constexpr FOURCC kWaveForm = mmioFOURCC('W', 'A', 'V', 'E');
constexpr FOURCC kFormatChunk = mmioFOURCC('f', 'm', 't', ' ');
constexpr FOURCC kDataChunk = mmioFOURCC('d', 'a', 't', 'a');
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

// The samples the service's source finds in image, through the calls it makes on opening a
// sound: RIFF "WAVE", its "fmt " chunk, the format (the whole chunk from a named file, exactly
// one PCM record otherwise), then "data" behind the format chunk. Empty with reason set where
// it would stop.
std::optional<uint32_t> ServiceFinds(const ReaderImage& image, WaveAccess access,
                                     std::string& reason) {
    const HMMIO file = image.handle();
    if (file == nullptr) {
        reason =
            "the service's reader cannot open it (error " + std::to_string(image.error()) + ")";
        return std::nullopt;
    }
    const calls::ReaderCalls& mmio = calls::Reader();
    MMCKINFO parent{};
    parent.fccType = kWaveForm;
    MMCKINFO child{};
    child.ckid = kFormatChunk;
    UINT error = mmio.mmioDescend(file, &parent, nullptr, MMIO_FINDRIFF);
    if (error == 0) {
        error = mmio.mmioDescend(file, &child, &parent, MMIO_FINDCHUNK);
    }
    if (error != 0) {
        reason = "the service's reader finds no \"fmt \" chunk: " + ReaderFailure(error);
        return std::nullopt;
    }
    const bool formatFits = ovaudio::FormatChunkReadable(child.cksize, access);
    char record[kPcmRecordBytes];
    if (!formatFits || mmio.mmioRead(file, record, kPcmRecordBytes) != kPcmRecordBytes) {
        reason = "the service's reader cannot read the format";
        return std::nullopt;
    }
    const uint64_t behindFormat = ovaudio::BehindChunk(child.dwDataOffset, child.cksize);
    if (behindFormat > MMIO_MAXIMAGE ||
        mmio.mmioSeek(file, static_cast<LONG>(behindFormat), SEEK_SET) < 0) {
        reason = "the service's reader cannot reach what follows the format";
        return std::nullopt;
    }
    child.ckid = kDataChunk;
    error = mmio.mmioDescend(file, &child, &parent, MMIO_FINDCHUNK);
    if (error != 0) {
        reason = "the service's reader finds no \"data\" chunk: " + ReaderFailure(error);
        return std::nullopt;
    }
    const LONG end = mmio.mmioSeek(file, 0, SEEK_END);
    const uint32_t present = end < 0 || static_cast<DWORD>(end) < child.dwDataOffset
                                 ? 0
                                 : static_cast<DWORD>(end) - child.dwDataOffset;
    return std::min<uint32_t>(child.cksize, present);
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
