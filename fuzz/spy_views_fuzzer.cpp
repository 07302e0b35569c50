// Fuzz target: the spy's capture packet and sequence picture. Arbitrary names (any bytes) and
// arbitrary records, as a broken host or the fuzzers' own records make them, go into both,
// marked malformed by the spy's own check as the spy marks them.
// Each packet must hold its header, the record byte for byte and each name it refers to once;
// the picture must be UTF-8 without a byte XML refuses, with every '<' one of its own tags and
// every '&' one of its own entities.
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/fuzz_input.h"
#include "fuzz/fuzz_support.h"
#include "spy/record_check.h"
#include "spy/sinks/capture_packet.h"
#include "spy/sinks/sequence_sink.h"

namespace {

using orvane::spy::Arrival;
using orvane::spy::Delivery;

constexpr int kMaxNames = 24;
constexpr int kMaxDeliveries = 48;

// An id without an entry gives an empty text. The views point into the map's strings, so the map
// is filled before the first delivery and left alone afterwards.
class Names final : public orvane::spy::NameBook {
  public:
    std::string_view Text(NameId id) const override {
        const auto found = texts_.find(id);
        return found == texts_.end() ? std::string_view() : std::string_view(found->second);
    }
    std::map<NameId, std::string> texts_;
};

// Reads from the highest byte down: 34 12 gives 0x12, then 0x1200 | 0x34 = 0x1234. It checks no
// bounds, so callers first make sure that at + width lies inside the packet.
uint32_t Little(const std::vector<uint8_t>& bytes, size_t at, int width) {
    uint32_t value = 0;
    for (int i = width - 1; i >= 0; --i) {
        value = value << 8 | bytes[at + static_cast<size_t>(i)];
    }
    return value;
}

void CheckPacket(const Delivery& d, const Names& names) {
    std::vector<uint8_t> packet;
    orvane::spy::AppendCapturePacket(d, names, packet);
    const size_t record = orvane::spy::kCaptureHeaderSize;
    // This check has to come first, because the comparisons and fixed-offset reads below rely on
    // the header and record being there.
    FUZZ_CHECK(packet.size() >= record + kMessageSize);
    FUZZ_CHECK(std::memcmp(packet.data(), "OVSP", 4) == 0);
    FUZZ_CHECK(Little(packet, 28, 2) == d.port && Little(packet, 30, 2) == d.fromPort);
    FUZZ_CHECK(std::memcmp(packet.data() + record, &d.record, kMessageSize) == 0);
    std::set<NameId> seen;
    size_t at = record + kMessageSize;
    // The header holds the number of names at byte 36. Each entry is a 2-byte id, a 2-byte length
    // and the text, so a 5-byte name moves the position by 9.
    for (uint32_t n = Little(packet, 36, 2); n > 0; --n) {
        FUZZ_CHECK(at + 4 <= packet.size());
        const auto id = static_cast<NameId>(Little(packet, at, 2));
        const uint32_t length = Little(packet, at + 2, 2);
        FUZZ_CHECK(at + 4 + length <= packet.size());
        // The insertion happens inside the check and fails on an id seen before.
        FUZZ_CHECK(seen.insert(id).second);
        FUZZ_CHECK(std::string_view(reinterpret_cast<const char*>(packet.data() + at + 4),
                                    length) == names.Text(id));
        at += 4 + length;
    }
    // The entries must end exactly where the packet does, so surplus bytes after the last name
    // fail as well.
    FUZZ_CHECK(at == packet.size());
}

// Looks at the lead and continuation bits of each sequence, not at the character it encodes.
bool ValidUtf8AndAllowed(const std::string& text) {
    for (size_t i = 0; i < text.size();) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c < 0x80) {
            // Newline is the one control character below 0x20 that passes; a tab or carriage
            // return fails.
            if (c < 0x20 && c != '\n') {
                return false;
            }
            ++i;
            continue;
        }
        // 0xE2 masked with 0xF0 is 0xE0, so three bytes are expected. A continuation byte in lead
        // position, such as 0x80, and 0xFF match no pattern and give 0.
        const size_t length = (c & 0xE0) == 0xC0   ? 2
                              : (c & 0xF0) == 0xE0 ? 3
                              : (c & 0xF8) == 0xF0 ? 4
                                                   : 0;
        // Refusing 0 keeps the loop from standing still, and the length test keeps the reads below
        // inside the text.
        if (length == 0 || i + length > text.size()) {
            return false;
        }
        for (size_t k = 1; k < length; ++k) {
            if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) {
                return false;
            }
        }
        i += length;
    }
    return true;
}

void CheckPicture(const std::string& svg) {
    FUZZ_CHECK(svg.rfind("<svg ", 0) == 0);
    FUZZ_CHECK(ValidUtf8AndAllowed(svg));
    // The character after a tag's name is part of the entry, so "g " does not accept a longer name
    // that begins with g. The entry "/" accepts every closing tag.
    static const char* const kTags[] = {"svg ",  "rect ", "defs>", "/",      "marker ", "path ",
                                        "text ", "g ",    "g>",    "title>", "line "};
    for (size_t at = svg.find('<'); at != std::string::npos; at = svg.find('<', at + 1)) {
        bool known = false;
        for (const char* tag : kTags) {
            known = known || svg.compare(at + 1, std::strlen(tag), tag) == 0;
        }
        FUZZ_CHECK(known);
    }
    // These are the five entities XML predefines; a numeric reference such as &#10; would fail. A
    // name with a bare & fails too, unless one of these happens to follow it.
    static const char* const kEntities[] = {"amp;", "lt;", "gt;", "quot;", "apos;"};
    for (size_t at = svg.find('&'); at != std::string::npos; at = svg.find('&', at + 1)) {
        bool known = false;
        for (const char* entity : kEntities) {
            known = known || svg.compare(at + 1, std::strlen(entity), entity) == 0;
        }
        FUZZ_CHECK(known);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::Input in(data, size);
    Names names;
    const int count = static_cast<int>(in.Below(kMaxNames + 1));
    // Ids start at 1 because 0 means no name.
    for (int id = 1; id <= count; ++id) {
        names.texts_[static_cast<NameId>(id)] = in.Bytes(in.U8());
    }
    // The process id keeps fuzzers running side by side from writing to the same picture.
    const std::string path = (std::filesystem::temp_directory_path() /
                              ("spy-views-fuzz-" + std::to_string(getpid()) + ".svg"))
                                 .string();
    std::string error;
    auto sink = orvane::spy::MakeSequenceSink(path, &error, in.U8() % 2 == 1);
    FUZZ_CHECK(sink != nullptr);
    for (int i = 0; i < kMaxDeliveries && !in.Empty(); ++i) {
        Delivery d;
        d.sequence = static_cast<uint64_t>(i + 1);
        d.arrival = static_cast<Arrival>(in.Below(3));
        // The range is 0 to count + 2. With 7 names that is 0 to 9: no port, the seven named ones,
        // and 8 and 9, which have no text.
        d.port = static_cast<PortId>(in.Below(static_cast<uint32_t>(count) + 3));
        d.fromPort = static_cast<PortId>(in.Below(static_cast<uint32_t>(count) + 3));
        d.deliveredMs = in.U32();
        d.delayMs = in.U32();
        const std::string bytes = in.Bytes(kMessageSize);
        // Near the end of the input fewer than 392 bytes may come back, so the copy takes the size
        // received and leaves the rest of the record as it was.
        std::memcpy(&d.record, bytes.data(), bytes.size());
        d.malformed = orvane::spy::IsMalformed(d.record);  // as the spy marks it for its sinks
        CheckPacket(d, names);
        sink->Deliver(d, names);
    }
    // Finish must come before the file is read back, since the check needs the complete picture.
    sink->Finish(names);
    std::ifstream file(path, std::ios::binary);
    CheckPicture({std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()});
    std::filesystem::remove(path);
    return 0;
}
