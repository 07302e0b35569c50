#include "libraries/library_calls.h"

#include <dlfcn.h>

#include <set>
#include <stdexcept>
#include <string>
#include <string_view>
#include <system_error>

#include "libraries/trusted_library.h"

namespace orvane::calls {
namespace {

// The first of the program's folders that holds soname; empty when none does.
std::filesystem::path Find(const char* soname) {
    for (const std::filesystem::path& folder : LibraryFolders()) {
        std::error_code code;
        if (std::filesystem::exists(folder / soname, code)) {
            return folder / soname;
        }
    }
    return {};
}

// soname from the program's folders, loaded only when no one but root or the user running
// orvane can have changed it there (trusted_library.h); else soname itself for the system's
// search (LD_LIBRARY_PATH, the loader's cache). A path, not the program's run path: a
// sanitizer's dlopen is called from the sanitizer's library, whose run path is not the
// program's.
void* Open(const char* soname) {
    const std::filesystem::path found = Find(soname);
    if (!found.empty()) {
        std::string error;
        void* library = OpenTrustedLibrary(found, RTLD_NOW | RTLD_LOCAL, error);
        if (library == nullptr) {
            throw std::runtime_error(error);
        }
        return library;
    }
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

ReaderCalls ReadReader() {
    const char* soname = "libovplatform.so.0";
    void* library = Open(soname);
    ReaderCalls calls;
    ORVANE_READER_CALLS(ORVANE_RESOLVE)
    return calls;
}

// The sound library registers the names it reads as it loads; one it could not register (its
// memory ran out) would be registered afresh, with another id, by the host's first use of it,
// and the service would never hear what is sent with it. Ids are given out from 1 up, so the
// registered names are those up to the first id without one.
void CheckServiceNames(const ServiceCalls& calls, const char* soname) {
    constexpr const char* kRead[] = {
        SOUND_PORT_NAME,      SOUND_FIELD_ACTIVE,     SOUND_FIELD_NAME,       SOUND_FIELD_ALIAS,
        SOUND_FIELD_CHANNEL,  SOUND_FIELD_FILEHANDLE, SOUND_FIELD_FILENAME,   SOUND_FIELD_LENGTH,
        SOUND_FIELD_LOOP,     SOUND_FIELD_MEMORY,     SOUND_FIELD_OFFSET,     SOUND_FIELD_PORT,
        SOUND_FIELD_PRIORITY, SOUND_FIELD_BUFFERS,    SOUND_FIELD_BUFFERSIZE, SOUND_FIELD_QUEUESIZE,
    };
    std::set<std::string_view> missing(std::begin(kRead), std::end(kRead));
    for (unsigned id = 1; id <= 0xFFFF && !missing.empty(); ++id) {
        const char* name = calls.ZMNAMEGETSTRING(static_cast<NameId>(id));
        if (name[0] == '\0') {
            break;
        }
        missing.erase(name);
    }
    if (!missing.empty()) {
        throw std::runtime_error(std::string(soname) + " could not register its name " +
                                 std::string(*missing.begin()) + " as it loaded (out of memory)");
    }
}

ServiceCalls ReadService() {
    const char* soname = "libovaudio.so.0";
    if (!Find(soname).empty()) {
        // Its dependencies first, each checked where it lies: the loader then finds them
        // loaded (by their sonames) instead of looking for them beside it. This is also the
        // order in which a program linked to the sound library starts the three.
        Open("libovplatform.so.0");
        Open("libzmpost.so.0");
    }
    void* library = Open(soname);  // dlsym searches its dependencies too
    ServiceCalls calls;
    ORVANE_SERVICE_CALLS(ORVANE_RESOLVE)
    CheckServiceNames(calls, soname);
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

namespace detail {

std::atomic<const ReaderCalls*> gReader{nullptr};
std::atomic<const ServiceCalls*> gService{nullptr};

// A failed load throws out of the initialiser, so the next call tries again.
const ReaderCalls& LoadReader() {
    static const ReaderCalls calls = ReadReader();
    gReader.store(&calls, std::memory_order_release);
    return calls;
}

const ServiceCalls& LoadService() {
    static const ServiceCalls calls = ReadService();
    gService.store(&calls, std::memory_order_release);
    return calls;
}

}  // namespace detail

}  // namespace orvane::calls
