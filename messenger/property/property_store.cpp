// PropertyStore: once-only creation of basedict, Get and Put over it, and the refusal message.
#include "property/property_store.h"

#include <new>

#include "orvane/platform/farptr.h"
#include "orvane/platform/messagebox.h"
#include "property/cell_operations.h"

namespace zm {
namespace {

constexpr uint32_t kNameIdMask = 0xFFFF;  // a key's NameId is the low 16 bits of its value

}  // namespace

PropertyStore::PropertyStore(NameText nameText) : nameText_(nameText) {}

PropertyStore::~PropertyStore() {
    if (cell_ == nullptr) {
        return;
    }
    // Storage goes first because its far pointer is held in the cell; the cell is unmapped before
    // it is deleted, so basedict_ never resolves to freed memory.
    cells::ReleaseStorage(*cell_);
    UnMapLS(basedict_);
    delete cell_;
}

void PropertyStore::CreateOnce() {
    if (creationTried_) {
        return;
    }
    // Set before any step that can fail, so a failed creation is not retried and each later Put is
    // refused.
    creationTried_ = true;
    auto* cell = new (std::nothrow) ObjectCell{};
    if (cell == nullptr) {
        return;
    }
    // Takes (2 * 450 + 1) * 8 = 7208 bytes. If that fails, the value is null but the cell is still
    // kept: Get then finds nothing and Put refuses every key.
    cells::Create(kCellTypeDictionary, kCapacity, 0, *cell);
    const FarPointer far = MapLS(cell, sizeof *cell);
    if (far == 0) {
        cells::ReleaseStorage(*cell);
        delete cell;
        return;
    }
    // Both fields are set only once mapping has succeeded, so cell_ is non-null exactly when
    // basedict_ is nonzero.
    cell_ = cell;
    basedict_ = far;
}

ObjectCell* PropertyStore::Get(const ObjectCell& key) {
    if (basedict_ == 0) {
        return nullptr;
    }
    const FarPointer value = cells::Lookup(basedict_, key);
    // Lookup gives a far pointer into the storage; resolving it yields the stored cell itself, not
    // a copy.
    return value == 0 ? nullptr : static_cast<ObjectCell*>(MapSL(value, kObjectCellSize));
}

uint16_t PropertyStore::Put(const ObjectCell& key, const ObjectCell& value) {
    CreateOnce();
    if (basedict_ != 0 && cells::Put(basedict_, key, value) == 1) {
        return 1;
    }
    ShowRefusal(key);
    return 0;
}

void PropertyStore::ShowRefusal(const ObjectCell& key) const {
    const char* name =
        nameText_ != nullptr ? nameText_(static_cast<NameId>(key.value & kNameIdMask)) : nullptr;
    char text[kRefusalTextSize];
    wsprintf(text, sizeof text, kRefusalFormat, name != nullptr ? name : "");
    MessageBox(nullptr, text, kRefusalCaption, MB_OK);
}

}  // namespace zm
