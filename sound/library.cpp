// Load and unload of libovaudio.so. Loading runs after the messenger's start-up, since the
// library names it as a dependency: first the well-known and field names are registered, then
// the entry routine registers the module with its proxy dialog and keeps the instance handle.
// Unloading ends a service the host left running and unregisters the module, so nothing of the
// library outlives it.
#include "library.h"

#include "orvane/platform/module.h"
#include "proxy_dialog.h"
#include "sound_service.h"
#include "well_known_names.h"

namespace ovaudio {
namespace {

void EntryRoutine() {
    Service().SetInstance(PlatformRegisterModule(kModuleName, &kProxyDialog, 1));
}

__attribute__((constructor)) void Load() {
    RegisterWellKnownNames();
    EntryRoutine();
}

__attribute__((destructor)) void Unload() {
    // PM_MAIN must not stay attached to a port once its code is gone.
    Service().Shutdown();
    PlatformUnregisterModule(Service().Instance());
    Service().SetInstance(nullptr);
}

}  // namespace
}  // namespace ovaudio
