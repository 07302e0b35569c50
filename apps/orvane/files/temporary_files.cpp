// The signal handler touches only lock-free atomics and fixed buffers, and calls only unlink,
// sigaction, pthread_sigmask and raise, which are safe in a handler. A slot's path is written
// before the slot is marked in use, so the handler never reads a path being written.
#include "files/temporary_files.h"

#include <pthread.h>
#include <unistd.h>

#include <atomic>
#include <climits>
#include <csignal>
#include <cstring>

namespace orvane {
namespace {

// More than orvane writes at once: a render and its timeline.
constexpr int kSlots = 8;
constexpr int kEndingSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGPIPE};

struct Slot {
    std::atomic<bool> taken{false};    // owned by a WatchTemporary caller
    std::atomic<bool> watched{false};  // path is complete and the handler removes it
    bool folder = false;
    char path[PATH_MAX] = {};
};

Slot gSlots[kSlots];

static_assert(std::atomic<bool>::is_always_lock_free);

extern "C" void OnEndingSignal(int number) {
    for (const bool folders : {false, true}) {  // a folder goes once the files in it have
        for (Slot& slot : gSlots) {
            if (slot.watched.load(std::memory_order_acquire) && slot.folder == folders) {
                folders ? ::rmdir(slot.path) : ::unlink(slot.path);
            }
        }
    }
    // Back to the default action, unblocked: raising it again ends the process as the signal
    // would have.
    struct sigaction fallback {};
    fallback.sa_handler = SIG_DFL;
    sigemptyset(&fallback.sa_mask);
    sigaction(number, &fallback, nullptr);
    sigset_t only;
    sigemptyset(&only);
    sigaddset(&only, number);
    pthread_sigmask(SIG_UNBLOCK, &only, nullptr);
    std::raise(number);
}

}  // namespace

void RemoveTemporariesOnSignals() {
    struct sigaction action {};
    action.sa_handler = OnEndingSignal;
    sigemptyset(&action.sa_mask);
    for (const int number : kEndingSignals) {
        sigaddset(&action.sa_mask, number);  // no other ending signal cuts the removal short
    }
    for (const int number : kEndingSignals) {
        struct sigaction before {};
        if (sigaction(number, nullptr, &before) == 0 && before.sa_handler != SIG_IGN) {
            sigaction(number, &action, nullptr);
        }
    }
}

int WatchTemporary(const char* path, bool folder) {
    const size_t size = std::strlen(path);
    if (size >= PATH_MAX) {
        return -1;
    }
    for (int i = 0; i < kSlots; ++i) {
        bool expected = false;
        if (gSlots[i].taken.compare_exchange_strong(expected, true)) {
            std::memcpy(gSlots[i].path, path, size + 1);
            gSlots[i].folder = folder;
            gSlots[i].watched.store(true, std::memory_order_release);
            return i;
        }
    }
    return -1;
}

void ForgetTemporary(int slot) {
    if (slot < 0 || slot >= kSlots) {
        return;
    }
    gSlots[slot].watched.store(false, std::memory_order_release);
    gSlots[slot].taken.store(false, std::memory_order_release);
}

}  // namespace orvane
