// A preloadable replacement of the global operator new that makes one allocation of a program
// fail, for walking its failure paths from outside. Calls are counted from the start of main:
// what static initialisers allocate comes before the program can answer for anything.
//   ORVANE_FAIL_ALLOCATION=N              the Nth call of operator new fails (throwing forms
//                                         throw std::bad_alloc, nothrow forms give null)
//   ORVANE_ALLOCATION_COUNT_FILE=path     at exit, the number of calls is written to path
// Blocks come from malloc and go back to free, so a sanitizer's malloc still watches them
// (under AddressSanitizer preload it after the sanitizer's runtime, or with
// verify_asan_link_order=0).
#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>

namespace {

std::atomic<uint64_t> gCalls{0};
std::atomic<uint64_t> gFailAt{UINT64_MAX};  // read from the environment on the first call
std::atomic<bool> gArmed{false};
std::atomic<bool> gInMain{false};

uint64_t FailAt() {
    if (!gArmed.load(std::memory_order_acquire)) {
        const char* text = std::getenv("ORVANE_FAIL_ALLOCATION");
        const uint64_t at = text != nullptr ? std::strtoull(text, nullptr, 10) : 0;
        gFailAt.store(at == 0 ? UINT64_MAX : at, std::memory_order_relaxed);
        gArmed.store(true, std::memory_order_release);
    }
    return gFailAt.load(std::memory_order_relaxed);
}

void* Allocate(std::size_t size) noexcept {
    if (!gInMain.load(std::memory_order_relaxed)) {
        return std::malloc(size == 0 ? 1 : size);
    }
    const uint64_t number = gCalls.fetch_add(1, std::memory_order_relaxed) + 1;
    if (number == FailAt()) {
        return nullptr;
    }
    return std::malloc(size == 0 ? 1 : size);
}

// Writes the count without allocating: this runs as the process ends.
struct CountAtExit {
    ~CountAtExit() {
        const char* path = std::getenv("ORVANE_ALLOCATION_COUNT_FILE");
        if (path == nullptr) {
            return;
        }
        const int fd = ::open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (fd < 0) {
            return;
        }
        char digits[24];
        char* end = digits + sizeof digits;
        char* at = end;
        uint64_t count = gCalls.load(std::memory_order_relaxed);
        do {
            *--at = static_cast<char>('0' + count % 10);
            count /= 10;
        } while (count != 0);
        [[maybe_unused]] const ssize_t written = ::write(fd, at, static_cast<size_t>(end - at));
        ::close(fd);
    }
} gCountAtExit;

int (*gMain)(int, char**, char**) = nullptr;

int CountingMain(int argc, char** argv, char** environment) {
    gInMain.store(true, std::memory_order_relaxed);
    return gMain(argc, argv, environment);
}

}  // namespace

// The C library's start of a program, which calls main: wrapped so that counting starts there.
extern "C" __attribute__((visibility("default"))) int __libc_start_main(
    int (*main)(int, char**, char**), int argc, char** argv, void (*init)(), void (*fini)(),
    void (*loaderFini)(), void* stackEnd) {
    using Start = int (*)(int (*)(int, char**, char**), int, char**, void (*)(), void (*)(),
                          void (*)(), void*);
    const auto start = reinterpret_cast<Start>(dlsym(RTLD_NEXT, "__libc_start_main"));
    gMain = main;
    return start(CountingMain, argc, argv, init, fini, loaderFini, stackEnd);
}

void* operator new(std::size_t size) {
    if (void* block = Allocate(size)) {
        return block;
    }
    throw std::bad_alloc();
}
void* operator new[](std::size_t size) {
    return operator new(size);
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    return Allocate(size);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
    return Allocate(size);
}
void operator delete(void* block) noexcept {
    std::free(block);
}
void operator delete[](void* block) noexcept {
    std::free(block);
}
void operator delete(void* block, std::size_t) noexcept {
    std::free(block);
}
void operator delete[](void* block, std::size_t) noexcept {
    std::free(block);
}
void operator delete(void* block, const std::nothrow_t&) noexcept {
    std::free(block);
}
void operator delete[](void* block, const std::nothrow_t&) noexcept {
    std::free(block);
}
