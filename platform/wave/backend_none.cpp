// The "none" wave backend: there is no device, so waveOutGetNumDevs gives 0.
#include "wave/wave_backend.h"

namespace ovplatform {

// Every operation is the table's default: no devices, nothing to open.
const WaveBackend kNoneWaveBackend = {
    .name = "none",
    .description = "no wave output device",
};

}  // namespace ovplatform
