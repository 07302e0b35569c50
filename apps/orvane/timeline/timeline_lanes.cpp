// The timeline picture's lanes and bars.
#include "timeline/timeline_lanes.h"

#include <algorithm>
#include <array>
#include <string>
#include <utility>

#include "timeline/timeline_layout.h"
#include "timeline/timeline_text.h"

namespace orvane::timeline {

// Turns the run's sounds and refused requests into SVG fragments appended to the caller's stream.
// DrawLanes writes the lane names and dividers, then has Place work out pixel positions, rows and
// label room for all sounds before Bar draws them one by one. Place has to see them all first,
// because a later sound on the same row shortens the label of the one before. BarColour and
// EndName give an ending its colour and its words, and DrawRefused works on its own, needing only
// the scale.
const char* BarColour(Ending how) {
    switch (how) {
        case Ending::kEnded:
            return "#4caf50";
        case Ending::kReplaced:
            return "#ff9800";
        case Ending::kStopped:
            return "#e53935";
        case Ending::kPlaying:
            break;
    }
    return "#9e9e9e";
}

const char* EndName(Ending how) {
    switch (how) {
        case Ending::kEnded:
            return "ended";
        case Ending::kReplaced:
            return "replaced";
        case Ending::kStopped:
            return "stopped";
        case Ending::kPlaying:
            break;
    }
    return "playing at the end of the run";
}

namespace {

// Where a sound sits: its bar and its held line, on one row of its lane.
struct Placed {
    // Points into the vector given to Place, which must outlive the placed entries.
    const Sound* sound = nullptr;
    double start = 0;  // pixels: the bar's or the held line's, whichever is first
    double barFrom = 0;
    double barTo = 0;
    double extentTo = 0;  // bar and held line together
    int row = 0;
    // Pixels from barFrom that the label may use, cut when another sound follows on the row.
    double labelRoom = 0;
};

// Rows: each sound of a lane, in order of its start, on the first row free by then (else the
// one free first), so a sound heard on after the next one took its channel stays in view.
std::vector<Placed> Place(const TimeScale& scale, const std::vector<Sound>& sounds) {
    std::vector<Placed> placed;
    for (const Sound& sound : sounds) {
        Placed p;
        p.sound = &sound;
        // A sound that was never heard gets a bar over its held time instead, so it still shows.
        // Otherwise the bar runs from the first span's start to the last one's end, gaps included.
        const uint32_t from = sound.heard.empty() ? sound.heldFrom : sound.heard.front().from;
        const uint32_t to = sound.heard.empty() ? sound.heldTo : sound.heard.back().to;
        p.barFrom = scale.X(from);
        // A very short sound is widened to stay visible, and the row is then reserved for the
        // widened bar.
        p.barTo = std::max(scale.X(to), p.barFrom + kMinBarWidth);
        p.extentTo = std::max(p.barTo, scale.X(sound.heldTo));
        p.start = std::min(p.barFrom, scale.X(sound.heldFrom));
        placed.push_back(p);
    }
    // Row assignment below relies on start order within a channel. Equal starts keep the order of
    // sounds, so the picture does not vary between runs of the same data.
    std::stable_sort(placed.begin(), placed.end(), [](const Placed& a, const Placed& b) {
        return a.sound->channel != b.sound->channel ? a.sound->channel < b.sound->channel
                                                    : a.start < b.start;
    });
    for (int channel = 0; channel < 4; ++channel) {
        std::array<double, kRows> freeFrom{};
        std::array<Placed*, kRows> last{};
        // X never returns less than the left margin, so -1 marks each row as free for the first
        // sound.
        freeFrom.fill(-1);
        for (Placed& p : placed) {
            if (p.sound->channel != channel) {
                continue;
            }
            int row = 0;
            // A sound that starts exactly where another ends shares its row. With rows free from
            // 300 and 200, a start of 250 goes to row 1.
            while (row < kRows && freeFrom[static_cast<size_t>(row)] > p.start) {
                ++row;
            }
            if (row == kRows) {
                // No row is free, so an overlap is unavoidable; the row that frees first keeps it
                // shortest.
                row = static_cast<int>(std::min_element(freeFrom.begin(), freeFrom.end()) -
                                       freeFrom.begin());
            }
            p.row = row;
            if (last[static_cast<size_t>(row)] != nullptr) {
                Placed& before = *last[static_cast<size_t>(row)];
                // The label stops where the next sound on the row begins: a bar from 200 followed
                // by a start at 260 leaves at most 60 pixels.
                before.labelRoom = std::min(before.labelRoom, p.start - before.barFrom);
            }
            p.labelRoom = p.barTo - p.barFrom;
            freeFrom[static_cast<size_t>(row)] = p.extentTo;
            // The pointer stays valid because placed neither grows nor is reordered after the
            // sort.
            last[static_cast<size_t>(row)] = &p;
        }
    }
    return placed;
}

// The spans in pixels, those less than a pixel apart joined.
std::vector<std::pair<double, double>> Visible(const TimeScale& scale,
                                               const std::vector<Span>& spans) {
    std::vector<std::pair<double, double>> parts;
    for (const Span& span : spans) {
        const double from = scale.X(span.from);
        // Each part is at least a pixel wide. A span from 100 to 100.4 ends at 101, so one
        // starting at 101.5 is joined to it.
        const double to = std::max(scale.X(span.to), from + 1);
        if (!parts.empty() && from - parts.back().second < 1) {
            parts.back().second = std::max(parts.back().second, to);
        } else {
            parts.emplace_back(from, to);
        }
    }
    return parts;
}

void Bar(std::ostringstream& out, const TimeScale& scale, const Placed& p) {
    const Sound& sound = *p.sound;
    // Channel 2, row 1 gives 40 + 2 * 44 + 2 + 20 = 150.
    const double y = kTop + sound.channel * kLaneHeight + 2 + p.row * kRowHeight;
    const char* colour = BarColour(sound.how);
    const bool heard = !sound.heard.empty();
    std::string tip = sound.label;
    // The label is itself the alias or the file name, so whichever equals it is not repeated.
    if (sound.alias != sound.label) {
        tip += " (" + sound.alias + ")";
    }
    if (sound.file != sound.label) {
        tip += ", " + sound.file;
    }
    tip += ", channel " + std::to_string(sound.channel) + ", priority " +
           std::to_string(sound.priority) + ", loop " + std::to_string(sound.loop) + ": heard " +
           (heard ? Spans(sound.heard) : std::string("never")) + "; held " +
           Seconds(sound.heldFrom) + "-" + Seconds(sound.heldTo) + " s; " + EndName(sound.how);
    // The title belongs to the group, so the bar, its held line and its label share one tooltip.
    out << "<g class=\"sound\"><title>" << Escape(tip) << "</title>\n";
    out << "<rect class=\"bar\" x=\"" << p.barFrom << "\" y=\"" << y << "\" width=\""
        << p.barTo - p.barFrom << "\" height=\"" << kBarHeight << "\" rx=\"2\" fill=\"" << colour
        << "\"";
    // An unheard sound has no first or last span to read, so it goes without these attributes.
    if (heard) {
        out << " data-heard-from=\"" << sound.heard.front().from << "\" data-heard-to=\""
            << sound.heard.back().to << "\"";
    }
    out << " data-channel=\"" << sound.channel << "\" data-alias=\"" << Escape(sound.alias) << "\"";
    // The rect is still open here, and each branch must close it: a faint dashed outline for a
    // sound never heard, a pale bar with solid parts on top when gaps are visible, else a solid
    // bar.
    if (!heard) {
        out << " fill-opacity=\"0.15\" stroke=\"" << colour << "\" stroke-dasharray=\"3 2\"/>\n";
    } else if (const std::vector<std::pair<double, double>> parts = Visible(scale, sound.heard);
               parts.size() > 1) {
        // Lighter between the spans: silence of its own, the device released or run dry.
        out << " fill-opacity=\"0.35\"/>\n";
        for (const auto& [from, to] : parts) {
            out << "<rect x=\"" << from << "\" y=\"" << y << "\" width=\"" << to - from
                << "\" height=\"" << kBarHeight << "\" fill=\"" << colour << "\"/>\n";
        }
    } else {
        out << "/>\n";
    }
    // The time it held its channel, a line under the bar.
    out << "<rect class=\"held\" x=\"" << scale.X(sound.heldFrom) << "\" y=\"" << y + kBarHeight + 1
        << "\" width=\"" << std::max(1.0, scale.X(sound.heldTo) - scale.X(sound.heldFrom))
        << "\" height=\"" << kHeldHeight << "\" fill=\"#424242\"/>\n";
    // The text starts 3 pixels inside the bar, and the 6 taken off leaves the same margin at its
    // far end.
    const std::string label = Fit(sound.label, p.labelRoom - 6, kLabelFontSize);
    if (!label.empty()) {
        out << "<text class=\"label\" x=\"" << p.barFrom + 3 << "\" y=\"" << y + kBarHeight - 3.5
            << "\" font-size=\"" << kLabelFontSize << "\">" << Escape(label) << "</text>\n";
    }
    out << "</g>\n";
}

}  // namespace

void DrawLanes(std::ostringstream& out, const TimeScale& scale, const std::vector<Sound>& sounds) {
    for (int c = 0; c < 4; ++c) {
        const double y = kTop + c * kLaneHeight;
        out << "<text class=\"lane\" x=\"8\" y=\"" << y + kLaneHeight / 2 + 4 << "\">channel " << c
            << " (pair " << c / 2 << ")</text>\n";
        // The line under channel 1 is darker because it divides the two pairs.
        out << "<line x1=\"" << kLeft << "\" y1=\"" << y + kLaneHeight << "\" x2=\""
            << kLeft + scale.plotWidth() << "\" y2=\"" << y + kLaneHeight << "\" stroke=\""
            << (c == 1 ? "#999999" : "#e0e0e0") << "\"/>\n";
    }
    for (const Placed& p : Place(scale, sounds)) {
        Bar(out, scale, p);
    }
}

void DrawRefused(std::ostringstream& out, const TimeScale& scale,
                 const std::vector<Refusal>& refused) {
    for (const Refusal& request : refused) {
        const double x = scale.X(request.at);
        // The boundary between the pair's channels: 40 + 44 = 84 for pair 0, 40 + 3 * 44 = 172 for
        // pair 1.
        const double y = kTop + (2 * request.pair + 1) * kLaneHeight;
        std::string tip = "refused at " + Seconds(request.at) + " s: " + request.alias;
        if (request.file != request.alias) {
            tip += " (" + request.file + ")";
        }
        tip += ": " + request.reason;
        // The path starts 6 pixels above that boundary and draws a diamond centred on it, 10 wide
        // and 12 high.
        out << "<g class=\"refused\"><title>" << Escape(tip) << "</title><path d=\"M" << x << ","
            << y - 6 << " l5,6 l-5,6 l-5,-6 z\" fill=\"white\" stroke=\"#b71c1c\" "
            << "stroke-width=\"1.5\"/></g>\n";
    }
}

}  // namespace orvane::timeline
