// The timeline picture: plain SVG, one group per part, sized to the run: the lanes
// (timeline_lanes.h) over the output's level and the device's queue, on one time axis
// (timeline_axis.h), with the legend under them. Text is never wider than its room
// (timeline_text.h): a bar's label is cut to fit its bar, the whole in the bar's tooltip.
#include "timeline/timeline_svg.h"

#include <algorithm>
#include <sstream>

#include "timeline/timeline_axis.h"
#include "timeline/timeline_lanes.h"
#include "timeline/timeline_layout.h"
#include "timeline/timeline_text.h"

namespace orvane {
namespace {

using namespace timeline;  // NOLINT(google-build-using-namespace): the picture's own parts

// Turns one run's record into SVG text and, on request, writes that text to a file. A Picture is
// built on the record; drawing first fixes the vertical place of the strips, then appends part
// after part to one shared stream. One scale turns times into x positions for the parts drawn from
// times, while the level strip is indexed directly by pixel column. Free functions draw the axis,
// the sounds and the refusals into the same stream. The strip tops and the legend's bottom are
// members, so they must be set before the code that reads them.
constexpr double kClipTick = 4;  // pixels of each clipped column's marks

class Picture {
  public:
    explicit Picture(const TimelineRecord& record)
        : record_(record),
          scale_(record.endMs, TimelinePlotWidth(record.endMs)),
          plotWidth_(scale_.plotWidth()) {}

    // Good for one call per Picture: out_ is never cleared, so a second call would append another
    // whole document to the first.
    std::string Draw() {
        const double lanesBottom = kTop + 4 * kLaneHeight;
        levelTop_ = lanesBottom + kGap;
        queueTop_ = levelTop_ + kLevelHeight + kGap;
        const double axisBottom = queueTop_ + kQueueHeight + 20;
        const double width = kLeft + plotWidth_ + kRight;
        // The legend is built ahead of everything else because its rows decide legendBottom_, and
        // the height made from that goes into the opening svg tag. Its text is kept aside and
        // written last.
        const std::string legend = Legend(axisBottom + kGap, width);
        height_ = legendBottom_ + 10;
        out_ << "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" << width << "\" height=\""
             << height_ << "\" viewBox=\"0 0 " << width << " " << height_
             << "\" font-family=\"sans-serif\" font-size=\"" << kFontSize << "\">\n";
        out_ << "<rect width=\"100%\" height=\"100%\" fill=\"white\"/>\n";
        out_ << "<text class=\"title\" x=\"" << kLeft << "\" y=\"20\" font-size=\"14\">"
             << Escape(Fit(record_.title, width - kLeft - kRight, 14)) << "</text>\n";
        // SVG paints in document order, so the order of these calls is the stacking: the released
        // shading lies under the axis lines and bars, and the underruns lie over the strips.
        Released(levelTop_ + kLevelHeight);
        DrawAxis(out_, scale_, queueTop_ + kQueueHeight);
        DrawLanes(out_, scale_, record_.sounds);
        DrawRefused(out_, scale_, record_.refused);
        Levels();
        Queue();
        Underruns();
        out_ << legend << "</svg>\n";
        return out_.str();
    }

  private:
    double X(uint32_t ms) const { return scale_.X(ms); }

    void Released(double bottom) {
        for (const auto& [from, to] : record_.released) {
            out_ << "<rect class=\"released\" x=\"" << X(from) << "\" y=\"" << kTop << "\" width=\""
                 << std::max(1.0, X(to) - X(from)) << "\" height=\"" << bottom - kTop
                 << "\" fill=\"#eeeeee\"><title>device released from " << Seconds(from) << " to "
                 << Seconds(to) << " s</title></rect>\n";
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
        // Entry i of levels belongs to pixel column i of the plot; entries past the plot's width
        // are not drawn, and a shorter list leaves the right end empty.
        const size_t columns = std::min<size_t>(record_.levels.size(), plotWidth_);
        for (size_t i = 0; i < columns; ++i) {
            if (record_.levels[i] == 0) {
                continue;
            }
            // A level of 128 reaches one pixel short of the strip's edge, and half that level half
            // as far; the floor of 0.5 keeps a very small level visible as a mark one pixel high.
            const double half = std::max(0.5, (kLevelHeight / 2 - 1) * record_.levels[i] / 128.0);
            // The half pixel puts the one pixel stroke on the column's centre, so neighbouring
            // columns do not overlap.
            const double x = kLeft + static_cast<double>(i) + 0.5;
            out_ << "M" << x << "," << middle - half << "V" << middle + half;
        }
        out_ << "\"/>\n";
        // The columns where the mix clipped: red ticks at the strip's top and bottom.
        const size_t clipped = std::min<size_t>(record_.clipped.size(), plotWidth_);
        // With no clipped column in view the path and its tooltip are left out. This leaves the
        // whole method, so a part added below would be skipped as well.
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
        // At least 1, so a record with no buffers does not divide by zero.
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
        // The loop header has no step because the inner loop moves the reader on. Its first test
        // holds for the change that gave the column, so each turn takes at least one change. With
        // level 2 and changes to 3, 1 and 2 in one column, low is 1 and high is 3, and the line
        // goes through 2, 1, 3 and 2 at the same x.
        for (auto change = changes.Next(); change;) {
            const double x = X(change->ms);
            const auto column = static_cast<long>(x);
            point(x, level);
            unsigned low = level;
            unsigned high = level;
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
        // Carries the last level on to the run's end; with no changes at all this is a flat line
        // at zero.
        out_ << " " << X(record_.endMs) << "," << bottom - level * perBuffer << "\"/>\n";
    }

    void Underruns() {
        for (const Underrun& underrun : record_.underruns) {
            const double x = X(underrun.gap.from);
            // Spans from the level strip's top to the queue strip's bottom, so a gap can be read
            // against both; at least two pixels wide to stay findable on a long run.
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
            const double room = 22 + TextWidth(text, kFontSize) + 18;
            // Starts a new row only when something already stands on this one, so an item too wide
            // for the picture is still placed and does not leave an empty row.
            if (x + room > width - kRight && x > kLeft) {
                x = kLeft;
                y += 20;
            }
            out << "<g transform=\"translate(" << x << "," << y << ")\">" << swatch
                << "<text class=\"legend\" x=\"20\" y=\"0\">" << Escape(text) << "</text></g>\n";
            x += room;
        };
        for (Ending how : {Ending::kEnded, Ending::kReplaced, Ending::kStopped, Ending::kPlaying}) {
            item(std::string("<rect x=\"0\" y=\"-10\" width=\"14\" height=\"10\" fill=\"") +
                     BarColour(how) + "\"/>",
                 std::string("heard, ") + EndName(how));
        }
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
        legendBottom_ = y + 4;
        return out.str();
    }

    const TimelineRecord& record_;
    // Declared before plotWidth_, which is initialised from it; members are initialised in
    // declaration order, so the two must not be swapped.
    TimeScale scale_;
    int plotWidth_;
    double levelTop_ = 0;
    double queueTop_ = 0;
    double legendBottom_ = 0;
    double height_ = 0;
    std::ostringstream out_;
};

}  // namespace

std::string TimelineSvg(const TimelineRecord& record) {
    return Picture(record).Draw();
}

bool WriteTimelineSvg(OutputFile& out, const TimelineRecord& record, std::string& error) {
    const std::string svg = TimelineSvg(record);
    // Commit runs only after Write has succeeded; a failure in either gives false.
    return out.Write({reinterpret_cast<const uint8_t*>(svg.data()), svg.size()}, error) &&
           out.Commit(error);
}

}  // namespace orvane
