// The host's tap on the open device (PlatformSetWaveTap): each buffer as it is written, and a
// note of each buffer the device returns, reported later on the host's thread.
#ifndef ORVANE_PLATFORM_WAVE_WAVE_TAP_H
#define ORVANE_PLATFORM_WAVE_WAVE_TAP_H

#include <cstddef>

#include "wave/wave_device.h"

namespace ovplatform {

// Returned buffers whose report may wait; more drop the oldest.
constexpr size_t kTapWaiting = 64;

// Whether a tap is installed.
bool TapInstalled();
// A backend was selected: sequences start again at 1.
void TapSelected();
// device has opened: no gap is owed to the buffers before its first.
void TapOpened(const WaveDevice& device);
// header has just been queued (under the device lock): numbers it and notes its time.
void TapQueued(WAVEHDR& header);
// header is being returned with playedBytes of it played (under the device lock, on any
// thread): notes the report.
void TapReturned(const WaveDevice& device, const WAVEHDR& header, DWORD playedBytes);
// Takes up to max waiting reports, oldest first (under the device lock). How many.
size_t TapTakeReturned(PLATFORMWAVEBUFFER* out, size_t max);
// Calls the tap (not under a lock, on the host's thread). written: header has been queued.
void TapReportWritten(const WAVEHDR& header);
void TapReportPlayed(const PLATFORMWAVEBUFFER& buffer);

}  // namespace ovplatform

#endif
