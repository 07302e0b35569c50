// The sequence picture's sink: keeps the first kSequenceArrows deliveries (and counts the rest,
// which the picture says; SOUND_TICKs, the host's pacing, are only counted unless asked for),
// then writes the SVG at Finish through a temporary file renamed onto
// the target, so the target is the whole picture or untouched.
#ifndef ORVANE_SPY_SINKS_SEQUENCE_SINK_H
#define ORVANE_SPY_SINKS_SEQUENCE_SINK_H

#include <cstddef>
#include <memory>
#include <string>

#include "spy/delivery.h"

namespace orvane::spy {

// Deliveries drawn at most: a long run keeps its first ones, about 1 KiB of memory each.
constexpr size_t kSequenceArrows = 2000;

// Checks that path can be written (a new or regular file in a folder that takes files);
// nullptr with *error set ("path: reason") when not. A picture that cannot be written at Finish
// gives one line on standard error.
// ticks: draw SOUND_TICKs too.
std::unique_ptr<DeliverySink> MakeSequenceSink(const std::string& path, std::string* error,
                                               bool ticks = false);

}  // namespace orvane::spy

#endif
