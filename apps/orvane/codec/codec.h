// Decoding any sound file libsndfile reads and converting it to the device format (PCM, mono,
// 11025 Hz, 8-bit unsigned, silence at 127). libsndfile and libsoxr live in a module of their
// own (orvane-codec.so) that these functions load on first use, so that commands which never
// decode do not load them.
#ifndef ORVANE_APPS_CODEC_H
#define ORVANE_APPS_CODEC_H

#include <cstdint>
#include <functional>
#include <span>
#include <string>

namespace orvane::codec {

// What libsndfile reports of a file.
struct AudioInfo {
    std::string container;  // the major format's name, e.g. "FLAC (Free Lossless Audio Codec)"
    std::string encoding;   // the subtype's name, e.g. "Signed 16 bit PCM"
    int rate = 0;           // frames per second
    int channels = 0;
    int64_t frames = 0;  // per channel
    double seconds = 0;  // frames / rate
};

// Opens path with libsndfile and fills info. False with error set (one line: the library's
// reason made readable, or why the codec module cannot be loaded) when path is not a regular
// file, cannot be decoded, or has no rate or no channels.
bool Probe(const std::string& path, AudioInfo& info, std::string& error);

struct ConvertSettings {
    double gainDb = 0;                          // applied before quantising; finite
    std::function<void(double done)> progress;  // called now and then with done in [0, 1]
    uint64_t* clipped = nullptr;  // when set: the samples the quantiser clamped to 0 or 255
};

// Receives the device samples in blocks (each at most kSinkBlockSamples). Returns false to
// stop: Convert then returns false and leaves error as the sink set it.
using SampleSink = std::function<bool(std::span<const uint8_t> samples, std::string& error)>;
constexpr size_t kSinkBlockSamples = 64 * 1024;

// Decodes path, mixes it down to mono, resamples it to 11025 Hz with libsoxr, applies the gain
// and quantises each sample x to 127 + round(128 x), clamped, without dither; hands the result
// to sink in blocks. Memory stays flat in the input's length. A file already in the device
// format (PCM 8-bit unsigned mono 11025 Hz WAVE) with no gain gives an identical copy of its
// samples. The samples sink receives add up to DeviceSamples(info) of the probe, fewer only
// when the file holds fewer frames than it claims. False with error set (one line) when the
// file cannot be decoded, its rate is one the resampler cannot convert (see RateSupported),
// or the sink stops.
bool Convert(const std::string& path, const ConvertSettings& settings, const SampleSink& sink,
             std::string& error);

// How many device samples a file of info converts to: frames * 11025 / rate, rounded to the
// nearest. Known before anything is read, for sizing and for refusing what is too large.
uint64_t DeviceSamples(const AudioInfo& info);

// Whether rate converts to 11025 Hz: 44 Hz to 2822400 Hz, a ratio of at most 256 either way.
// False with error set ("1 Hz is below the lowest rate converted, 44 Hz" and the like).
bool RateSupported(int rate, std::string& error);

}  // namespace orvane::codec

#endif
