// The progress line's parts, put together and shortened.
#include "play/progress_text.h"

#include <algorithm>
#include <cstdio>
#include <vector>

namespace orvane {
namespace {

constexpr uint32_t kMsPerSecond = 1000;
constexpr uint32_t kSecondsPerMinute = 60;
constexpr uint32_t kSecondsPerHour = 3600;
constexpr int kMeterCells = 8;
constexpr uint8_t kFullScale = 128;
// The most columns the name of what plays takes before anything else gives way.
constexpr size_t kPlayingColumns = 28;
constexpr const char* kCut = "...";
constexpr const char* kGap = "  ";

// Columns text takes: one for each character (UTF-8 continuation bytes take none).
size_t Columns(const std::string& text) {
    return static_cast<size_t>(std::count_if(text.begin(), text.end(), [](char c) {
        return (static_cast<unsigned char>(c) & 0xC0u) != 0x80u;
    }));
}

// text cut to columns, "..." marking the cut.
std::string Cut(const std::string& text, size_t columns) {
    if (Columns(text) <= columns) {
        return text;
    }
    const size_t keep = columns > 3 ? columns - 3 : 0;
    size_t bytes = 0;
    for (size_t seen = 0; bytes < text.size(); ++bytes) {
        if ((static_cast<unsigned char>(text[bytes]) & 0xC0u) != 0x80u && seen++ == keep) {
            break;
        }
    }
    std::string cut = text.substr(0, bytes);
    cut.append(kCut, std::min<size_t>(3, columns - keep));
    return cut;
}

std::string Meter(uint8_t peak) {
    const int cells = (std::min(peak, kFullScale) * kMeterCells + kFullScale - 1) / kFullScale;
    std::string meter(1, '[');
    meter.append(static_cast<size_t>(cells), '=');
    meter.append(static_cast<size_t>(kMeterCells - cells), ' ');
    meter += ']';
    return meter;
}

// The pieces one after another (appended, not added: GCC 12 warns falsely about a literal
// added to a string in an optimised build).
template <typename... Pieces>
std::string Joined(const Pieces&... pieces) {
    std::string text;
    (text.append(pieces), ...);
    return text;
}

struct Part {
    std::string text;
    int keep;  // the lower, the longer it stays when the line is too long
};

}  // namespace

std::string ClockText(uint32_t ms) {
    const uint32_t seconds = ms / kMsPerSecond;
    const uint32_t hundredths = ms % kMsPerSecond / 10;
    char text[32];
    if (seconds >= kSecondsPerHour) {
        std::snprintf(text, sizeof text, "%u:%02u:%02u.%02u", seconds / kSecondsPerHour,
                      seconds % kSecondsPerHour / kSecondsPerMinute, seconds % kSecondsPerMinute,
                      hundredths);
    } else {
        std::snprintf(text, sizeof text, "%u:%02u.%02u", seconds / kSecondsPerMinute,
                      seconds % kSecondsPerMinute, hundredths);
    }
    return text;
}

std::string ProgressText(const ProgressFields& fields, int columns) {
    std::vector<Part> parts;
    if (!fields.playing.empty()) {
        parts.push_back({Cut(fields.playing, kPlayingColumns), 2});
    }
    parts.push_back({ClockText(fields.playedMs), 0});
    if (fields.wholeMs && *fields.wholeMs > 0) {
        const uint32_t whole = *fields.wholeMs;
        const uint32_t played = std::min(fields.playedMs, whole);
        parts.push_back({Joined("/ ", ClockText(whole)), 7});
        parts.push_back({Joined(std::to_string(uint64_t{played} * 100 / whole), "%"), 1});
        parts.push_back({Joined(ClockText(whole - played), " left"), 3});
    }
    parts.push_back({Meter(fields.peak), 4});
    parts.push_back({Joined("clipped ", std::to_string(fields.clipped)), 5});
    parts.push_back({Joined("underruns ", std::to_string(fields.underruns)), 6});
    parts.push_back({Joined("channels ", std::to_string(fields.channels), "/4"), 8});
    parts.push_back(
        {Joined("queued ", std::to_string(fields.queued), "/", std::to_string(fields.buffers)), 9});

    const size_t room = static_cast<size_t>(std::max(columns - 1, 1));
    const auto joined = [&parts] {
        std::string line;
        for (const Part& part : parts) {
            if (!line.empty()) {
                line += part.text.starts_with("/ ") ? " " : kGap;
            }
            line += part.text;
        }
        return line;
    };
    std::string line = joined();
    while (Columns(line) > room && parts.size() > 1) {
        // The part least needed goes first; of equals, the one furthest right.
        auto least = parts.begin();
        for (auto part = parts.begin(); part != parts.end(); ++part) {
            if (part->keep >= least->keep) {
                least = part;
            }
        }
        if (least->keep == 0) {
            break;
        }
        parts.erase(least);
        line = joined();
    }
    return Cut(line, room);
}

}  // namespace orvane
