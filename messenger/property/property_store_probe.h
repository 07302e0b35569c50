// Test access to PropertyStore's basedict. Only tests include this; the contract the exports
// call is property_store.h.
#ifndef ORVANE_MESSENGER_PROPERTY_PROPERTY_STORE_PROBE_H
#define ORVANE_MESSENGER_PROPERTY_PROPERTY_STORE_PROBE_H

#include "property/property_store.h"

namespace zm {

struct PropertyStoreProbe {
    // Far pointer to basedict's cell; 0 before the first Put or when creation failed.
    static FarPointer BaseDictionary(const PropertyStore& store) { return store.basedict_; }
};

}  // namespace zm

#endif
