// Test access to NameService's dictionary. Only tests include this; the contract the exports
// call is name_service.h.
#ifndef ORVANE_MESSENGER_NAMES_NAME_SERVICE_PROBE_H
#define ORVANE_MESSENGER_NAMES_NAME_SERVICE_PROBE_H

#include "names/name_service.h"

namespace zm {

struct NameServiceProbe {
    static const NameDictionary& Dictionary(const NameService& names) { return names.dictionary_; }
};

}  // namespace zm

#endif
