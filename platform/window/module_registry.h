// The registry of modules: instance handle -> module name and its copied dialog resources.
#ifndef ORVANE_PLATFORM_WINDOW_MODULE_REGISTRY_H
#define ORVANE_PLATFORM_WINDOW_MODULE_REGISTRY_H

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "orvane/platform/module.h"

namespace ovplatform {

// One registered module with its own copy of every resource record. The DialogResource views
// point into strings and tables held here, so a module is built in place and never copied.
class Module {
  public:
    Module(const char* name, const DialogResource* dialogs, UINT dialogCount);
    Module(const Module&) = delete;
    Module& operator=(const Module&) = delete;

    const std::string& name() const { return name_; }
    // The dialog with that number, or null.
    const DialogResource* FindDialog(WORD id) const;

  private:
    struct OwnedDialog {
        DialogResource view{};
        std::string caption;
        std::string faceName;
        std::vector<std::string> classNames;
        std::vector<std::string> texts;
        std::vector<DialogItem> items;
    };

    std::string name_;
    std::vector<std::unique_ptr<OwnedDialog>> dialogs_;
};

// Modules by instance handle. Handles come from a counter, so none is given out twice.
class ModuleRegistry {
  public:
    // Instance handle of the new module; 0 when the records are refused (see module.h) or
    // the memory for the copy cannot be had.
    uintptr_t Register(const char* name, const DialogResource* dialogs, UINT dialogCount);
    // False when instance names no module.
    bool Unregister(uintptr_t instance);
    // The module, kept alive for as long as the caller holds it; null when instance is unknown.
    std::shared_ptr<const Module> Find(uintptr_t instance) const;
    // Instance of the module called name (any case); 0 when none is.
    uintptr_t FindByName(const char* name) const;

  private:
    uintptr_t FindByNameLocked(const char* name) const;

    mutable std::mutex mutex_;
    std::map<uintptr_t, std::shared_ptr<const Module>> modules_;
    uintptr_t next_ = 1;
};

ModuleRegistry& Modules();

}  // namespace ovplatform

#endif
