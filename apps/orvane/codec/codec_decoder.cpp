// Opening and reading a sound with libsndfile.
#include "codec/codec_decoder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "codec/codec_module.h"

namespace orvane::codec {

// Opens sounds through libsndfile and turns whatever goes wrong into a Failure holding one
// readable line. Open checks the descriptor, passes it to libsndfile and returns an owning handle
// whose closer runs sf_close. Calls into the decoders are bracketed by a QuietStandardError, which
// swaps descriptor 2 for /dev/null on construction and puts the saved copy back on destruction.
QuietStandardError::QuietStandardError() {
    // Flushed before the swap, so that text already buffered still reaches the real standard
    // error.
    std::fflush(stderr);
    saved_ = ::fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 0);
    const int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (saved_ >= 0 && null >= 0) {
        ::dup2(null, STDERR_FILENO);
    }
    if (null >= 0) {
        ::close(null);
    }
}

QuietStandardError::~QuietStandardError() {
    if (saved_ >= 0) {
        // Flushed while descriptor 2 is still /dev/null, so that what a decoder left in the buffer
        // is dropped and not printed after the restore.
        std::fflush(stderr);
        ::dup2(saved_, STDERR_FILENO);
        ::close(saved_);
    }
}

std::string Readable(const char* text) {
    std::string reason = text != nullptr ? text : "unknown error";
    for (const char* prefix : {"Error : ", "System error : "}) {
        if (reason.rfind(prefix, 0) == 0) {
            reason.erase(0, std::strlen(prefix));
        }
    }
    // Line breaks become spaces before the trim below, so a closing ".\n" goes too: "Error : Bad
    // header.\n" ends up as "bad header".
    std::replace(reason.begin(), reason.end(), '\n', ' ');
    while (!reason.empty() && (reason.back() == '.' || reason.back() == ' ')) {
        reason.pop_back();
    }
    // libsndfile says this of a file it opened itself when a decoder gives up on its first
    // frames; here the file is known to be a regular file.
    if (reason.find("is not a regular file") != std::string::npos) {
        reason = "malformed or truncated data";
    }
    // Only a capital followed by a small letter is lowered, so a reason starting with "WAV" keeps
    // its capitals.
    if (reason.size() > 1 && std::isupper(static_cast<unsigned char>(reason[0])) &&
        std::islower(static_cast<unsigned char>(reason[1]))) {
        reason[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(reason[0])));
    }
    return reason;
}

void SndfileCloser::operator()(SNDFILE* file) const {
    QuietStandardError quiet;
    sf_close(file);
}

Sndfile Open(const char* path, SF_INFO& info) {
    // O_NONBLOCK keeps the open of a FIFO without a writer from hanging before fstat can turn it
    // down; it is cleared again once the file is known to be regular.
    const int fd = ::open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        throw Failure{std::strerror(errno)};
    }
    struct stat status {};
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
        const bool folder = S_ISDIR(status.st_mode);
        ::close(fd);
        throw Failure{folder ? "is a folder" : "not a regular file"};
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    info = SF_INFO{};
    SNDFILE* file = nullptr;
    {
        QuietStandardError quiet;
        // SF_TRUE gives fd to libsndfile, which closes it in sf_close.
        file = sf_open_fd(fd, SFM_READ, &info, SF_TRUE);
    }
    if (file == nullptr) {
        throw Failure{"not a sound libsndfile reads (" + Readable(sf_strerror(nullptr)) + ")"};
    }
    // Owned before the checks below, so each throw closes the file.
    Sndfile owned(file);
    if (info.channels < 1) {
        throw Failure{"no channels"};
    }
    if (info.samplerate < 1) {
        throw Failure{"no sample rate"};
    }
    // The length must be known because the number of device samples is computed from it up front.
    if (info.frames < 0 || info.frames == SF_COUNT_MAX) {
        throw Failure{"its length is unknown"};
    }
    return owned;
}

void CopyName(char* to, const char* from) {
    // Cuts a longer name to 95 characters and its terminator.
    std::snprintf(to, ORVANE_CODEC_NAME_SIZE, "%s", from != nullptr ? from : "");
}

std::string FormatName(int format) {
    SF_FORMAT_INFO entry{};
    entry.format = format;
    if (sf_command(nullptr, SFC_GET_FORMAT_INFO, &entry, sizeof entry) != 0 ||
        entry.name == nullptr) {
        return "format 0x" + std::to_string(format);
    }
    return entry.name;
}

void CheckRate(int rate) {
    if (rate < ORVANE_CODEC_MIN_RATE) {
        throw Failure{std::to_string(rate) + " Hz is below the lowest rate converted, " +
                      std::to_string(ORVANE_CODEC_MIN_RATE) + " Hz"};
    }
    if (rate > ORVANE_CODEC_MAX_RATE) {
        throw Failure{std::to_string(rate) + " Hz is above the highest rate converted, " +
                      std::to_string(ORVANE_CODEC_MAX_RATE) + " Hz"};
    }
}

bool IsDeviceFormat(const SF_INFO& info) {
    constexpr uint32_t kUnsigned8Bits = 8;
    const int major = info.format & SF_FORMAT_TYPEMASK;
    // The masks leave out the byte order bits. Channels and rate are tested above zero before the
    // casts, where a negative value would turn into a huge unsigned one.
    return (major == SF_FORMAT_WAV || major == SF_FORMAT_WAVEX) &&
           (info.format & SF_FORMAT_SUBMASK) == SF_FORMAT_PCM_U8 && info.channels > 0 &&
           info.samplerate > 0 &&
           ovaudio::IsDeviceFormat(static_cast<uint32_t>(info.channels),
                                   static_cast<uint32_t>(info.samplerate), kUnsigned8Bits);
}

}  // namespace orvane::codec
