// Modules and their resources: registration with a deep copy of the records, and lookup.
#include "window/module_registry.h"

#include <strings.h>

#include <new>
#include <set>

#include "internal/lasting.h"
#include "window/window_table.h"

namespace ovplatform {
namespace {

// Keeps registered modules under counter handles, each with its own copy of the dialog strings and
// item tables, so the caller's tables need not outlive registration. Registering checks the
// records, builds the copy outside the lock, then under the mutex refuses a taken name or enters
// the module. Lookups give shared pointers, so an unregistered module lives on while a window
// record holds it. The C functions at the end turn handles into HINSTANCE and destroy a module's
// windows before dropping the module.
const char* OrEmpty(const char* text) {
    return text != nullptr ? text : "";
}

// Runs before the Module constructor, which reads name and the item tables unchecked. Dialog
// numbers must differ because FindDialog stops at the first match: numbers 1, 2, 1 are refused at
// the third insert.
bool RecordsAcceptable(const char* name, const DialogResource* dialogs, UINT dialogCount) {
    if (name == nullptr || name[0] == '\0' || (dialogs == nullptr && dialogCount != 0)) {
        return false;
    }
    std::set<WORD> ids;
    for (UINT i = 0; i < dialogCount; ++i) {
        if (!ids.insert(dialogs[i].id).second ||
            (dialogs[i].items == nullptr && dialogs[i].itemCount != 0)) {
            return false;
        }
    }
    return true;
}

}  // namespace

Module::Module(const char* name, const DialogResource* dialogs, UINT dialogCount) : name_(name) {
    for (UINT d = 0; d < dialogCount; ++d) {
        const DialogResource& source = dialogs[d];
        // Each dialog gets its own heap block, so growth of dialogs_ moves only the pointers; the
        // view's address and the strings it points into stay put.
        auto owned = std::make_unique<OwnedDialog>();
        owned->caption = OrEmpty(source.caption);
        owned->faceName = OrEmpty(source.faceName);
        // Every string is in place before any pointer to it is taken.
        for (UINT i = 0; i < source.itemCount; ++i) {
            owned->classNames.emplace_back(OrEmpty(source.items[i].className));
            owned->texts.emplace_back(OrEmpty(source.items[i].text));
        }
        // A separate loop, because growing the string vectors may move the strings, and a short
        // string can keep its characters inside the string object itself.
        for (UINT i = 0; i < source.itemCount; ++i) {
            DialogItem item = source.items[i];
            item.className = owned->classNames[i].c_str();
            item.text = owned->texts[i].c_str();
            owned->items.push_back(item);
        }
        // Copies the plain fields, id and itemCount among them; its three pointers still lead to
        // the caller's memory until the next lines replace them.
        owned->view = source;
        owned->view.caption = owned->caption.c_str();
        owned->view.faceName = owned->faceName.c_str();
        owned->view.items = owned->items.empty() ? nullptr : owned->items.data();
        dialogs_.push_back(std::move(owned));
    }
}

const DialogResource* Module::FindDialog(WORD id) const {
    for (const auto& dialog : dialogs_) {
        if (dialog->view.id == id) {
            return &dialog->view;
        }
    }
    return nullptr;
}

uintptr_t ModuleRegistry::Register(const char* name, const DialogResource* dialogs,
                                   UINT dialogCount) {
    // The copy is made before the registry changes: memory running out on the way refuses the
    // module whole.
    try {
        if (!RecordsAcceptable(name, dialogs, dialogCount)) {
            return 0;
        }
        auto module = std::make_shared<const Module>(name, dialogs, dialogCount);
        std::lock_guard<std::mutex> lock(mutex_);
        // Check and insertion share one hold of the lock, so two threads cannot both enter the
        // same name. The mutex is not recursive, hence the Locked variant instead of FindByName.
        if (FindByNameLocked(name) != 0) {
            return 0;
        }
        modules_.emplace(next_, std::move(module));
        // The counter moves only after the insertion succeeded. It starts at 1, which leaves 0
        // free to mean refusal.
        return next_++;
    } catch (const std::bad_alloc&) {
        return 0;
    }
}

bool ModuleRegistry::Unregister(uintptr_t instance) {
    std::lock_guard<std::mutex> lock(mutex_);
    // Drops only the registry's reference; the module is freed when the last holder of a shared
    // pointer lets go.
    return modules_.erase(instance) != 0;
}

std::shared_ptr<const Module> ModuleRegistry::Find(uintptr_t instance) const {
    std::lock_guard<std::mutex> lock(mutex_);
    const auto found = modules_.find(instance);
    return found == modules_.end() ? nullptr : found->second;
}

uintptr_t ModuleRegistry::FindByName(const char* name) const {
    std::lock_guard<std::mutex> lock(mutex_);
    return FindByNameLocked(name);
}

// The caller must hold mutex_.
uintptr_t ModuleRegistry::FindByNameLocked(const char* name) const {
    if (name == nullptr) {
        return 0;
    }
    for (const auto& [instance, module] : modules_) {
        if (strcasecmp(module->name().c_str(), name) == 0) {
            return instance;
        }
    }
    return 0;
}

ModuleRegistry& Modules() {
    return Lasting<ModuleRegistry>();
}

}  // namespace ovplatform

extern "C" {

HINSTANCE PlatformRegisterModule(const char* name, const DialogResource* dialogs,
                                 UINT dialogCount) {
    return reinterpret_cast<HINSTANCE>(ovplatform::Modules().Register(name, dialogs, dialogCount));
}

BOOL PlatformUnregisterModule(HINSTANCE instance) {
    const auto key = reinterpret_cast<uintptr_t>(instance);
    // This also stops a null instance: handles start at 1, so 0 is not found. Passed on to
    // DestroyModuleWindows, null would mean no filter and match the windows of every module.
    if (ovplatform::Modules().Find(key) == nullptr) {
        return FALSE;
    }
    // Its windows' procedures live in the module's code, which is about to go away.
    ovplatform::DestroyModuleWindows(instance);
    return ovplatform::Modules().Unregister(key) ? TRUE : FALSE;
}

HINSTANCE GetModuleHandle(const char* name) {
    return reinterpret_cast<HINSTANCE>(ovplatform::Modules().FindByName(name));
}

const DialogResource* PlatformFindDialog(HINSTANCE instance, const char* name) {
    // The number travels in the pointer value itself, so a real string is refused and the cast to
    // WORD below loses nothing.
    if (!IS_INTRESOURCE(name)) {
        return nullptr;
    }
    const auto module = ovplatform::Modules().Find(reinterpret_cast<uintptr_t>(instance));
    if (module == nullptr) {
        return nullptr;
    }
    return module->FindDialog(static_cast<WORD>(reinterpret_cast<uintptr_t>(name)));
}

}  // extern "C"
