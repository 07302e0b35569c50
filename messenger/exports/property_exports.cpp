// PSGET and PSPUT: the exported C interface of the property store.
#include "library/library.h"
#include "orvane/zmpost.h"
#include "property/property_store.h"

extern "C" {

ObjectCell* PSGET(const ObjectCell* key) {
    return key == nullptr ? nullptr : zm::Store().Get(*key);
}

uint16_t PSPUT(const ObjectCell* key, const ObjectCell* value) {
    if (key == nullptr || value == nullptr) {
        return 0;
    }
    return zm::Store().Put(*key, *value);
}

}  // extern "C"
