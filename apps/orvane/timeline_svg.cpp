// The timeline picture: plain SVG, one group per part, sized to the run.
#include "timeline_svg.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string_view>

namespace orvane {
namespace {

constexpr double kLeft = 130;  // room for the lane names, "channel 0 (pair 0)"
constexpr double kRight = 20;
// Room one legend character takes, at the picture's font size.
constexpr double kLegendCharWidth = 7.5;
constexpr double kTop = 40;
constexpr double kLaneHeight = 34;
constexpr double kBarHeight = 24;
constexpr double kQueueHeight = 80;
constexpr double kGap = 30;
constexpr double kPlotWidth = 1000;
constexpr double kMsPerSecond = 1000;

const char* BarColour(SoundEnd how) {
    switch (how) {
        case SoundEnd::kEnded:
            return "#4caf50";
        case SoundEnd::kReplaced:
            return "#ff9800";
        case SoundEnd::kStopped:
            return "#e53935";
        case SoundEnd::kPlaying:
            break;
    }
    return "#9e9e9e";
}

const char* EndName(SoundEnd how) {
    switch (how) {
        case SoundEnd::kEnded:
            return "ended";
        case SoundEnd::kReplaced:
            return "replaced";
        case SoundEnd::kStopped:
            return "stopped";
        case SoundEnd::kPlaying:
            break;
    }
    return "playing at the end of the run";
}

std::string Escape(const std::string& text) {
    std::string out;
    for (char c : text) {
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
            case '"':
                out += "&quot;";
                break;
            default:
                out += c;
        }
    }
    return out;
}

class Picture {
  public:
    explicit Picture(const TimelineRecord& record)
        : record_(record), spanMs_(std::max<uint32_t>(record.endMs, 1)) {}

    std::string Draw() {
        const double lanesBottom = kTop + ChannelModel::kChannels * kLaneHeight;
        queueTop_ = lanesBottom + kGap;
        const double height = queueTop_ + kQueueHeight + 2 * kGap;
        out_ << "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" << kLeft + kPlotWidth + kRight
             << "\" height=\"" << height << "\" font-family=\"sans-serif\" font-size=\"12\">\n";
        out_ << "<rect width=\"100%\" height=\"100%\" fill=\"white\"/>\n";
        out_ << "<text x=\"" << kLeft << "\" y=\"20\" font-size=\"14\">" << Escape(record_.title)
             << "</text>\n";
        Released(lanesBottom);
        Grid(queueTop_ + kQueueHeight);
        Lanes();
        Queue();
        Underruns();
        Legend(height - 10);
        out_ << "</svg>\n";
        return out_.str();
    }

  private:
    double X(uint32_t ms) const { return kLeft + kPlotWidth * ms / spanMs_; }

    void Released(double bottom) {
        for (const auto& [from, to] : record_.released) {
            out_ << "<rect x=\"" << X(from) << "\" y=\"" << kTop << "\" width=\""
                 << std::max(1.0, X(to) - X(from)) << "\" height=\"" << bottom - kTop
                 << "\" fill=\"#eeeeee\"><title>device released</title></rect>\n";
        }
    }

    void Grid(double bottom) {
        const uint32_t stepMs = spanMs_ > 20000 ? 5000 : spanMs_ > 5000 ? 1000 : 250;
        for (uint32_t ms = 0; ms <= spanMs_; ms += stepMs) {
            out_ << "<line x1=\"" << X(ms) << "\" y1=\"" << kTop << "\" x2=\"" << X(ms)
                 << "\" y2=\"" << bottom << "\" stroke=\"#dddddd\"/>\n";
            out_ << "<text x=\"" << X(ms) << "\" y=\"" << bottom + 14
                 << "\" text-anchor=\"middle\">" << ms / kMsPerSecond << " s</text>\n";
        }
    }

    void Lanes() {
        for (int c = 0; c < ChannelModel::kChannels; ++c) {
            const double y = kTop + c * kLaneHeight;
            out_ << "<text x=\"8\" y=\"" << y + kBarHeight * 0.7 << "\">channel " << c << " (pair "
                 << c / 2 << ")</text>\n";
        }
        for (const SoundBar& bar : record_.bars) {
            const uint32_t end = bar.how == SoundEnd::kPlaying ? record_.endMs : bar.endMs;
            const double y = kTop + bar.channel * kLaneHeight;
            const double width = std::max(2.0, X(end) - X(bar.startMs));
            const std::string alias = bar.alias == bar.label ? "" : " (" + bar.alias + ")";
            out_ << "<g><title>" << Escape(bar.label) << Escape(alias) << ", priority "
                 << bar.priority << ", loop " << bar.loop << ": " << bar.startMs / kMsPerSecond
                 << " s to " << end / kMsPerSecond << " s, " << EndName(bar.how) << "</title>\n";
            out_ << "<rect x=\"" << X(bar.startMs) << "\" y=\"" << y << "\" width=\"" << width
                 << "\" height=\"" << kBarHeight << "\" rx=\"3\" fill=\"" << BarColour(bar.how)
                 << "\" stroke=\"#333333\" stroke-width=\"0.5\"/>\n";
            out_ << "<text x=\"" << X(bar.startMs) + 4 << "\" y=\"" << y + kBarHeight * 0.68
                 << "\">" << Escape(bar.label) << "</text></g>\n";
        }
    }

    void Queue() {
        const double bottom = queueTop_ + kQueueHeight;
        const double perBuffer = kQueueHeight / std::max(record_.buffers, 1);
        out_ << "<text x=\"8\" y=\"" << queueTop_ + kQueueHeight / 2
             << "\">queued buffers</text>\n";
        out_ << "<rect x=\"" << kLeft << "\" y=\"" << queueTop_ << "\" width=\"" << kPlotWidth
             << "\" height=\"" << kQueueHeight << "\" fill=\"none\" stroke=\"#bbbbbb\"/>\n";
        out_ << "<text x=\"" << kLeft - 4 << "\" y=\"" << queueTop_ + 10
             << "\" text-anchor=\"end\">" << record_.buffers << "</text>\n";
        out_ << "<polyline fill=\"none\" stroke=\"#1e88e5\" stroke-width=\"1.5\" points=\"";
        unsigned level = 0;
        out_ << X(0) << "," << bottom;
        for (const auto& [ms, count] : record_.queued) {
            out_ << " " << X(ms) << "," << bottom - level * perBuffer;
            level = count;
            out_ << " " << X(ms) << "," << bottom - level * perBuffer;
        }
        out_ << " " << X(record_.endMs) << "," << bottom - level * perBuffer << "\"/>\n";
    }

    void Underruns() {
        for (uint32_t ms : record_.underruns) {
            out_ << "<line x1=\"" << X(ms) << "\" y1=\"" << queueTop_ << "\" x2=\"" << X(ms)
                 << "\" y2=\"" << queueTop_ + kQueueHeight
                 << "\" stroke=\"#e53935\" stroke-width=\"2\"><title>underrun at "
                 << ms / kMsPerSecond << " s</title></line>\n";
        }
    }

    void Legend(double y) {
        const SoundEnd kinds[] = {SoundEnd::kEnded, SoundEnd::kReplaced, SoundEnd::kStopped,
                                  SoundEnd::kPlaying};
        double x = kLeft;
        for (SoundEnd how : kinds) {
            out_ << "<rect x=\"" << x << "\" y=\"" << y - 10
                 << "\" width=\"12\" height=\"12\" fill=\"" << BarColour(how) << "\"/><text x=\""
                 << x + 16 << "\" y=\"" << y << "\">" << EndName(how) << "</text>\n";
            x += 40 + kLegendCharWidth * std::string_view(EndName(how)).size();
        }
        out_ << "<line x1=\"" << x << "\" y1=\"" << y - 10 << "\" x2=\"" << x << "\" y2=\"" << y + 2
             << "\" stroke=\"#e53935\" stroke-width=\"2\"/><text x=\"" << x + 6 << "\" y=\"" << y
             << "\">underrun</text>\n";
    }

    const TimelineRecord& record_;
    uint32_t spanMs_;
    double queueTop_ = 0;
    std::ostringstream out_;
};

}  // namespace

bool WriteTimelineSvg(const std::string& path, const TimelineRecord& record, std::string& error) {
    std::ofstream out(path, std::ios::binary);
    if (!out) {
        error = std::strerror(errno);
        return false;
    }
    out << Picture(record).Draw();
    out.close();
    if (!out) {
        error = "write error";
        return false;
    }
    return true;
}

}  // namespace orvane
