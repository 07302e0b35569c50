// The functions the spy library puts in front of the messenger's and the sound library's: each
// tells the spy what happens and calls the real one with the same arguments, giving its
// result back unchanged. The only arguments changed are handlers: each (port, handler) pair is
// attached as a thunk of its own, which tells the spy of every call and calls the handler with
// the same message, so that deliveries inside the messenger's time slice are seen too.
//
// A host that links the libraries reaches these through the dynamic linker, the library being
// preloaded. A host that loads them with dlopen and looks each name up in the library's handle
// would bypass the preload, so dlsym is put in front too: for these names it keeps what the
// real dlsym found, as the function to forward to, and gives the spy's own.
#include <dlfcn.h>
#include <link.h>

#include <array>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "orvane/platform/clock.h"
#include "orvane/sound.h"
#include "orvane/zmpost.h"
#include "spy.h"

// glibc's dlsym, from the version that defines it in libc (2.34 on) or the older one. A
// sanitizer's runtime looks its functions up through dlsym before it has set itself up, so this
// runs uninstrumented and keeps the answer in a plain word.
extern "C" __attribute__((visibility("hidden"), no_sanitize("address", "undefined"))) void*
orvane_spy_real_dlsym() {
    static void* real = nullptr;
    void* found = __atomic_load_n(&real, __ATOMIC_ACQUIRE);
    if (found == nullptr) {
        found = dlvsym(RTLD_NEXT, "dlsym", "GLIBC_2.34");
        if (found == nullptr) {
            found = dlvsym(RTLD_NEXT, "dlsym", "GLIBC_2.2.5");
        }
        __atomic_store_n(&real, found, __ATOMIC_RELEASE);
    }
    return found;
}

namespace orvane::spy {
namespace {

// ---- The real functions ------------------------------------------------------------------

enum Interposed : size_t {
    kSend,
    kPost,
    kTimeSlice,
    kTimeSliver,
    kAttach,
    kDetach,
    kAttachLock,
    kDetachLock,
    kInitialize,
    kClose,
    kNameGet,
    kNameForce,
    kNameGetUnique,
    kPmMain,
    kTimeGetTime,  // not put in front of; the spy reads the clock
    kInterposedCount
};

// Everything here is constant-initialised or built on first use: the sound library calls in
// while it loads, which may be before this library's own initialisers have run.
constexpr std::array<const char*, kInterposedCount> kNames = {
    "OVPORTSEND",   "OVPORTPOST",       "OVPORTTIMESLICE",  "OVPORTTIMESLIVER", "OVPORTATTACH",
    "OVPORTDETACH", "OVPORTATTACHLOCK", "OVPORTDETACHLOCK", "OVPORTINITIALIZE", "OVPORTCLOSE",
    "ZMNAMEGET",    "ZMNAMEFORCE",      "ZMNAMEGETUNIQUE",  "PM_MAIN",          "timeGetTime",
};

// The real functions, found on first use or kept from the host's dlsym.
std::array<std::atomic<void*>, kInterposedCount> gRealAddress{};

// The spy's own function of that name; null for the clock.
void* OwnAddress(Interposed which);

using DlsymFunction = void* (*)(void*, const char*);

DlsymFunction RealDlsym() {
    return reinterpret_cast<DlsymFunction>(orvane_spy_real_dlsym());
}

int CollectObject(dl_phdr_info* info, size_t /*size*/, void* paths) {
    if (info->dlpi_name != nullptr && info->dlpi_name[0] != '\0') {
        static_cast<std::vector<std::string>*>(paths)->emplace_back(info->dlpi_name);
    }
    return 0;
}

// The definition of name that is not the spy's: the next in the global search order, else in
// a library loaded with RTLD_LOCAL (as orvane loads its libraries), asked through its handle.
void* FindReal(Interposed which) {
    const DlsymFunction lookup = RealDlsym();
    if (lookup == nullptr) {
        return nullptr;
    }
    const char* name = kNames[which];
    void* const own = OwnAddress(which);
    void* found = lookup(RTLD_NEXT, name);
    if (found != nullptr && found != own) {
        return found;
    }
    std::vector<std::string> paths;
    dl_iterate_phdr(CollectObject, &paths);
    for (const std::string& path : paths) {
        void* library = dlopen(path.c_str(), RTLD_LAZY | RTLD_NOLOAD);
        if (library == nullptr) {
            continue;
        }
        found = lookup(library, name);
        dlclose(library);
        if (found != nullptr && found != own) {
            return found;
        }
    }
    return nullptr;
}

template <typename Function>
Function Real(Interposed which) {
    void* real = gRealAddress[which].load(std::memory_order_acquire);
    if (real == nullptr) {
        real = FindReal(which);
        gRealAddress[which].store(real, std::memory_order_release);
    }
    return reinterpret_cast<Function>(real);
}

uint32_t RealNow() {
    const auto clock = Real<DWORD (*)()>(kTimeGetTime);
    return clock != nullptr ? clock() : 0;
}

NameId RealNameGet(const char* name) {
    const auto get = Real<NameId (*)(const char*)>(kNameGet);
    return get != nullptr ? get(name) : 0;
}

// ---- The spy ---------------------------------------------------------------------------------

Spy* gSpy = nullptr;

void FinishSpy() {
    gSpy->Finish();
}

// Never destroyed: handlers may still run while the process's static objects go.
Spy& TheSpy() {
    static Spy* const spy = [] {
        RealCalls calls;
        calls.now = RealNow;
        calls.nameGet = RealNameGet;
        gSpy = new Spy(ReadSpySettings([](const char* variable) { return std::getenv(variable); }),
                       calls);
        std::atexit(FinishSpy);
        return gSpy;
    }();
    return *spy;
}

// ---- Handler thunks ------------------------------------------------------------------------

// Pairs beyond this many are attached as they are, and their ring deliveries go unseen.
constexpr size_t kThunkCount = 1024;

struct ThunkTarget {
    PortId port;
    PortHandler handler;
};

std::array<ThunkTarget, kThunkCount> gTargets{};
size_t gTargetsUsed = 0;

std::map<std::pair<PortId, PortHandler>, PortHandler>& ThunkOf() {
    static auto* const thunks = new std::map<std::pair<PortId, PortHandler>, PortHandler>();
    return *thunks;
}

uint16_t CallThroughThunk(const ThunkTarget& target, Message* message) {
    // The sound library attaches PM_MAIN; where that reached the spy's PM_MAIN, the real one is
    // called, for the spy's one would take the delivery for a direct call.
    PortHandler handler = target.handler;
    if (reinterpret_cast<void*>(handler) == OwnAddress(kPmMain)) {
        handler = Real<PortHandler>(kPmMain);
    }
    DeliveryTracker& tracker = TheSpy().tracker();
    tracker.EnterHandler(target.port, message);
    const uint16_t result = handler(message);
    tracker.LeaveHandler();
    return result;
}

template <size_t kIndex>
uint16_t Thunk(Message* message) {
    return CallThroughThunk(gTargets[kIndex], message);
}

template <size_t... kIndex>
constexpr std::array<PortHandler, kThunkCount> MakeThunks(std::index_sequence<kIndex...>) {
    return {&Thunk<kIndex>...};
}

constexpr std::array<PortHandler, kThunkCount> kThunks =
    MakeThunks(std::make_index_sequence<kThunkCount>{});

// The thunk of (port, handler), made on first use; the handler itself for a null handler, for
// port 0 (which no delivery reaches) and once every thunk is taken.
PortHandler ThunkFor(PortId port, PortHandler handler) {
    if (handler == nullptr || port == 0) {
        return handler;
    }
    const auto key = std::make_pair(port, handler);
    if (const auto found = ThunkOf().find(key); found != ThunkOf().end()) {
        return found->second;
    }
    if (gTargetsUsed == kThunkCount) {
        return handler;
    }
    gTargets[gTargetsUsed] = {port, handler};
    const PortHandler thunk = kThunks[gTargetsUsed++];
    ThunkOf().emplace(key, thunk);
    return thunk;
}

// The thunk attached for (port, handler), or the handler when none was made.
PortHandler AttachedAs(PortId port, PortHandler handler) {
    const auto found = ThunkOf().find(std::make_pair(port, handler));
    return found != ThunkOf().end() ? found->second : handler;
}

int InterposedIndex(const char* name) {
    if (name[0] != 'O' && name[0] != 'Z' && name[0] != 'P') {
        return -1;
    }
    for (size_t i = 0; i < kInterposedCount; ++i) {
        if (i != kTimeGetTime && std::strcmp(kNames[i], name) == 0) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

}  // namespace
}  // namespace orvane::spy

using orvane::spy::Real;
using orvane::spy::TheSpy;
namespace spy = orvane::spy;

extern "C" {

uint16_t OVPORTSEND(PortId port, Message* message) {
    const auto real = Real<decltype(&OVPORTSEND)>(spy::kSend);
    if (message == nullptr) {
        return real(port, message);
    }
    spy::DeliveryTracker& tracker = TheSpy().tracker();
    tracker.BeginSend(port, message);
    const uint16_t result = real(port, message);
    tracker.EndSend(result, message);
    return result;
}

uint16_t OVPORTPOST(PortId port, Message* message, uint32_t delay) {
    const auto real = Real<decltype(&OVPORTPOST)>(spy::kPost);
    if (message == nullptr) {
        return real(port, message, delay);
    }
    const uint32_t now = spy::RealNow();
    const uint16_t result = real(port, message, delay);
    if (result != 0) {
        TheSpy().tracker().Posted(port, *message, now, delay);
    }
    return result;
}

void OVPORTTIMESLICE(void) {
    spy::DeliveryTracker& tracker = TheSpy().tracker();
    tracker.BeginSlice();
    Real<decltype(&OVPORTTIMESLICE)>(spy::kTimeSlice)();
    tracker.EndSlice();
}

int16_t OVPORTTIMESLIVER(void) {
    spy::DeliveryTracker& tracker = TheSpy().tracker();
    tracker.BeginSlice();
    const int16_t result = Real<decltype(&OVPORTTIMESLIVER)>(spy::kTimeSliver)();
    tracker.EndSlice();
    return result;
}

uint16_t OVPORTATTACH(PortId port, PortHandler handler) {
    return Real<decltype(&OVPORTATTACH)>(spy::kAttach)(port, spy::ThunkFor(port, handler));
}

uint16_t OVPORTDETACH(PortId port, PortHandler handler) {
    return Real<decltype(&OVPORTDETACH)>(spy::kDetach)(port, spy::AttachedAs(port, handler));
}

uint16_t OVPORTATTACHLOCK(PortId port, PortHandler handler) {
    return Real<decltype(&OVPORTATTACHLOCK)>(spy::kAttachLock)(port, spy::ThunkFor(port, handler));
}

uint16_t OVPORTDETACHLOCK(PortId port, PortHandler handler) {
    return Real<decltype(&OVPORTDETACHLOCK)>(spy::kDetachLock)(port,
                                                               spy::AttachedAs(port, handler));
}

uint16_t OVPORTINITIALIZE(void) {
    const uint16_t result = Real<decltype(&OVPORTINITIALIZE)>(spy::kInitialize)();
    TheSpy().tracker().RingDropped();
    return result;
}

uint16_t OVPORTCLOSE(void) {
    const uint16_t result = Real<decltype(&OVPORTCLOSE)>(spy::kClose)();
    TheSpy().tracker().RingDropped();
    return result;
}

NameId ZMNAMEGET(const char* name) {
    const NameId id = Real<decltype(&ZMNAMEGET)>(spy::kNameGet)(name);
    TheSpy().NameRegistered(id, name);
    return id;
}

NameId ZMNAMEFORCE(const char* name, NameId id) {
    const NameId result = Real<decltype(&ZMNAMEFORCE)>(spy::kNameForce)(name, id);
    TheSpy().NameRegistered(result, name);
    return result;
}

NameId ZMNAMEGETUNIQUE(void) {
    const NameId id = Real<decltype(&ZMNAMEGETUNIQUE)>(spy::kNameGetUnique)();
    TheSpy().FreshNameRegistered(id);
    return id;
}

// A call of PM_MAIN that comes through no thunk is the host's direct call (its first
// SOUND_START): a delivery to the service's port with the one handler.
uint16_t PM_MAIN(Message* message) {
    const auto real = Real<decltype(&PM_MAIN)>(spy::kPmMain);
    if (message == nullptr) {
        return real(message);
    }
    spy::Spy& theSpy = TheSpy();
    theSpy.tracker().BeginDirectCall(theSpy.soundPort(), message);
    const uint16_t result = real(message);
    theSpy.tracker().EndDirectCall();
    return result;
}

// dlsym with a library's handle: for the names put in front, the spy's function, and the real
// one kept to forward to.
__attribute__((visibility("hidden"))) void* orvane_spy_dlsym_handle(void* handle,
                                                                    const char* name) {
    const spy::DlsymFunction lookup = spy::RealDlsym();
    void* found = lookup != nullptr ? lookup(handle, name) : nullptr;
    if (found == nullptr) {
        return found;
    }
    const int index = spy::InterposedIndex(name);
    if (index < 0) {
        return found;
    }
    const auto which = static_cast<spy::Interposed>(index);
    void* const own = spy::OwnAddress(which);
    if (found == own) {
        return found;
    }
    void* expected = nullptr;
    spy::gRealAddress[which].compare_exchange_strong(expected, found, std::memory_order_acq_rel);
    return own;
}

}  // extern "C"

// dlsym itself. glibc's dlsym finds RTLD_NEXT's "next" from its caller's return address, so
// RTLD_NEXT and RTLD_DEFAULT go on to it by a jump that leaves the caller's return address in
// place; only a library's handle comes to orvane_spy_dlsym_handle. Elsewhere than on x86-64 a
// plain call does it, and an RTLD_NEXT lookup starts after the spy instead of after its caller.
#if defined(__x86_64__)
asm(R"(
    .text
    .globl dlsym
    .type dlsym, @function
    .p2align 4
dlsym:
    .cfi_startproc
    endbr64
    cmpq $-1, %rdi
    je 1f
    testq %rdi, %rdi
    je 1f
    jmp orvane_spy_dlsym_handle
1:
    pushq %rdi
    .cfi_adjust_cfa_offset 8
    pushq %rsi
    .cfi_adjust_cfa_offset 8
    subq $8, %rsp
    .cfi_adjust_cfa_offset 8
    call orvane_spy_real_dlsym
    addq $8, %rsp
    .cfi_adjust_cfa_offset -8
    popq %rsi
    .cfi_adjust_cfa_offset -8
    popq %rdi
    .cfi_adjust_cfa_offset -8
    jmp *%rax
    .cfi_endproc
    .size dlsym, .-dlsym
)");
#else
extern "C" ORVANE_EXPORT void* dlsym(void* __restrict handle,
                                     const char* __restrict name) noexcept {
    if (handle == RTLD_NEXT || handle == RTLD_DEFAULT) {
        return orvane::spy::RealDlsym()(handle, name);
    }
    return orvane_spy_dlsym_handle(handle, name);
}
#endif

namespace orvane::spy {
namespace {

void* OwnAddress(Interposed which) {
    switch (which) {
        case kSend:
            return reinterpret_cast<void*>(&OVPORTSEND);
        case kPost:
            return reinterpret_cast<void*>(&OVPORTPOST);
        case kTimeSlice:
            return reinterpret_cast<void*>(&OVPORTTIMESLICE);
        case kTimeSliver:
            return reinterpret_cast<void*>(&OVPORTTIMESLIVER);
        case kAttach:
            return reinterpret_cast<void*>(&OVPORTATTACH);
        case kDetach:
            return reinterpret_cast<void*>(&OVPORTDETACH);
        case kAttachLock:
            return reinterpret_cast<void*>(&OVPORTATTACHLOCK);
        case kDetachLock:
            return reinterpret_cast<void*>(&OVPORTDETACHLOCK);
        case kInitialize:
            return reinterpret_cast<void*>(&OVPORTINITIALIZE);
        case kClose:
            return reinterpret_cast<void*>(&OVPORTCLOSE);
        case kNameGet:
            return reinterpret_cast<void*>(&ZMNAMEGET);
        case kNameForce:
            return reinterpret_cast<void*>(&ZMNAMEFORCE);
        case kNameGetUnique:
            return reinterpret_cast<void*>(&ZMNAMEGETUNIQUE);
        case kPmMain:
            return reinterpret_cast<void*>(&PM_MAIN);
        case kTimeGetTime:
        case kInterposedCount:
            break;
    }
    return nullptr;
}

}  // namespace
}  // namespace orvane::spy
