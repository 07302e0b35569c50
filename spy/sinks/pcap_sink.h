// The capture: a classic pcap file (link type 147, LINKTYPE_USER0) with one packet per
// delivery, each written whole as it comes, so that a host that dies mid-run leaves a capture
// readable up to its last delivery. A packet's time stamp is the platform clock at delivery.
#ifndef ORVANE_SPY_SINKS_PCAP_SINK_H
#define ORVANE_SPY_SINKS_PCAP_SINK_H

#include <memory>
#include <string>

#include "spy/delivery.h"

namespace orvane::spy {

constexpr uint32_t kCaptureLinkType = 147;  // LINKTYPE_USER0: a link type for private use

// Creates path with the file's header, or opens the capture it already holds to add to it
// (every process of a run that loads the spy writes into one capture; orvane spy empties it
// first). nullptr with *error set ("path: reason") when it cannot be opened or holds something
// else, which is left untouched. A write that fails later stops the capture with one line on
// standard error; the host runs on.
std::unique_ptr<DeliverySink> MakePcapSink(const std::string& path, std::string* error);

}  // namespace orvane::spy

#endif
