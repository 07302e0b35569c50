// The mixer (see mixer.h).
#include "sound/mixer.h"

#include <cstring>

namespace ovaudio {

void MixReference(uint8_t* output, unsigned count, const uint8_t* const inputs[kMaxMixInputs],
                  uint8_t* work, size_t length) {
    if (count < 1 || count > kMaxMixInputs) {
        return;
    }
    if (count == 1) {
        std::memmove(output, inputs[0], length);
        return;
    }
    for (size_t i = 0; i < length; ++i) {
        int sum = inputs[0][i];
        for (unsigned k = 1; k < count; ++k) {
            sum += inputs[k][i] - 127;
        }
        work[i] = static_cast<uint8_t>(sum < 0 ? 0 : (sum > 255 ? 255 : sum));
    }
    std::memmove(output, work, length);
}

void Mix(uint8_t* output, unsigned count, const uint8_t* const inputs[kMaxMixInputs], uint8_t* work,
         size_t length) {
    MixReference(output, count, inputs, work, length);
}

}  // namespace ovaudio
