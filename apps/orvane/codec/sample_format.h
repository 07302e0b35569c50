// The device's sample format: one unsigned byte, 127 for silence.
#ifndef ORVANE_APPS_SAMPLE_FORMAT_H
#define ORVANE_APPS_SAMPLE_FORMAT_H

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace orvane {

constexpr double kDeviceSilence = 127.0;
constexpr double kDeviceScale = 128.0;

// x in [-1, 1] as 127 + round(128 x), clamped to 0..255; no dither. A NaN, which a float
// file can hold and which has no byte value, is silence.
inline uint8_t DeviceSample(double x) {
    if (std::isnan(x)) {
        return static_cast<uint8_t>(kDeviceSilence);
    }
    const double value = kDeviceSilence + std::round(kDeviceScale * x);
    return static_cast<uint8_t>(std::clamp(value, 0.0, 255.0));
}

// DeviceSample(x), counting in clipped the samples the clamp changed.
inline uint8_t DeviceSample(double x, uint64_t& clipped) {
    if (std::isnan(x)) {
        return static_cast<uint8_t>(kDeviceSilence);
    }
    const double value = kDeviceSilence + std::round(kDeviceScale * x);
    if (value < 0.0 || value > 255.0) {
        ++clipped;
    }
    return static_cast<uint8_t>(std::clamp(value, 0.0, 255.0));
}

}  // namespace orvane

#endif
