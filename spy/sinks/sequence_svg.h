// The sequence picture of a spy run: a lane (a vertical lifeline) per port in the order they
// were first met, time running down, a row per delivery with an arrow from the port that sent
// or posted it (or the host) to the one that received it, its type as the label and its facts
// in the arrow's tooltip.
#ifndef ORVANE_SPY_SINKS_SEQUENCE_SVG_H
#define ORVANE_SPY_SINKS_SEQUENCE_SVG_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "spy/delivery.h"

namespace orvane::spy {

struct SequenceArrow {
    uint64_t sequence = 0;
    uint32_t deliveredMs = 0;
    Arrival arrival = Arrival::kSent;
    uint32_t delayMs = 0;
    bool malformed = false;
    size_t from = 0;  // lanes
    size_t to = 0;
    std::string label;  // the type, printable (printable_text.h)
    std::string tip;    // printable
};

struct SequenceRecord {
    std::vector<std::string> lanes;  // printable names
    std::vector<SequenceArrow> arrows;
    uint64_t deliveries = 0;  // every delivery seen, drawn or not
    uint64_t ticks = 0;       // SOUND_TICKs among them, counted and not drawn
    uint32_t firstMs = 0;     // the first and last delivery's times, drawn or not
    uint32_t lastMs = 0;
};

// The picture as SVG text. Cannot fail.
std::string SequenceSvg(const SequenceRecord& record);

}  // namespace orvane::spy

#endif
