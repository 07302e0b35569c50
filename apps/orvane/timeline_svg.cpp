// The timeline picture: plain SVG, one group per part, sized to the run. Text is never wider
// than its room: a bar's label is cut to fit its bar (the whole in the bar's tooltip), by a
// width estimate on the generous side of common sans-serif fonts.
#include "timeline_svg.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <sstream>
#include <string_view>

#include "printable_text.h"

namespace orvane {
namespace {

// Draws the record of one run as a single SVG text and can write it to a file. Sounds are given a
// row and label room in pixels, then drawn as bars with tooltips; axis, refusals, level strip,
// queue strip and underruns go to the same stream around them. Times become x positions through
// one clamped mapping, so the parts line up. Outside names are made printable, cut by estimated
// width where room is short, and escaped last. The vertical positions are members set at the start
// of drawing, and the legend is laid out first because the picture's height depends on it.
constexpr double kLeft = 140;  // room for the lane names, "channel 0 (pair 0)"
constexpr double kRight = 40;  // room for half the last axis label
constexpr double kTop = 40;
constexpr double kRowHeight = 20;  // a lane has two rows, so a sound heard after its channel
constexpr int kRows = 2;           // went to the next one does not hide behind it
constexpr double kLaneHeight = kRows * kRowHeight + 4;
constexpr double kBarHeight = 14;
constexpr double kHeldHeight = 2;
constexpr double kLevelHeight = 40;
constexpr double kQueueHeight = 60;
constexpr double kGap = 16;
// A sound of 100 ms in a run of 10 minutes would be half a pixel wide at 3000 pixels; this keeps
// it visible.
constexpr double kMinBarWidth = 3;
constexpr double kFontSize = 12;
constexpr double kLabelFontSize = 11;
constexpr double kMsPerSecond = 1000;
constexpr int kMaxAxisLabels = 15;
constexpr double kClipTick = 4;  // pixels of each clipped column's marks
constexpr double kPixelsPerSecond = 40;
constexpr int kMinPlotWidth = 1000;
constexpr int kMaxPlotWidth = 3000;

const char* BarColour(Outcome how) {
    switch (how) {
        case Outcome::kEnded:
            return "#4caf50";
        case Outcome::kReplaced:
            return "#ff9800";
        case Outcome::kStopped:
            return "#e53935";
        case Outcome::kPlaying:
            break;
    }
    // Reached for kPlaying and for a value outside the enum; the switch has no default, so a
    // compiler can warn when a new outcome is not handled.
    return "#9e9e9e";
}

const char* EndName(Outcome how) {
    switch (how) {
        case Outcome::kEnded:
            return "ended";
        case Outcome::kReplaced:
            return "replaced";
        case Outcome::kStopped:
            return "stopped";
        case Outcome::kPlaying:
            break;
    }
    return "playing at the end of the run";
}

// Text for the picture's XML: names from outside shown as on the terminal (printable_text.h),
// which leaves only characters XML allows, and the markup characters as entities.
std::string Escape(std::string_view text) {
    std::string out;
    for (char c : Printable(text)) {
        switch (c) {
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '&':
                out += "&amp;";
                break;
            // Needed because the alias also goes into a double-quoted attribute, not just between
            // tags.
            case '"':
                out += "&quot;";
                break;
            default:
                out += c;
        }
    }
    return out;
}

// A character's advance in em, rounded up from the wider common sans-serif fonts.
double CharEm(unsigned char c) {
    if (c >= 0x80) {
        return 1.0;  // a byte of a multi-byte character: counted as if each were one
    }
    if (std::strchr("iljI.,:;|!'", c) != nullptr) {
        return 0.32;
    }
    if (std::strchr("frt ()-[]/", c) != nullptr) {
        return 0.45;
    }
    if (std::strchr("mwMW@%", c) != nullptr) {
        return 1.02;
    }
    if ((c >= 'A' && c <= 'Z') || c == '#' || c == '&' || c == '_') {
        return 0.86;
    }
    return 0.66;
}

// The sum of per-byte estimates, without kerning. At size 12, "underrun" has six characters of
// 0.66 and two of 0.45, so 4.86 em or 58.32 pixels.
double TextWidth(std::string_view text, double fontSize) {
    double em = 0;
    for (char c : text) {
        em += CharEm(static_cast<unsigned char>(c));
    }
    return em * fontSize;
}

// The longest start of text, as Escape shows it, that fits width, with "..." when cut; empty
// when not even one character does.
std::string Fit(const std::string& raw, double width, double fontSize) {
    // Measured on the printable form but before escaping, so entities neither count by their
    // spelled-out length nor get cut in half; callers escape the result.
    const std::string text = Printable(raw);
    if (TextWidth(text, fontSize) <= width) {
        return text;
    }
    const double dots = TextWidth("...", fontSize);
    std::string cut;
    double used = 0;
    for (char c : text) {
        const double w = CharEm(static_cast<unsigned char>(c)) * fontSize;
        // Room for the dots is kept at each step. With "abcdef" at size 11 and width 40 the whole
        // needs 41.25; the dots take 10.56 and each of the first letters 7.26, so four letters fit
        // at 39.60 and the result is "abcd...".
        if (used + w + dots > width) {
            break;
        }
        cut += c;
        used += w;
    }
    while (!cut.empty() && (static_cast<unsigned char>(cut.back()) & 0xC0) == 0x80) {
        cut.pop_back();  // no half of a multi-byte character
    }
    // After the continuation bytes the lead byte goes too, so a multi-byte character at the end is
    // removed whether or not it was complete, and the dots follow a whole character.
    if (!cut.empty() && (static_cast<unsigned char>(cut.back()) & 0xC0) == 0xC0) {
        cut.pop_back();
    }
    // Also the way out for a negative width: nothing fits, and the result is empty rather than
    // just dots.
    return cut.empty() ? std::string() : cut + "...";
}

std::string Seconds(uint32_t ms) {
    std::ostringstream out;
    out.precision(3);
    out << std::fixed << ms / kMsPerSecond;
    return out.str();
}

constexpr size_t kSpansNamed = 4;  // more are told as a count

std::string Spans(const std::vector<Span>& spans) {
    if (spans.size() > kSpansNamed) {
        return Seconds(spans.front().from) + "-" + Seconds(spans.back().to) + " s in " +
               std::to_string(spans.size()) + " spans";
    }
    std::string text;
    for (size_t i = 0; i < spans.size(); ++i) {
        text += (i == 0                  ? ""
                 : i + 1 == spans.size() ? " and "
                                         : ", ") +
                Seconds(spans[i].from) + "-" + Seconds(spans[i].to) + " s";
    }
    return text;
}

// Runs longer than this are labelled on a clock (m:ss, or h:mm:ss past an hour).
constexpr uint32_t kClockAxisMs = 120'000;
constexpr uint32_t kHourMs = 3'600'000;

// The axis step in milliseconds, for at most kMaxAxisLabels labels: 1, 2 or 5 times a power
// of ten, or on a clock a step a clock reads easily (10 s, 15 s, 30 s, 1, 2, 5, 10, 15, 30
// minutes, hours).
uint32_t AxisStep(uint32_t spanMs) {
    if (spanMs > kClockAxisMs) {
        constexpr uint64_t kSecond = 1000;
        constexpr uint64_t kMinute = 60 * kSecond;
        // Tried from small to large, so the first that fits gives the densest axis. A run of 150 s
        // would need 16 labels at 10 s, so it gets 15 s and 11 labels.
        for (const uint64_t step : {10 * kSecond, 15 * kSecond, 30 * kSecond, kMinute, 2 * kMinute,
                                    5 * kMinute, 10 * kMinute, 15 * kMinute, 30 * kMinute}) {
            if (spanMs / step + 1 <= kMaxAxisLabels) {
                return static_cast<uint32_t>(step);
            }
        }
        // Reached from 7.5 hours on, where even 30 minute steps would give 16 labels. It ends by
        // 80 hours at the latest, since a 32-bit count of milliseconds is under 1194 hours.
        for (uint64_t hours = 1;; ++hours) {
            if (spanMs / (hours * kHourMs) + 1 <= kMaxAxisLabels) {
                return static_cast<uint32_t>(hours * kHourMs);
            }
        }
    }
    // Steps run 1, 2, 5, 10, 20, 50 and so on. For 25000 ms, 1000 gives 26 labels and 2000 gives
    // 13, so the step is 2 s.
    for (uint64_t power = 1;; power *= 10) {
        for (uint64_t factor : {1, 2, 5}) {
            const uint64_t step = factor * power;
            if (spanMs / step + 1 <= kMaxAxisLabels) {
                return static_cast<uint32_t>(step);
            }
        }
    }
}

// A label at ms: seconds ("2.5 s") on a short run's axis, m:ss or h:mm:ss on a long one's.
std::string AxisLabel(uint32_t ms, uint32_t step, uint32_t spanMs) {
    if (spanMs > kClockAxisMs) {
        // Nothing is lost by dropping the milliseconds: on the clock axis steps are whole seconds,
        // at least 10 s.
        const uint32_t seconds = ms / 1000;
        char text[32];
        if (spanMs > kHourMs) {
            std::snprintf(text, sizeof text, "%u:%02u:%02u", seconds / 3600, seconds % 3600 / 60,
                          seconds % 60);
        } else {
            std::snprintf(text, sizeof text, "%u:%02u", seconds / 60, seconds % 60);
        }
        return text;
    }
    // Just enough decimals to tell neighbouring labels apart: a step of 500 ms gives one, so 2500
    // ms reads "2.5 s"; steps of 1, 2 and 5 ms need all three.
    const int decimals = step >= 1000 ? 0 : step >= 100 ? 1 : step >= 10 ? 2 : 3;
    std::ostringstream out;
    out.precision(decimals);
    out << std::fixed << ms / kMsPerSecond << " s";
    return out.str();
}

// Where a sound sits: its bar and its held line, on one row of its lane.
struct Placed {
    // Points into the record's own list, so a Placed is valid only as long as the record.
    const HeardSound* sound = nullptr;
    double start = 0;  // pixels: the bar's or the held line's, whichever is first
    double barFrom = 0;
    double barTo = 0;
    double extentTo = 0;  // bar and held line together
    int row = 0;
    // Pixels from the bar's left edge to its own end or to the next start on the same row,
    // whichever is less; can be negative.
    double labelRoom = 0;
};

class Picture {
  public:
    // An empty run gets a span of 1 ms, so the division in X is never by zero, and the width has
    // its own lower bound of 1000 pixels.
    explicit Picture(const TimelineRecord& record)
        : record_(record),
          spanMs_(std::max<uint32_t>(record.endMs, 1)),
          plotWidth_(TimelinePlotWidth(record.endMs)) {}

    std::string Draw() {
        // With the constants above, the level strip begins at 232, the queue strip runs from 288
        // to 348, the space for axis labels ends at 368 and the legend's first row is at 384.
        const double lanesBottom = kTop + 4 * kLaneHeight;
        levelTop_ = lanesBottom + kGap;
        queueTop_ = levelTop_ + kLevelHeight + kGap;
        const double axisBottom = queueTop_ + kQueueHeight + 20;
        const double width = kLeft + plotWidth_ + kRight;
        const std::string legend = Legend(axisBottom + kGap, width);
        height_ = legendBottom_ + 10;
        out_ << "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" << width << "\" height=\""
             << height_ << "\" viewBox=\"0 0 " << width << " " << height_
             << "\" font-family=\"sans-serif\" font-size=\"" << kFontSize << "\">\n";
        out_ << "<rect width=\"100%\" height=\"100%\" fill=\"white\"/>\n";
        out_ << "<text class=\"title\" x=\"" << kLeft << "\" y=\"20\" font-size=\"14\">"
             << Escape(Fit(record_.title, width - kLeft - kRight, 14)) << "</text>\n";
        Released(levelTop_ + kLevelHeight);
        Grid(queueTop_ + kQueueHeight);
        Lanes();
        Refused();
        Levels();
        Queue();
        Underruns();
        out_ << legend << "</svg>\n";
        return out_.str();
    }

  private:
    double X(uint32_t ms) const {
        // Times past the end are held at the right edge. In a run of 25 s, 1000 pixels wide, 12500
        // ms is at 140 + 500 = 640 and anything from 25000 ms on at 1140.
        return kLeft + plotWidth_ * static_cast<double>(std::min(ms, spanMs_)) / spanMs_;
    }

    void Released(double bottom) {
        for (const auto& [from, to] : record_.released) {
            out_ << "<rect class=\"released\" x=\"" << X(from) << "\" y=\"" << kTop << "\" width=\""
                 << std::max(1.0, X(to) - X(from)) << "\" height=\"" << bottom - kTop
                 << "\" fill=\"#eeeeee\"><title>device released from " << Seconds(from) << " to "
                 << Seconds(to) << " s</title></rect>\n";
        }
    }

    void Grid(double bottom) {
        const uint32_t step = AxisStep(spanMs_);
        // The counter has 64 bits because near the 32-bit limit adding a step would wrap round and
        // never pass the end.
        for (uint64_t ms = 0; ms <= spanMs_; ms += step) {
            const auto at = static_cast<uint32_t>(ms);
            out_ << "<line x1=\"" << X(at) << "\" y1=\"" << kTop << "\" x2=\"" << X(at)
                 << "\" y2=\"" << bottom << "\" stroke=\"#dddddd\"/>\n";
            out_ << "<text class=\"axis\" x=\"" << X(at) << "\" y=\"" << bottom + 14
                 << "\" text-anchor=\"middle\">" << AxisLabel(at, step, spanMs_) << "</text>\n";
        }
    }

    // Rows: each sound of a lane, in order of its start, on the first row free by then (else the
    // one free first), so a sound heard on after the next one took its channel stays in view.
    std::vector<Placed> Place() const {
        // Two passes: pixel extents first, then sorting and rows. No element is added or moved
        // after the sort, which keeps the pointers in last valid.
        std::vector<Placed> placed;
        for (const HeardSound& sound : record_.sounds) {
            Placed p;
            p.sound = &sound;
            // A sound that was never heard gets its held time as its bar, which Bar draws dashed.
            // Otherwise the bar runs from the first heard span's start to the last one's end, gaps
            // included.
            const uint32_t from = sound.heard.empty() ? sound.heldFrom : sound.heard.front().from;
            const uint32_t to = sound.heard.empty() ? sound.heldTo : sound.heard.back().to;
            p.barFrom = X(from);
            p.barTo = std::max(X(to), p.barFrom + kMinBarWidth);
            p.extentTo = std::max(p.barTo, X(sound.heldTo));
            p.start = std::min(p.barFrom, X(sound.heldFrom));
            placed.push_back(p);
        }
        // Stable, so sounds of one channel with the same start keep their order in the record and
        // the same record gives the same picture.
        std::stable_sort(placed.begin(), placed.end(), [](const Placed& a, const Placed& b) {
            return a.sound->channel != b.sound->channel ? a.sound->channel < b.sound->channel
                                                        : a.start < b.start;
        });
        for (int channel = 0; channel < 4; ++channel) {
            std::array<double, kRows> freeFrom{};
            std::array<Placed*, kRows> last{};
            freeFrom.fill(-1);
            for (Placed& p : placed) {
                if (p.sound->channel != channel) {
                    continue;
                }
                int row = 0;
                while (row < kRows && freeFrom[static_cast<size_t>(row)] > p.start) {
                    ++row;
                }
                // With rows taken until 300 and 400 and a sound starting at 250, neither is free,
                // so it goes on row 0, which ends first, and overlaps what is there.
                if (row == kRows) {
                    row = static_cast<int>(std::min_element(freeFrom.begin(), freeFrom.end()) -
                                           freeFrom.begin());
                }
                p.row = row;
                if (last[static_cast<size_t>(row)] != nullptr) {
                    Placed& before = *last[static_cast<size_t>(row)];
                    // Matters when the row was not free: a bar from 140 to 300 followed by a start
                    // at 250 keeps 110 pixels for its label instead of 160, so the text does not
                    // run under the newer bar.
                    before.labelRoom = std::min(before.labelRoom, p.start - before.barFrom);
                }
                p.labelRoom = p.barTo - p.barFrom;
                freeFrom[static_cast<size_t>(row)] = p.extentTo;
                last[static_cast<size_t>(row)] = &p;
            }
        }
        return placed;
    }

    void Lanes() {
        for (int c = 0; c < 4; ++c) {
            const double y = kTop + c * kLaneHeight;
            out_ << "<text class=\"lane\" x=\"8\" y=\"" << y + kLaneHeight / 2 + 4 << "\">channel "
                 << c << " (pair " << c / 2 << ")</text>\n";
            out_ << "<line x1=\"" << kLeft << "\" y1=\"" << y + kLaneHeight << "\" x2=\""
                 << kLeft + plotWidth_ << "\" y2=\"" << y + kLaneHeight << "\" stroke=\""
                 << (c == 1 ? "#999999" : "#e0e0e0") << "\"/>\n";
        }
        for (const Placed& p : Place()) {
            Bar(p);
        }
    }

    void Bar(const Placed& p) {
        const HeardSound& sound = *p.sound;
        // Channel 1 on row 1 gives 40 + 44 + 2 + 20 = 106: the bar ends at 120, its held line at
        // 123, and the lane at 128.
        const double y = kTop + sound.channel * kLaneHeight + 2 + p.row * kRowHeight;
        const char* colour = BarColour(sound.how);
        const bool heard = !sound.heard.empty();
        const PlayedSound& request = sound.request;
        std::string tip = request.label;
        if (request.alias != request.label) {
            tip += " (" + request.alias + ")";
        }
        if (request.file != request.label) {
            tip += ", " + request.file;
        }
        tip += ", channel " + std::to_string(sound.channel) + ", priority " +
               std::to_string(request.priority) + ", loop " + std::to_string(request.loop) +
               ": heard " + (heard ? Spans(sound.heard) : std::string("never")) + "; held " +
               Seconds(sound.heldFrom) + "-" + Seconds(sound.heldTo) + " s; " + EndName(sound.how);
        out_ << "<g class=\"sound\"><title>" << Escape(tip) << "</title>\n";
        out_ << "<rect class=\"bar\" x=\"" << p.barFrom << "\" y=\"" << y << "\" width=\""
             << p.barTo - p.barFrom << "\" height=\"" << kBarHeight << "\" rx=\"2\" fill=\""
             << colour << "\"";
        if (heard) {
            out_ << " data-heard-from=\"" << sound.heard.front().from << "\" data-heard-to=\""
                 << sound.heard.back().to << "\"";
        }
        out_ << " data-channel=\"" << sound.channel << "\" data-alias=\"" << Escape(request.alias)
             << "\"";
        // The bar's tag is still open here and each branch closes it. Three looks: dashed and
        // faint when never heard, faint with solid pieces on top when heard in several visible
        // parts, plain solid when the parts join into one.
        if (!heard) {
            out_ << " fill-opacity=\"0.15\" stroke=\"" << colour
                 << "\" stroke-dasharray=\"3 2\"/>\n";
        } else if (const std::vector<std::pair<double, double>> parts = Visible(sound.heard);
                   parts.size() > 1) {
            // Lighter between the spans: silence of its own, the device released or run dry.
            out_ << " fill-opacity=\"0.35\"/>\n";
            for (const auto& [from, to] : parts) {
                out_ << "<rect x=\"" << from << "\" y=\"" << y << "\" width=\"" << to - from
                     << "\" height=\"" << kBarHeight << "\" fill=\"" << colour << "\"/>\n";
            }
        } else {
            out_ << "/>\n";
        }
        // The time it held its channel, a line under the bar.
        out_ << "<rect class=\"held\" x=\"" << X(sound.heldFrom) << "\" y=\"" << y + kBarHeight + 1
             << "\" width=\"" << std::max(1.0, X(sound.heldTo) - X(sound.heldFrom))
             << "\" height=\"" << kHeldHeight << "\" fill=\"#424242\"/>\n";
        // Three pixels of margin on each side; a bar of the minimum width leaves -3, for which Fit
        // gives an empty text and no label is written.
        const std::string label = Fit(request.label, p.labelRoom - 6, kLabelFontSize);
        if (!label.empty()) {
            out_ << "<text class=\"label\" x=\"" << p.barFrom + 3 << "\" y=\""
                 << y + kBarHeight - 3.5 << "\" font-size=\"" << kLabelFontSize << "\">"
                 << Escape(label) << "</text>\n";
        }
        out_ << "</g>\n";
    }

    // The spans in pixels, those less than a pixel apart joined.
    std::vector<std::pair<double, double>> Visible(const std::vector<Span>& spans) const {
        std::vector<std::pair<double, double>> parts;
        for (const Span& span : spans) {
            const double from = X(span.from);
            const double to = std::max(X(span.to), from + 1);
            // At 40 pixels a second, spans of 1.000-1.100 s and 1.110-1.300 s run from 180 to 184
            // and 184.4 to 192; the gap is 0.4 pixels, so they become one part from 180 to 192.
            if (!parts.empty() && from - parts.back().second < 1) {
                parts.back().second = std::max(parts.back().second, to);
            } else {
                parts.emplace_back(from, to);
            }
        }
        return parts;
    }

    void Refused() {
        for (const RefusedRequest& refused : record_.refused) {
            const double x = X(refused.at);
            // The line between the pair's two lanes: 84 for pair 0 and 172 for pair 1. The diamond
            // starts 6 above it and is 12 high, so it is centred on the line.
            const double y = kTop + (2 * refused.pair + 1) * kLaneHeight;
            std::string tip = "refused at " + Seconds(refused.at) + " s: " + refused.alias;
            if (refused.file != refused.alias) {
                tip += " (" + refused.file + ")";
            }
            tip += ": " + refused.reason;
            out_ << "<g class=\"refused\"><title>" << Escape(tip) << "</title><path d=\"M" << x
                 << "," << y - 6 << " l5,6 l-5,6 l-5,-6 z\" fill=\"white\" stroke=\"#b71c1c\" "
                 << "stroke-width=\"1.5\"/></g>\n";
        }
    }

    void Levels() {
        out_ << "<text class=\"lane\" x=\"8\" y=\"" << levelTop_ + kLevelHeight / 2 + 4
             << "\">output level</text>\n";
        out_ << "<rect x=\"" << kLeft << "\" y=\"" << levelTop_ << "\" width=\"" << plotWidth_
             << "\" height=\"" << kLevelHeight
             << "\" fill=\"none\" stroke=\"#bbbbbb\"><title>the output's peak level in each "
                "pixel's time, from the samples the device played</title></rect>\n";
        const double middle = levelTop_ + kLevelHeight / 2;
        out_ << "<path class=\"level\" stroke=\"#455a64\" stroke-width=\"1\" d=\"";
        const size_t columns = std::min<size_t>(record_.levels.size(), plotWidth_);
        for (size_t i = 0; i < columns; ++i) {
            if (record_.levels[i] == 0) {
                continue;
            }
            // Half the strip less a pixel is 19: level 128 gives 19, level 64 gives 9.5, and level
            // 1 would give 0.15 and is raised to 0.5. Columns of level 0 were skipped above.
            const double half = std::max(0.5, (kLevelHeight / 2 - 1) * record_.levels[i] / 128.0);
            const double x = kLeft + static_cast<double>(i) + 0.5;
            out_ << "M" << x << "," << middle - half << "V" << middle + half;
        }
        out_ << "\"/>\n";
        // The columns where the mix clipped: red ticks at the strip's top and bottom.
        const size_t clipped = std::min<size_t>(record_.clipped.size(), plotWidth_);
        if (std::find(record_.clipped.begin(), record_.clipped.begin() + clipped, true) ==
            record_.clipped.begin() + clipped) {
            return;
        }
        const double bottom = levelTop_ + kLevelHeight;
        out_ << "<path class=\"clipped\" stroke=\"#e53935\" stroke-width=\"1\" d=\"";
        for (size_t i = 0; i < clipped; ++i) {
            if (record_.clipped[i]) {
                const double x = kLeft + static_cast<double>(i) + 0.5;
                out_ << "M" << x << "," << levelTop_ << "V" << levelTop_ + kClipTick << "M" << x
                     << "," << bottom - kClipTick << "V" << bottom;
            }
        }
        out_ << "\"><title>the mix clipped (reached 0 or 255) in these pixels' "
                "time</title></path>\n";
    }

    void Queue() {
        const double bottom = queueTop_ + kQueueHeight;
        // With 4 buffers each takes 15 pixels, so a level of 3 is drawn at 348 - 45 = 303; the
        // floor of 1 covers a count of zero.
        const double perBuffer = kQueueHeight / std::max(record_.buffers, 1);
        out_ << "<text class=\"lane\" x=\"8\" y=\"" << queueTop_ + kQueueHeight / 2 + 4
             << "\">queued buffers</text>\n";
        out_ << "<rect x=\"" << kLeft << "\" y=\"" << queueTop_ << "\" width=\"" << plotWidth_
             << "\" height=\"" << kQueueHeight << "\" fill=\"none\" stroke=\"#bbbbbb\"/>\n";
        out_ << "<text class=\"lane\" x=\"" << kLeft - 4 << "\" y=\"" << queueTop_ + 10
             << "\" text-anchor=\"end\">" << record_.buffers << "</text>\n";
        // A step line; where it changes within a pixel, only the pixel's lowest, highest and
        // last level.
        out_ << "<polyline fill=\"none\" stroke=\"#1e88e5\" stroke-width=\"1.5\" points=\"";
        unsigned level = 0;
        out_ << X(0) << "," << bottom;
        auto point = [&](double x, unsigned count) {
            out_ << " " << x << "," << bottom - count * perBuffer;
        };
        QueueTrace::Reader changes = record_.queued.Read();
        for (auto change = changes.Next(); change;) {
            const double x = X(change->ms);
            const auto column = static_cast<long>(x);
            point(x, level);
            unsigned low = level;
            unsigned high = level;
            // Takes in the changes that fall in the same whole pixel, so a column adds at most
            // four points however many changes it has; relies on the changes being in time order.
            for (; change && static_cast<long>(X(change->ms)) == column; change = changes.Next()) {
                level = change->buffers;
                low = std::min(low, level);
                high = std::max(high, level);
            }
            if (low != high) {
                point(x, low);
                point(x, high);
            }
            point(x, level);
        }
        out_ << " " << X(record_.endMs) << "," << bottom - level * perBuffer << "\"/>\n";
    }

    void Underruns() {
        for (const Underrun& underrun : record_.underruns) {
            const double x = X(underrun.gap.from);
            // Written after the strips and translucent, so the level and queue lines show through.
            // The width is at least 2 pixels, the height 348 - 232 = 116.
            out_ << "<rect class=\"underrun\" x=\"" << x << "\" y=\"" << levelTop_ << "\" width=\""
                 << std::max(2.0, X(underrun.gap.to) - x) << "\" height=\""
                 << queueTop_ + kQueueHeight - levelTop_
                 << "\" fill=\"#e53935\" fill-opacity=\"0.6\"><title>underrun at "
                 << Seconds(underrun.gap.from) << " s: the device ran dry for "
                 << underrun.gap.to - underrun.gap.from << " ms while " << Escape(underrun.sound)
                 << " was playing</title></rect>\n";
        }
    }

    // The legend's items left to right, wrapped to the picture's width; sets legendBottom_.
    std::string Legend(double y, double width) {
        std::ostringstream out;
        double x = kLeft;
        auto item = [&](const std::string& swatch, const std::string& text) {
            // 22 for the swatch and its gap, 18 before the next item; "underrun" takes 22 + 58.32
            // + 18 = 98.32 pixels.
            const double room = 22 + TextWidth(text, kFontSize) + 18;
            if (x + room > width - kRight && x > kLeft) {
                x = kLeft;
                y += 20;
            }
            out << "<g transform=\"translate(" << x << "," << y << ")\">" << swatch
                << "<text class=\"legend\" x=\"20\" y=\"0\">" << Escape(text) << "</text></g>\n";
            x += room;
        };
        for (Outcome how :
             {Outcome::kEnded, Outcome::kReplaced, Outcome::kStopped, Outcome::kPlaying}) {
            item(std::string("<rect x=\"0\" y=\"-10\" width=\"14\" height=\"10\" fill=\"") +
                     BarColour(how) + "\"/>",
                 std::string("heard, ") + EndName(how));
        }
        // These swatches repeat by hand the opacities, dashes and colours that Bar and the other
        // parts use, so a change there has to be made here too.
        item(
            "<rect x=\"0\" y=\"-10\" width=\"14\" height=\"10\" fill=\"#4caf50\" "
            "fill-opacity=\"0.35\"/>",
            "not heard in between");
        item(
            "<rect x=\"0\" y=\"-10\" width=\"14\" height=\"10\" fill=\"#4caf50\" "
            "fill-opacity=\"0.15\" stroke=\"#4caf50\" stroke-dasharray=\"3 2\"/>",
            "never heard");
        item("<rect x=\"0\" y=\"-3\" width=\"14\" height=\"2\" fill=\"#424242\"/>", "channel held");
        item(
            "<path d=\"M7,-11 l5,6 l-5,6 l-5,-6 z\" fill=\"white\" stroke=\"#b71c1c\" "
            "stroke-width=\"1.5\"/>",
            "refused");
        item("<rect x=\"4\" y=\"-11\" width=\"4\" height=\"12\" fill=\"#e53935\"/>", "underrun");
        if (std::find(record_.clipped.begin(), record_.clipped.end(), true) !=
            record_.clipped.end()) {
            item("<path d=\"M7,-11 V-8 M7,-2 V1\" stroke=\"#e53935\" stroke-width=\"1.5\"/>",
                 "clipped");
        }
        item(
            "<rect x=\"0\" y=\"-10\" width=\"14\" height=\"10\" fill=\"#eeeeee\" "
            "stroke=\"#cccccc\"/>",
            "device released");
        // y is now the last row's baseline, so the picture's height follows the number of rows.
        legendBottom_ = y + 4;
        return out.str();
    }

    const TimelineRecord& record_;
    uint32_t spanMs_;
    int plotWidth_;
    double levelTop_ = 0;
    double queueTop_ = 0;
    double legendBottom_ = 0;
    double height_ = 0;
    std::ostringstream out_;
};

}  // namespace

int TimelinePlotWidth(uint32_t endMs) {
    // 40 pixels a second: 30 s gives 1200, while under 25 s gives 1000 and over 75 s gives 3000,
    // where the time scale gets denser instead of the picture wider.
    const double wanted = std::round(kPixelsPerSecond * endMs / kMsPerSecond);
    return static_cast<int>(std::clamp(wanted, double{kMinPlotWidth}, double{kMaxPlotWidth}));
}

std::string TimelineSvg(const TimelineRecord& record) {
    return Picture(record).Draw();
}

bool WriteTimelineSvg(OutputFile& out, const TimelineRecord& record, std::string& error) {
    const std::string svg = TimelineSvg(record);
    // The bytes are passed from svg, which lives until both calls are done; && skips Commit when
    // Write fails.
    return out.Write({reinterpret_cast<const uint8_t*>(svg.data()), svg.size()}, error) &&
           out.Commit(error);
}

}  // namespace orvane
