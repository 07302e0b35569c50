// The device format: PCM, mono, 8 bits, 11025 samples per second.
#include "wave/device_format.h"

namespace ovplatform {

// Builds the device format from the shared constants and tests a caller's format against that same
// record, so the two can't drift apart.
PCMWAVEFORMAT DeviceFormat() {
    PCMWAVEFORMAT format{};
    format.wf.wFormatTag = WAVE_FORMAT_PCM;
    format.wf.nChannels = kDeviceChannels;
    format.wf.nSamplesPerSec = kDeviceRate;
    // One byte per sample frame makes this 11025 * 1 = 11025.
    format.wf.nAvgBytesPerSec = kDeviceRate * kDeviceBlockAlign;
    format.wf.nBlockAlign = kDeviceBlockAlign;
    format.wBitsPerSample = kDeviceBits;
    return format;
}

// The derived fields must match too: a format with the right rate but an nAvgBytesPerSec of 0
// gives WAVERR_BADFORMAT.
MMRESULT CheckDeviceFormat(const PCMWAVEFORMAT& format) {
    const PCMWAVEFORMAT device = DeviceFormat();
    const bool same = format.wf.wFormatTag == device.wf.wFormatTag &&
                      format.wf.nChannels == device.wf.nChannels &&
                      format.wf.nSamplesPerSec == device.wf.nSamplesPerSec &&
                      format.wf.nAvgBytesPerSec == device.wf.nAvgBytesPerSec &&
                      format.wf.nBlockAlign == device.wf.nBlockAlign &&
                      format.wBitsPerSample == device.wBitsPerSample;
    return same ? MMSYSERR_NOERROR : WAVERR_BADFORMAT;
}

}  // namespace ovplatform
