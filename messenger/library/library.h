// The library's single instances: created at load in a fixed order, destroyed at unload.
// The exported functions are thin wrappers over them.
#ifndef ORVANE_MESSENGER_LIBRARY_LIBRARY_H
#define ORVANE_MESSENGER_LIBRARY_LIBRARY_H

namespace zm {

class NameService;
class PortSystem;
class PropertyStore;

NameService& Names();
PortSystem& Ports();
PropertyStore& Store();

}  // namespace zm

#endif
