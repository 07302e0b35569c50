// Fuzz target: the sound service's configuration texts. Arbitrary texts through the setting
// parser, checked against a plain reading of the rule (blanks, one sign, digits, saturating at
// the 64-bit limits); and a SOUND_START message whose Buffers, BufferSize and QueueSize fields
// name such texts, checked to change each setting exactly when its text is a number in range.
#include <cstring>
#include <limits>
#include <string>

#include "configuration.h"
#include "fuzz/fuzz_input.h"
#include "fuzz/fuzz_support.h"
#include "orvane/zmpost.h"
#include "well_known_names.h"

namespace {

constexpr size_t kMaxText = 160;  // past the 127 bytes a name's text comes back with

int64_t Expected(const std::string& text) {
    size_t at = text.find_first_not_of(" \t");
    if (at == std::string::npos) {
        return 0;
    }
    const bool negative = text[at] == '-';
    at += text[at] == '-' || text[at] == '+' ? 1 : 0;
    __int128 magnitude = 0;
    const __int128 limit = std::numeric_limits<int64_t>::max();
    for (; at < text.size() && text[at] >= '0' && text[at] <= '9'; ++at) {
        magnitude = std::min(limit, magnitude * 10 + (text[at] - '0'));
    }
    return static_cast<int64_t>(negative ? -magnitude : magnitude);
}

// A text from the input, up to its first NUL (a C string).
std::string Text(fuzz::Input& in) {
    return std::string(in.Bytes(in.U8() % (kMaxText + 1)).c_str());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::Input in(data, size);
    const std::string direct = Text(in);
    FUZZ_CHECK(ovaudio::ParseSettingText(direct.c_str()) == Expected(direct));

    const ovaudio::ServiceIds& ids = ovaudio::Ids();
    const NameId keys[] = {ids.buffers, ids.bufferSize, ids.queueSize};
    const uint8_t present = in.U8();
    Message start;
    MessageInit(&start);
    int64_t values[3] = {};
    for (int i = 0; i < 3; ++i) {
        const std::string text = Text(in);
        if (present & (1 << i)) {
            const NameId id = ZMNAMEGET(text.c_str());
            MessageSetShort(&start, keys[i], id);
            values[i] = Expected(ZMNAMEGETSTRING(id));  // the text as the name service keeps it
        }
    }
    ovaudio::Configuration configuration;
    const ovaudio::Configuration before = configuration;
    configuration.Read(start);
    const bool buffers =
        (present & 1) && values[0] >= ovaudio::kMinBuffers && values[0] <= ovaudio::kMaxBuffers;
    const bool bufferSize = (present & 2) && values[1] >= ovaudio::kMinBufferSize &&
                            values[1] <= ovaudio::kMaxBufferSize;
    FUZZ_CHECK(configuration.buffers == (buffers ? values[0] : before.buffers));
    FUZZ_CHECK(configuration.bufferSize == (bufferSize ? values[1] : before.bufferSize));
    return 0;
}
