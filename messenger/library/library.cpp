// Start-up and exit of libzmpost.so: the load-time constructor builds the library's state in
// the fixed order (name dictionary and "PORTNAME" first) and the exit handler tears it down,
// dictionary last.
#include "messenger/library/library.h"

#include "messenger/names/name_service.h"
#include "messenger/property/property_store.h"

namespace zm {
namespace {

struct Library {
    NameService names;
    NameId portName = names.Get("PORTNAME");
    // basedict; refused keys are named by the name service.
    PropertyStore store{[](NameId id) -> const char* { return Names().GetString(id); }};
};

Library* gLibrary = nullptr;

__attribute__((constructor)) void StartUp() {
    gLibrary = new Library;
}

__attribute__((destructor)) void ShutDown() {
    delete gLibrary;
    gLibrary = nullptr;
}

}  // namespace

NameService& Names() {
    return gLibrary->names;
}

PropertyStore& Store() {
    return gLibrary->store;
}

}  // namespace zm
