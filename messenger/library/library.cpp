// Start-up and exit of libzmpost.so. The load-time constructor builds the library's state in
// the fixed order: the name dictionary, the NameId of "PORTNAME", then the port system with
// its empty delayed and deferred-release lists and its cleared lock table, then the property
// store (its basedict waits for the first PSPUT). The exit handler tears it down in reverse:
// basedict first, then the port system's lists, the dictionary last.
#include "library/library.h"

#include <new>

#include "names/name_service.h"
#include "ports/port_system.h"
#include "property/property_store.h"

namespace zm {
namespace {

// Members are built in declaration order and destroyed in reverse.
struct Library {
    NameService names;
    PortSystem ports{names.Get("PORTNAME")};
    // basedict; refused keys are named by the name service.
    PropertyStore store{[](NameId id) -> const char* { return Names().GetString(id); }};
};

// The instances live in static storage, not on the heap: a load that finds memory exhausted
// must not throw out of the loader. Each member takes what memory it can get and refuses what
// it cannot do without it, as it does whenever memory runs out later.
alignas(Library) unsigned char gStorage[sizeof(Library)];
Library* gLibrary = nullptr;

__attribute__((constructor)) void StartUp() {
    gLibrary = new (gStorage) Library;
    gInstances = {&gLibrary->names, &gLibrary->ports, &gLibrary->store};
}

__attribute__((destructor)) void ShutDown() {
    gLibrary->~Library();
    gLibrary = nullptr;
    gInstances = {};
}

}  // namespace

Instances gInstances{};

}  // namespace zm
