// Forwards to tests/platform/mmio/riff_fixtures.h, where the RIFF fixtures live now; kept
// while the sound tests include them by this path.
#include "tests/platform/mmio/riff_fixtures.h"
