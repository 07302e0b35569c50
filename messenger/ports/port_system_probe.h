// Test access to PortSystem's internals: its table, deferred-release and delayed lists. Only
// tests include this; the contract the exports call is port_system.h.
#ifndef ORVANE_MESSENGER_PORTS_PORT_SYSTEM_PROBE_H
#define ORVANE_MESSENGER_PORTS_PORT_SYSTEM_PROBE_H

#include "ports/port_system.h"
#include "posting/posting_probe.h"

namespace zm {

struct PortSystemProbe {
    // The port table; null while the system is uninitialised.
    static const PortTable* Table(const PortSystem& ports) { return ports.table_.get(); }
    static const DeferredReleaseList& Deferred(const PortSystem& ports) { return ports.deferred_; }
    static const DelayedQueue& Delayed(const PortSystem& ports) {
        return PostingProbe::Delayed(ports.posting_);
    }
};

}  // namespace zm

#endif
