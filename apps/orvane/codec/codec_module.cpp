// The codec module: decodes with libsndfile (codec_decoder.h), mixes down to mono, resamples
// with libsoxr (codec_resampler.h) and quantises to the device format (codec_device_output.h),
// streaming in blocks so that memory stays flat in the input's length; and its table of
// functions. The host loads it only when a command decodes (codec.cpp).
#include <sndfile.h>
#include <soxr.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <new>
#include <string>
#include <vector>

#include "codec/codec_decoder.h"
#include "codec/codec_device_output.h"
#include "codec/codec_module.h"
#include "codec/codec_resampler.h"
#include "codec/sample_format.h"

namespace orvane::codec {
namespace {

// Interleaved samples decoded at a time: 1 MB of floats, at least 256 frames of the most
// channels libsndfile opens (1024).
constexpr size_t kDecodeSamples = 256 * 1024;
constexpr int kDeviceRate = static_cast<int>(ovaudio::kDeviceRate);

// One conversion from path to sink. Construction opens the file and fixes the most samples the
// output may emit; Run then loops over blocks: ReadFrames decodes, MixDown averages the channels,
// Emit resamples if needed, and Quantise applies the gain and puts bytes into output_, which calls
// the sink. A false from the sink travels back up as ORVANE_CODEC_STOPPED, while decoding and
// resampling errors are thrown as Failure. Run consumes the file and its counters, so an object
// serves for one run.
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
        // Taken before the rate check and the float path, so that a file already in the device
        // format is copied byte for byte when there is no gain.
        if (IsDeviceFormat(info_)) {
            return CopyDevice();
        }
        CheckRate(info_.samplerate);
        // Without a resampler Emit quantises the mono samples directly.
        if (info_.samplerate != kDeviceRate) {
            resampler_ = MakeResampler(info_.samplerate);
        }
        const size_t channels = static_cast<size_t>(info_.channels);
        // Whole frames only: 2 channels give 131072 frames a block, 3 give 87381 with one sample
        // of the budget unused. Open has ruled out zero channels, so the division holds.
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
        // The resampler holds back samples until it learns that the input has ended; without this
        // call the tail of the sound would be lost.
        if (resampler_ && !Emit(nullptr, 0)) {
            return ORVANE_CODEC_STOPPED;
        }
        // Counts the frames really read, not those the header claims, so a truncated file is not
        // filled up with silence. 44101 frames read at 44100 Hz give 11025 samples. PadTo also
        // hands over the last, partly filled block.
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
            // Comes before the end test, as a failed read may also return nothing and would
            // otherwise pass for the end of the file.
            CheckRead();
            if (got <= 0) {
                break;
            }
            // In this format a frame is one byte, so the bytes read are also the frames read.
            read_ += got;
            for (sf_count_t i = 0; i < got; ++i) {
                const uint8_t byte = bytes[static_cast<size_t>(i)];
                // Without gain the byte skips the quantiser and never counts as clipped. At +20 dB
                // gain_ is 10, so a byte of 137, 10 above silence, becomes 227, 100 above it.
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

    // Returns the frames decoded, 0 at the end of the file. The quiet scope covers just the
    // library call, so progress and sink output stay visible.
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

    // Averages instead of summing, so the mix cannot exceed the loudest channel: 0.5 and -0.1 give
    // 0.2.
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
        // A null input tells soxr that no more will come; an empty block with a non-null pointer
        // does not.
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
            // A full output buffer may mean that more is waiting, so the loop goes round again
            // even when all input is taken. When flushing, only a call that makes nothing shows
            // that the resampler is empty.
            const bool drained = flush ? made == 0 : offered == count && made < resampled_.size();
            if (drained) {
                return true;
            }
        }
    }

    // The gain is applied here, after resampling and in double, and DeviceSample adds to clipped_
    // when it clamps.
    bool Quantise(const float* samples, size_t count) {
        for (size_t i = 0; i < count; ++i) {
            if (!output_.Put(DeviceSample(static_cast<double>(samples[i]) * gain_, clipped_))) {
                return false;
            }
        }
        return true;
    }

    void Progress() {
        // An empty file reports no progress, which also avoids dividing by zero; the cap keeps the
        // share within 1 if more frames arrive than were claimed.
        if (progress_ != nullptr && info_.frames > 0) {
            progress_(context_, std::min(1.0, static_cast<double>(read_) /
                                                  static_cast<double>(info_.frames)));
        }
    }

    // Members are initialised in this order, and it matters: Open fills info_ while file_ is being
    // built, and output_ then needs its frames and rate. Declared after file_, info_ would be
    // reset once Open had filled it.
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
        // Through "%s", so a percent sign in the reason stays plain text; a reason too long for
        // the buffer is cut and still terminated.
        std::snprintf(error, size, "%s", reason.c_str());
    }
}

// Runs body, turning a Failure or an exhausted memory into ORVANE_CODEC_FAILED.
template <typename Body>
int Guarded(char* error, size_t errorSize, Body body) {
    // Exceptions end here and the caller across the C table sees only a result code. The body's
    // locals are destroyed on the way out, which closes the file.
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
        // Throws before *info is touched, so a file that cannot be opened leaves the caller's
        // struct as it was. The rate limits are not checked here: probing reports rates that
        // Convert refuses.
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
        // Refused before the file is opened, since a NaN or infinite gain would spoil every scaled
        // sample.
        if (!std::isfinite(gainDb)) {
            throw Failure{"the gain is not a finite number"};
        }
        Conversion conversion(path, gainDb, sink, progress, context);
        const int result = conversion.Run();
        // Reached on a stop as well as on success; when Run throws, the count stays at the 0 set
        // above.
        if (clipped != nullptr) {
            *clipped = conversion.clipped();
        }
        return result;
    });
}

// Static storage, so the pointer the host receives stays valid as long as the module is loaded.
constexpr OrvaneCodecTable kTable{ORVANE_CODEC_VERSION, Probe, Convert};

}  // namespace
}  // namespace orvane::codec

// C linkage keeps the name unmangled, to match the ORVANE_CODEC_TABLE_FUNCTION string the host
// gives dlsym; default visibility exports it even in a build that hides symbols.
extern "C" __attribute__((visibility("default"))) const OrvaneCodecTable* orvane_codec_table() {
    return &orvane::codec::kTable;
}
