// The codec module: decodes with libsndfile, mixes down to mono, resamples with libsoxr and
// quantises to the device format, streaming in blocks so that memory stays flat in the
// input's length. The host loads it only when a command decodes (codec.cpp).
#include <fcntl.h>
#include <sndfile.h>
#include <soxr.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "codec/codec_module.h"
#include "codec/sample_format.h"

namespace orvane::codec {
namespace {

// Interleaved samples decoded at a time: 1 MB of floats, at least 256 frames of the most
// channels libsndfile opens (1024).
constexpr size_t kDecodeSamples = 256 * 1024;
// Device samples handed to the sink at a time.
constexpr size_t kSinkSamples = ORVANE_CODEC_SINK_BLOCK;
constexpr int kDeviceRate = static_cast<int>(ovaudio::kDeviceRate);

// The resampler's recipe: 20-bit precision, linear phase. scripts/measure-convert chose it: faster
// than sox on an hour of CD audio, and within 57 dB of sox's own conversion for speech.
constexpr unsigned long kSoxrRecipe = SOXR_HQ;

// A failure carried to the table's caller.
struct Failure {
    std::string reason;
};

// Standard error pointed at /dev/null while a library call runs: the decoders libsndfile uses
// (libmpg123 above all) print their own diagnostics there, and the host's refusal is the one
// line a user should see. Only around the library's calls, so that the host's progress line
// and anything the sink prints still show.
class QuietStandardError {
  public:
    QuietStandardError() {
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
    ~QuietStandardError() {
        if (saved_ >= 0) {
            std::fflush(stderr);
            ::dup2(saved_, STDERR_FILENO);
            ::close(saved_);
        }
    }
    QuietStandardError(const QuietStandardError&) = delete;
    QuietStandardError& operator=(const QuietStandardError&) = delete;

  private:
    int saved_ = -1;
};

// libsndfile's reason as one readable line: "Error : " prefixes, line breaks and the closing
// full stop go, and the first word is lower case unless it is an acronym.
std::string Readable(const char* text) {
    std::string reason = text != nullptr ? text : "unknown error";
    for (const char* prefix : {"Error : ", "System error : "}) {
        if (reason.rfind(prefix, 0) == 0) {
            reason.erase(0, std::strlen(prefix));
        }
    }
    std::replace(reason.begin(), reason.end(), '\n', ' ');
    while (!reason.empty() && (reason.back() == '.' || reason.back() == ' ')) {
        reason.pop_back();
    }
    // libsndfile says this of a file it opened itself when a decoder gives up on its first
    // frames; here the file is known to be a regular file.
    if (reason.find("is not a regular file") != std::string::npos) {
        reason = "malformed or truncated data";
    }
    if (reason.size() > 1 && std::isupper(static_cast<unsigned char>(reason[0])) &&
        std::islower(static_cast<unsigned char>(reason[1]))) {
        reason[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(reason[0])));
    }
    return reason;
}

struct SndfileCloser {
    void operator()(SNDFILE* file) const {
        QuietStandardError quiet;
        sf_close(file);
    }
};
using Sndfile = std::unique_ptr<SNDFILE, SndfileCloser>;

struct SoxrDeleter {
    void operator()(soxr_t resampler) const { soxr_delete(resampler); }
};
using Resampler = std::unique_ptr<soxr, SoxrDeleter>;

// Opens path for decoding. Only regular files: a FIFO or a device would block or never end.
Sndfile Open(const char* path, SF_INFO& info) {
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
        file = sf_open_fd(fd, SFM_READ, &info, SF_TRUE);
    }
    if (file == nullptr) {
        throw Failure{"not a sound libsndfile reads (" + Readable(sf_strerror(nullptr)) + ")"};
    }
    Sndfile owned(file);
    if (info.channels < 1) {
        throw Failure{"no channels"};
    }
    if (info.samplerate < 1) {
        throw Failure{"no sample rate"};
    }
    if (info.frames < 0 || info.frames == SF_COUNT_MAX) {
        throw Failure{"its length is unknown"};
    }
    return owned;
}

void CopyName(char* to, const char* from) {
    std::snprintf(to, ORVANE_CODEC_NAME_SIZE, "%s", from != nullptr ? from : "");
}

// libsndfile's name of a major format or a subtype.
std::string FormatName(int format) {
    SF_FORMAT_INFO entry{};
    entry.format = format;
    if (sf_command(nullptr, SFC_GET_FORMAT_INFO, &entry, sizeof entry) != 0 ||
        entry.name == nullptr) {
        return "format 0x" + std::to_string(format);
    }
    return entry.name;
}

// The same reasons as the host's RateSupported.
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

// Whether the samples are already what the device plays: an 8-bit unsigned PCM WAVE file of
// the device's channels and rate.
bool IsDeviceFormat(const SF_INFO& info) {
    constexpr uint32_t kUnsigned8Bits = 8;
    const int major = info.format & SF_FORMAT_TYPEMASK;
    return (major == SF_FORMAT_WAV || major == SF_FORMAT_WAVEX) &&
           (info.format & SF_FORMAT_SUBMASK) == SF_FORMAT_PCM_U8 && info.channels > 0 &&
           info.samplerate > 0 &&
           ovaudio::IsDeviceFormat(static_cast<uint32_t>(info.channels),
                                   static_cast<uint32_t>(info.samplerate), kUnsigned8Bits);
}

// Collects device samples and hands them to the sink in blocks, stopping at the count the
// conversion gives.
class DeviceOutput {
  public:
    DeviceOutput(OrvaneCodecSink sink, void* context, uint64_t limit)
        : sink_(sink), context_(context), limit_(limit) {
        block_.reserve(kSinkSamples);
    }

    // False when the sink said stop.
    bool Put(uint8_t sample) {
        if (emitted_ + block_.size() >= limit_) {
            return true;
        }
        block_.push_back(sample);
        return block_.size() < kSinkSamples || Flush();
    }

    bool Flush() {
        if (block_.empty()) {
            return true;
        }
        const bool go = sink_(context_, block_.data(), block_.size()) != 0;
        emitted_ += block_.size();
        block_.clear();
        return go;
    }

    // Pads with silence up to count (the resampler's last sample lands within one of it).
    bool PadTo(uint64_t count) {
        while (emitted_ + block_.size() < std::min(count, limit_)) {
            if (!Put(static_cast<uint8_t>(kDeviceSilence))) {
                return false;
            }
        }
        return Flush();
    }

    uint64_t count() const { return emitted_ + block_.size(); }

  private:
    OrvaneCodecSink sink_;
    void* context_;
    uint64_t limit_;
    uint64_t emitted_ = 0;
    std::vector<uint8_t> block_;
};

class Conversion {
  public:
    Conversion(const char* path, double gainDb, OrvaneCodecSink sink, OrvaneCodecProgress progress,
               void* context)
        : file_(Open(path, info_)),
          gain_(std::pow(10.0, gainDb / 20.0)),
          unity_(gainDb == 0),
          progress_(progress),
          context_(context),
          output_(sink, context, DeviceSamplesOf(info_.frames, info_.samplerate)) {}

    // Samples clamped to 0 or 255 so far.
    uint64_t clipped() const { return clipped_; }

    // ORVANE_CODEC_OK or ORVANE_CODEC_STOPPED; throws Failure.
    int Run() {
        if (IsDeviceFormat(info_)) {
            return CopyDevice();
        }
        CheckRate(info_.samplerate);
        if (info_.samplerate != kDeviceRate) {
            resampler_ = MakeResampler();
        }
        const size_t channels = static_cast<size_t>(info_.channels);
        const sf_count_t blockFrames = static_cast<sf_count_t>(kDecodeSamples / channels);
        std::vector<float> frames(static_cast<size_t>(blockFrames) * channels);
        std::vector<float> mono(static_cast<size_t>(blockFrames));
        for (;;) {
            const sf_count_t got = ReadFrames(frames.data(), blockFrames);
            if (got == 0) {
                break;
            }
            MixDown(frames.data(), static_cast<size_t>(got), channels, mono.data());
            if (!Emit(mono.data(), static_cast<size_t>(got))) {
                return ORVANE_CODEC_STOPPED;
            }
            Progress();
        }
        if (resampler_ && !Emit(nullptr, 0)) {
            return ORVANE_CODEC_STOPPED;
        }
        return output_.PadTo(DeviceSamplesOf(read_, info_.samplerate)) ? ORVANE_CODEC_OK
                                                                       : ORVANE_CODEC_STOPPED;
    }

  private:
    // The samples as they are, or scaled about the device's silence (127) when there is gain.
    int CopyDevice() {
        std::vector<uint8_t> bytes(kSinkSamples);
        for (;;) {
            sf_count_t got = 0;
            {
                QuietStandardError quiet;
                got = sf_read_raw(file_.get(), bytes.data(), static_cast<sf_count_t>(bytes.size()));
            }
            CheckRead();
            if (got <= 0) {
                break;
            }
            read_ += got;
            for (sf_count_t i = 0; i < got; ++i) {
                const uint8_t byte = bytes[static_cast<size_t>(i)];
                const uint8_t sample =
                    unity_ ? byte
                           : DeviceSample((byte - kDeviceSilence) / kDeviceScale * gain_, clipped_);
                if (!output_.Put(sample)) {
                    return ORVANE_CODEC_STOPPED;
                }
            }
            Progress();
        }
        return output_.Flush() ? ORVANE_CODEC_OK : ORVANE_CODEC_STOPPED;
    }

    Resampler MakeResampler() const {
        soxr_error_t error = nullptr;
        const soxr_io_spec_t io = soxr_io_spec(SOXR_FLOAT32_I, SOXR_FLOAT32_I);
        const soxr_quality_spec_t quality = soxr_quality_spec(kSoxrRecipe, 0);
        const soxr_runtime_spec_t runtime = soxr_runtime_spec(1);
        Resampler resampler(
            soxr_create(info_.samplerate, kDeviceRate, 1, &error, &io, &quality, &runtime));
        if (!resampler || error != nullptr) {
            throw Failure{std::string("the resampler cannot be set up (") +
                          (error != nullptr ? error : "no reason given") + ")"};
        }
        return resampler;
    }

    sf_count_t ReadFrames(float* frames, sf_count_t count) {
        sf_count_t got = 0;
        {
            QuietStandardError quiet;
            got = sf_readf_float(file_.get(), frames, count);
        }
        CheckRead();
        got = std::max<sf_count_t>(got, 0);
        read_ += got;
        return got;
    }

    void CheckRead() {
        const int code = sf_error(file_.get());
        if (code != SF_ERR_NO_ERROR) {
            throw Failure{"decoding failed (" + Readable(sf_error_number(code)) + ")"};
        }
    }

    static void MixDown(const float* frames, size_t count, size_t channels, float* mono) {
        if (channels == 1) {
            std::copy(frames, frames + count, mono);
            return;
        }
        for (size_t f = 0; f < count; ++f) {
            double sum = 0;
            for (size_t c = 0; c < channels; ++c) {
                sum += frames[f * channels + c];
            }
            mono[f] = static_cast<float>(sum / static_cast<double>(channels));
        }
    }

    // Hands count mono samples on, through the resampler when there is one; with no samples
    // the resampler gives what it still holds.
    bool Emit(const float* mono, size_t count) {
        if (!resampler_) {
            return Quantise(mono, count);
        }
        const bool flush = mono == nullptr;
        size_t offered = 0;
        for (;;) {
            size_t used = 0;
            size_t made = 0;
            const soxr_error_t error =
                soxr_process(resampler_.get(), flush ? nullptr : mono + offered, count - offered,
                             &used, resampled_.data(), resampled_.size(), &made);
            if (error != nullptr) {
                throw Failure{std::string("resampling failed (") + error + ")"};
            }
            offered += used;
            if (!Quantise(resampled_.data(), made)) {
                return false;
            }
            const bool drained = flush ? made == 0 : offered == count && made < resampled_.size();
            if (drained) {
                return true;
            }
        }
    }

    bool Quantise(const float* samples, size_t count) {
        for (size_t i = 0; i < count; ++i) {
            if (!output_.Put(DeviceSample(static_cast<double>(samples[i]) * gain_, clipped_))) {
                return false;
            }
        }
        return true;
    }

    void Progress() {
        if (progress_ != nullptr && info_.frames > 0) {
            progress_(context_, std::min(1.0, static_cast<double>(read_) /
                                                  static_cast<double>(info_.frames)));
        }
    }

    SF_INFO info_{};
    Sndfile file_;
    double gain_;
    bool unity_;
    OrvaneCodecProgress progress_;
    void* context_;
    DeviceOutput output_;
    Resampler resampler_;
    std::vector<float> resampled_ = std::vector<float>(kSinkSamples);
    int64_t read_ = 0;
    uint64_t clipped_ = 0;  // samples the quantiser clamped
};

void SetError(char* error, size_t size, const std::string& reason) {
    if (error != nullptr && size > 0) {
        std::snprintf(error, size, "%s", reason.c_str());
    }
}

// Runs body, turning a Failure or an exhausted memory into ORVANE_CODEC_FAILED.
template <typename Body>
int Guarded(char* error, size_t errorSize, Body body) {
    try {
        return body();
    } catch (const Failure& failure) {
        SetError(error, errorSize, failure.reason);
    } catch (const std::bad_alloc&) {
        SetError(error, errorSize, "out of memory");
    } catch (...) {
        SetError(error, errorSize, "an unexpected failure");
    }
    return ORVANE_CODEC_FAILED;
}

int Probe(const char* path, OrvaneCodecInfo* info, char* error, size_t errorSize) {
    return Guarded(error, errorSize, [&] {
        SF_INFO sfinfo{};
        const Sndfile file = Open(path, sfinfo);
        *info = OrvaneCodecInfo{};
        CopyName(info->container, FormatName(sfinfo.format & SF_FORMAT_TYPEMASK).c_str());
        CopyName(info->encoding, FormatName(sfinfo.format & SF_FORMAT_SUBMASK).c_str());
        info->rate = sfinfo.samplerate;
        info->channels = sfinfo.channels;
        info->frames = sfinfo.frames;
        return ORVANE_CODEC_OK;
    });
}

int Convert(const char* path, double gainDb, OrvaneCodecSink sink, OrvaneCodecProgress progress,
            void* context, uint64_t* clipped, char* error, size_t errorSize) {
    if (clipped != nullptr) {
        *clipped = 0;
    }
    return Guarded(error, errorSize, [&] {
        if (!std::isfinite(gainDb)) {
            throw Failure{"the gain is not a finite number"};
        }
        Conversion conversion(path, gainDb, sink, progress, context);
        const int result = conversion.Run();
        if (clipped != nullptr) {
            *clipped = conversion.clipped();
        }
        return result;
    });
}

constexpr OrvaneCodecTable kTable{ORVANE_CODEC_VERSION, Probe, Convert};

}  // namespace
}  // namespace orvane::codec

extern "C" __attribute__((visibility("default"))) const OrvaneCodecTable* orvane_codec_table() {
    return &orvane::codec::kTable;
}
