// The sequence picture: plain SVG, a row per delivery, so that no two labels share a line;
// each label is cut to the room between its arrow's ends (the whole in the tooltip) by the
// width estimate of text/svg_text.h.
#include "spy/sinks/sequence_svg.h"

#include <algorithm>
#include <sstream>

#include "text/svg_text.h"

namespace orvane::spy {
namespace {

constexpr double kFontSize = 12;
constexpr double kLabelFontSize = 11;
constexpr double kTitleFontSize = 14;
constexpr double kLeft = 100;   // the time column: "12345.678 s"
constexpr double kRight = 180;  // room for the label of a last lane's arrow to itself
constexpr double kMinLane = 190;
constexpr double kMaxLaneName = 260;  // longer port names are cut (the whole in the tooltips)
constexpr double kLanePadding = 24;
constexpr double kHeaderY = 48;
constexpr double kRowsTop = 66;
constexpr double kRowHeight = 26;
constexpr double kLabelBaseline = 12;  // from a row's top; the arrow lies below its label
constexpr double kArrowY = 18;
constexpr double kSelfLoop = 28;  // how far an arrow to its own lane reaches out
constexpr double kMinWidth = 640;
constexpr double kMsPerSecond = 1000;

// How an arrow is drawn: sent solid with a filled head, posted dashed and delayed dotted with
// open heads, a malformed record red.
enum class Kind { kSent, kPosted, kDelayed, kMalformed };
// Markers and Legend both walk this list, so a kind missing here would have no head for its arrows
// to refer to and no legend entry.
constexpr Kind kKinds[] = {Kind::kSent, Kind::kPosted, Kind::kDelayed, Kind::kMalformed};

struct Style {
    const char* css;
    const char* stroke;
    const char* dashes;  // empty: solid
    bool filledHead;
    const char* legend;
};

// The table is indexed by the enum's value, so its rows must stay in the order of Kind. The css
// word serves twice: as the arrow's class and, with "-head" added, as the id of its marker.
const Style& StyleOf(Kind kind) {
    static const Style kStyles[] = {
        {"sent", "#212121", "", true, "sent: handlers ran in the call"},
        {"posted", "#1e88e5", "6 3", false, "posted: delivered by a later time slice"},
        {"delayed", "#ef6c00", "2 3", false, "posted with a delay (+ms)"},
        {"malformed", "#d32f2f", "", true, "malformed record"},
    };
    return kStyles[static_cast<size_t>(kind)];
}

// Malformed wins over the arrival, so a malformed record that was posted is drawn red and solid,
// not dashed.
Kind KindOf(const SequenceArrow& arrow) {
    if (arrow.malformed) {
        return Kind::kMalformed;
    }
    switch (arrow.arrival) {
        case Arrival::kPosted:
            return Kind::kPosted;
        case Arrival::kDelayed:
            return Kind::kDelayed;
        case Arrival::kSent:
            break;
    }
    return Kind::kSent;
}

// The line's attributes of a kind: colour, dashes and head.
std::string Stroke(Kind kind) {
    const Style& style = StyleOf(kind);
    std::string attributes =
        std::string(" fill=\"none\" stroke=\"") + style.stroke + "\" stroke-width=\"1.5\"";
    if (*style.dashes != '\0') {
        attributes += std::string(" stroke-dasharray=\"") + style.dashes + "\"";
    }
    return attributes + " marker-end=\"url(#" + style.css + "-head)\"";
}

// Formats in a stream of its own, so that the fixed three decimals do not carry over to the
// coordinates in out_. The division is in double: 1234 ms gives "1.234 s".
std::string Seconds(uint32_t ms) {
    std::ostringstream out;
    out.precision(3);
    out << std::fixed << ms / kMsPerSecond << " s";
    return out.str();
}

// Lays the picture out in the constructor (lane centres, width, bottom of the rows) and writes it
// in Draw. Draw appends to out_, so one Picture serves one call. The record is held by reference
// and must outlive it.
class Picture {
  public:
    explicit Picture(const SequenceRecord& record) : record_(record) {
        double x = kLeft;
        for (const std::string& lane : record.lanes) {
            const std::string shown = FitText(lane, kMaxLaneName, kFontSize);
            // A lane is as wide as its shown name needs but at least kMinLane. Two short names get
            // centres at 100 + 95 = 195 and 290 + 95 = 385.
            const double width = std::max(kMinLane, TextWidth(shown, kFontSize) + kLanePadding);
            names_.push_back(shown);
            centres_.push_back(x + width / 2);
            x += width;
        }
        // With two lanes of 190 this is 100 + 380 + 180 = 660; with one it would be 470, so
        // kMinWidth applies.
        width_ = std::max(kMinWidth, x + kRight);
        rowsBottom_ = kRowsTop + static_cast<double>(record.arrows.size()) * kRowHeight;
    }

    std::string Draw() {
        // The legend is built first, though written last, because its wrapping and notes decide
        // height_, which the opening svg tag needs.
        const std::string legend = Legend(rowsBottom_ + 28);
        out_ << "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" << width_ << "\" height=\""
             << height_ << "\" viewBox=\"0 0 " << width_ << " " << height_
             << "\" font-family=\"sans-serif\" font-size=\"" << kFontSize << "\">\n";
        out_ << "<rect width=\"100%\" height=\"100%\" fill=\"white\"/>\n";
        Markers();
        out_ << "<text class=\"title\" x=\"8\" y=\"22\" font-size=\"" << kTitleFontSize << "\">"
             << EscapeXml(FitText(Title(), width_ - 16, kTitleFontSize)) << "</text>\n";
        Lanes();
        // Rows come after the lanes because SVG paints in document order, which puts the arrows
        // over the lifelines. Row 0 starts at 66 with its arrow at 84, row 1 at 92 with its arrow
        // at 110.
        for (size_t row = 0; row < record_.arrows.size(); ++row) {
            Arrow(record_.arrows[row], kRowsTop + static_cast<double>(row) * kRowHeight);
        }
        out_ << legend << "</svg>\n";
        return out_.str();
    }

  private:
    std::string Title() const {
        std::string title = "orvane spy: " + std::to_string(record_.deliveries) +
                            (record_.deliveries == 1 ? " delivery" : " deliveries");
        // With no deliveries firstMs and lastMs describe nothing, so the times are left out.
        if (record_.deliveries > 0) {
            title += " from " + Seconds(record_.firstMs) + " to " + Seconds(record_.lastMs);
        }
        return title;
    }

    // One head per kind, since each carries its own colour instead of taking the line's. refX 9
    // puts the tip, at 10, one marker unit past the line's end: 8 * 1.5 / 10 = 1.2 pixels at the
    // stroke width Stroke sets.
    void Markers() {
        out_ << "<defs>\n";
        for (Kind kind : kKinds) {
            const Style& style = StyleOf(kind);
            out_ << "<marker id=\"" << style.css
                 << "-head\" viewBox=\"0 0 10 10\" refX=\"9\" refY=\"5\" markerWidth=\"8\" "
                    "markerHeight=\"8\" orient=\"auto-start-reverse\"><path d=\"M0,0 L10,5 L0,10"
                 << (style.filledHead ? " z\" fill=\""
                                      : "\" fill=\"none\" stroke-width=\"1.5\" stroke=\"")
                 << style.stroke << "\"/></marker>\n";
        }
        out_ << "</defs>\n";
    }

    // names_ and centres_ run parallel to record_.lanes: the head shows the name as cut, the
    // tooltip the whole one.
    void Lanes() {
        for (size_t lane = 0; lane < names_.size(); ++lane) {
            const double x = centres_[lane];
            out_ << "<g class=\"lane\"><title>" << EscapeXml(record_.lanes[lane])
                 << "</title><text class=\"lane-name\" x=\"" << x << "\" y=\"" << kHeaderY
                 << "\" text-anchor=\"middle\" font-weight=\"bold\">" << EscapeXml(names_[lane])
                 << "</text></g>\n";
            out_ << "<line class=\"lifeline\" x1=\"" << x << "\" y1=\"" << kHeaderY + 6
                 << "\" x2=\"" << x << "\" y2=\"" << rowsBottom_ + 4
                 << "\" stroke=\"#bdbdbd\" stroke-width=\"1\"/>\n";
        }
    }

    // Draws one row whose top edge is top. arrow.from and arrow.to index centres_ unchecked, so
    // the record must hold a lane for both.
    void Arrow(const SequenceArrow& arrow, double top) {
        const Kind kind = KindOf(arrow);
        const double y = top + kArrowY;
        const double from = centres_[arrow.from];
        const double to = centres_[arrow.to];
        std::string label = arrow.label;
        // Looks at the arrival, not the kind, so a malformed record that was delayed still shows
        // its delay.
        if (arrow.arrival == Arrival::kDelayed) {
            label += " +" + std::to_string(arrow.delayMs) + " ms";
        }
        out_ << "<g class=\"delivery\" data-sequence=\"" << arrow.sequence << "\" data-from=\""
             << arrow.from << "\" data-to=\"" << arrow.to << "\"><title>" << EscapeXml(arrow.tip)
             << "</title>\n";
        out_ << "<text class=\"time\" x=\"8\" y=\"" << y + 4 << "\" font-size=\"" << kLabelFontSize
             << "\" fill=\"#616161\">" << Seconds(arrow.deliveredMs) << "</text>\n";
        double labelX = 0;
        double room = 0;
        const char* anchor = "middle";
        // A line from a lane to itself would have no length, so the path goes 28 right, 10 down
        // and 26 back, ending 2 short of the lifeline to leave room for the head.
        if (arrow.from == arrow.to) {
            out_ << "<path class=\"arrow " << StyleOf(kind).css << "\" d=\"M" << from << ","
                 << y - 8 << " h" << kSelfLoop << " v10 h" << -kSelfLoop + 2 << "\"";
            labelX = from + kSelfLoop + 6;
            // The label may run to 8 pixels before the next lifeline, or before the picture's edge
            // for the last lane. With centres 195 and 385 it starts at 229 and has 377 - 229 = 148
            // pixels.
            const double limit =
                arrow.to + 1 < centres_.size() ? centres_[arrow.to + 1] - 8 : width_ - 8;
            room = limit - labelX;
            anchor = "start";
        } else {
            // The line stops one pixel short of the target, on the side it comes from, because the
            // head reaches slightly beyond the line's end.
            out_ << "<line class=\"arrow " << StyleOf(kind).css << "\" x1=\"" << from << "\" y1=\""
                 << y << "\" x2=\"" << (to > from ? to - 1 : to + 1) << "\" y2=\"" << y << "\"";
            labelX = (from + to) / 2;
            // Leaves 8 pixels free at either end: between centres 195 and 385 the label is centred
            // on 290 and has 174 pixels.
            room = std::abs(to - from) - 16;
        }
        out_ << Stroke(kind) << "/>\n";
        // The label is cut before it is escaped; the other way round a cut could split an entity
        // such as &amp; and break the XML. When nothing fits, the text element is left out.
        const std::string shown = FitText(label, room, kLabelFontSize);
        if (!shown.empty()) {
            out_ << "<text class=\"label\" x=\"" << labelX << "\" y=\"" << top + kLabelBaseline
                 << "\" text-anchor=\"" << anchor << "\" font-size=\"" << kLabelFontSize << "\">"
                 << EscapeXml(shown) << "</text>\n";
        }
        out_ << "</g>\n";
    }

    // The legend's items left to right, wrapped to the picture's width, then the note on
    // deliveries not drawn; sets height_.
    std::string Legend(double y) {
        std::ostringstream out;
        double x = 8;
        for (Kind kind : kKinds) {
            const Style& style = StyleOf(kind);
            // An item takes 40 pixels for its sample line and gap, then its text, then 24 before
            // the next item.
            const double room = 40 + TextWidth(style.legend, kFontSize) + 24;
            // The x > 8 test keeps an item too wide for the picture on the line it starts, instead
            // of leaving an empty line above it.
            if (x + room > width_ - 8 && x > 8) {
                x = 8;
                y += 20;
            }
            out << "<g class=\"legend\" transform=\"translate(" << x << "," << y
                << ")\"><line x1=\"0\" y1=\"-4\" x2=\"32\" y2=\"-4\"" << Stroke(kind)
                << "/><text x=\"40\" y=\"0\">" << EscapeXml(style.legend) << "</text></g>\n";
            x += room;
        }
        // Moves the shared y down before writing, so notes stack below the legend's last line and
        // height_ takes them in.
        const auto note = [&](const std::string& text, const char* colour) {
            y += 22;
            out << "<text class=\"note\" x=\"8\" y=\"" << y << "\" fill=\"" << colour << "\">"
                << EscapeXml(FitText(text, width_ - 16, kFontSize)) << "</text>\n";
        };
        if (record_.ticks > 0) {
            note(std::to_string(record_.ticks) +
                     " SOUND_TICKs were counted, not drawn (orvane spy --ticks draws them).",
                 "#616161");
        }
        // Ticks have their own note and are taken off first. With 5000 deliveries, 1000 ticks and
        // 2000 arrows the note says the first 2000 of 4000. The subtraction is unsigned and relies
        // on ticks being counted among deliveries.
        if (const uint64_t drawable = record_.deliveries - record_.ticks;
            drawable > record_.arrows.size()) {
            note("The first " + std::to_string(record_.arrows.size()) + " of " +
                     std::to_string(drawable) +
                     " deliveries are drawn; the others were counted, not kept.",
                 "#b71c1c");
        }
        // y is now the baseline of the last line written; 12 more pixels leave room under it.
        height_ = y + 12;
        return out.str();
    }

    const SequenceRecord& record_;
    std::vector<std::string> names_;  // as shown in the lanes' heads
    std::vector<double> centres_;
    double width_ = 0;
    double height_ = 0;
    double rowsBottom_ = 0;
    std::ostringstream out_;
};

}  // namespace

std::string SequenceSvg(const SequenceRecord& record) {
    return Picture(record).Draw();
}

}  // namespace orvane::spy
