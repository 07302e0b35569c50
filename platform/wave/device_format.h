// The one format every wave device of this layer plays, and the check of a caller's format.
#ifndef ORVANE_PLATFORM_WAVE_DEVICE_FORMAT_H
#define ORVANE_PLATFORM_WAVE_DEVICE_FORMAT_H

#include "orvane/platform/waveout.h"

namespace ovplatform {

constexpr WORD kDeviceChannels = 1;
constexpr DWORD kDeviceRate = 11025;  // samples per second
constexpr WORD kDeviceBits = 8;
constexpr WORD kDeviceBlockAlign = kDeviceChannels * kDeviceBits / 8;
// Unsigned 8-bit samples are silent at 127, not 128, throughout the system.
constexpr unsigned char kSilence = 127;

// The device format as a record.
PCMWAVEFORMAT DeviceFormat();
// NOERROR when format is the device format; WAVERR_BADFORMAT otherwise.
MMRESULT CheckDeviceFormat(const PCMWAVEFORMAT& format);

}  // namespace ovplatform

#endif
