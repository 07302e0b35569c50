// The property store: the process-wide base dictionary ("basedict") behind PSGET and PSPUT.
#ifndef ORVANE_MESSENGER_PROPERTY_PROPERTY_STORE_H
#define ORVANE_MESSENGER_PROPERTY_PROPERTY_STORE_H

#include <cstdint>

#include "orvane/message.h"
#include "orvane/objectcell.h"

namespace zm {

// basedict is a dictionary cell of fixed capacity in a heap block of its own, named by a far
// pointer. The first Put creates it; creation is tried once in the store's life. Entries are
// never removed, so value cells never move. Destroying the store releases basedict's cell and
// storage and unmaps their far pointers; cells that values point at belong to their callers.
class PropertyStore {
  public:
    static constexpr int16_t kCapacity = 450;
    // Size of the refusal text, terminating NUL included; longer text is cut.
    static constexpr uint32_t kRefusalTextSize = 128;
    static constexpr const char* kRefusalFormat = "Failed to Put %s into basedict.";
    static constexpr const char* kRefusalCaption = "PSPut";

    // Gives the text of a registered name: never null, "" when nothing has the id.
    using NameText = const char* (*)(NameId id);

    // An empty store, basedict not yet created; nameText names refused keys.
    explicit PropertyStore(NameText nameText);
    ~PropertyStore();
    PropertyStore(const PropertyStore&) = delete;
    PropertyStore& operator=(const PropertyStore&) = delete;

    // The value cell stored for key, inside basedict's storage; it stays valid for the store's
    // life and shows every later Put for the key. Null when basedict does not exist or the
    // key is not there. Allocates nothing.
    ObjectCell* Get(const ObjectCell& key);

    // Stores a copy of value for key (creating basedict on the first call): 1 when stored.
    // When basedict is full and the key is new, or basedict could not be created, it shows
    // "Failed to Put <name> into basedict." under "PSPut" with the name of the key's NameId
    // (the low 16 bits of its value), changes nothing and gives 0.
    uint16_t Put(const ObjectCell& key, const ObjectCell& value);

  private:
    friend struct PropertyStoreProbe;  // tests read basedict through property_store_probe.h

    void CreateOnce();
    void ShowRefusal(const ObjectCell& key) const;

    NameText nameText_;
    bool creationTried_ = false;
    ObjectCell* cell_ = nullptr;  // the heap block holding basedict's cell
    FarPointer basedict_ = 0;
};

}  // namespace zm

#endif
