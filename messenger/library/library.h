// The library's single instances: created at load in a fixed order, destroyed at unload.
// The exported functions are thin wrappers over them.
#ifndef ORVANE_MESSENGER_LIBRARY_LIBRARY_H
#define ORVANE_MESSENGER_LIBRARY_LIBRARY_H

namespace zm {

class NameService;
class PortSystem;
class PropertyStore;

// Set by the start-up before any export can be called, cleared by the exit handler. Read
// inline by every export, never through an out-of-line accessor: a cheap export is only a few
// loads and a call.
struct Instances {
    NameService* names;
    PortSystem* ports;
    PropertyStore* store;
};

extern Instances gInstances;

inline NameService& Names() {
    return *gInstances.names;
}
inline PortSystem& Ports() {
    return *gInstances.ports;
}
inline PropertyStore& Store() {
    return *gInstances.store;
}

}  // namespace zm

#endif
