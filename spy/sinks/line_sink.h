// The line sink: one line per delivery, as text or as a JSON object, on standard error or
// appended to a file. SOUND_TICKs (the host's pacing, dozens a second) are counted rather than
// listed unless asked for, and the count is the last line.
#ifndef ORVANE_SPY_SINKS_LINE_SINK_H
#define ORVANE_SPY_SINKS_LINE_SINK_H

#include <cstdint>
#include <memory>
#include <string>

#include "spy/delivery.h"

namespace orvane::spy {

enum class LineFormat : uint8_t { kText, kJson };

struct LineOptions {
    LineFormat format = LineFormat::kText;
    bool ticks = false;  // list SOUND_TICKs too
};

// Appends one delivery's line, with its newline, to out.
void AppendTextLine(const Delivery& delivery, const NameBook& names, std::string& out);
void AppendJsonLine(const Delivery& delivery, const NameBook& names, std::string& out);

// Lines written to the open file descriptor fd (not closed by the sink), each with one write
// so that lines on a shared standard error stay whole.
std::unique_ptr<DeliverySink> MakeLineSink(int fd, const LineOptions& options);

}  // namespace orvane::spy

#endif
