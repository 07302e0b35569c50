// The "none" wave backend: there is no device, so waveOutGetNumDevs gives 0.
#include "wave/wave_backend.h"

namespace ovplatform {

const WaveBackend kNoneWaveBackend = {
    .name = "none",
    .description = "no wave output device",
    .select = nullptr,
    .deselect = nullptr,
    .deviceCount = nullptr,  // the default: no devices
    .queryFormat = nullptr,
    .open = nullptr,
    .close = nullptr,
    .lock = nullptr,
    .unlock = nullptr,
    .update = nullptr,
    .written = nullptr,
    .reset = nullptr,
    .underruns = nullptr,
};

}  // namespace ovplatform
