#include "library_calls.h"

#include <dlfcn.h>

#include <stdexcept>
#include <string>
#include <system_error>

namespace orvane::calls {
namespace {

// The first of the program's folders that holds soname, else soname itself for the system's
// search (LD_LIBRARY_PATH, the loader's cache). A path, not the program's run path: a
// sanitizer's dlopen is called from the sanitizer's library, whose run path is not the
// program's.
void* Open(const char* soname) {
    std::string chosen = soname;
    for (const std::filesystem::path& folder : LibraryFolders()) {
        std::error_code code;
        if (std::filesystem::exists(folder / soname, code)) {
            chosen = folder / soname;
            break;
        }
    }
    void* library = dlopen(chosen.c_str(), RTLD_NOW | RTLD_LOCAL);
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

std::vector<std::filesystem::path> LibraryFolders() {
    std::error_code code;
    const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", code);
    if (code) {
        return {};
    }
    const std::filesystem::path bin = program.parent_path();
    const std::filesystem::path installed(ORVANE_LIBDIR);
    return {installed.is_absolute() ? installed : bin / ".." / installed, bin / ".." / "lib"};
}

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
