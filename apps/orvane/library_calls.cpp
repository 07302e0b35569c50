#include "library_calls.h"

#include <dlfcn.h>

#include <stdexcept>
#include <string>

namespace orvane::calls {
namespace {

void* Open(const char* soname) {
    void* library = dlopen(soname, RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) {
        const char* reason = dlerror();  // names the library and says why
        throw std::runtime_error(reason != nullptr ? reason
                                                   : std::string(soname) + ": cannot be loaded");
    }
    return library;
}

template <typename Function>
void Resolve(void* library, const char* soname, const char* name, Function& function) {
    function = reinterpret_cast<Function>(dlsym(library, name));
    if (function == nullptr) {
        throw std::runtime_error(std::string(soname) + " has no " + name +
                                 " (a library from another build?)");
    }
}

#define ORVANE_RESOLVE(name) Resolve(library, soname, #name, calls.name);

ReaderCalls LoadReader() {
    const char* soname = "libovplatform.so.0";
    void* library = Open(soname);
    ReaderCalls calls;
    ORVANE_READER_CALLS(ORVANE_RESOLVE)
    return calls;
}

ServiceCalls LoadService() {
    const char* soname = "libovaudio.so.0";
    void* library = Open(soname);  // dlsym searches its dependencies too
    ServiceCalls calls;
    ORVANE_SERVICE_CALLS(ORVANE_RESOLVE)
    return calls;
}

#undef ORVANE_RESOLVE

}  // namespace

// A failed load throws out of the initialiser, so the next call tries again.
const ReaderCalls& Reader() {
    static const ReaderCalls calls = LoadReader();
    return calls;
}

const ServiceCalls& Service() {
    static const ServiceCalls calls = LoadService();
    return calls;
}

}  // namespace orvane::calls
