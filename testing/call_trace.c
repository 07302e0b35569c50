/* The call tracer of a build with ORVANE_CALL_TRACE: the project's code is compiled with
 * -finstrument-functions, so every function it enters and leaves calls the two hooks below.
 * The tracer keeps a stack of the functions entered on each thread and records each distinct
 * call (the function on top of the stack -> the function entered) once, in the order of its
 * first occurrence, with the object file of both and their offsets in it, which scripts/call_walk
 * turns into functions and source files.
 *
 * Nothing is recorded unless ORVANE_CALL_TRACE_OUT names the file to write. When
 * ORVANE_CALL_TRACE_STOP holds the offset (hexadecimal) of a function of the program, the
 * recording ends with the first call into it and the file is written then; otherwise it is
 * written at exit. The file's first line says which:
 *
 *     # orvane call trace: stopped|complete
 *     CALLER_OBJECT CALLER_OFFSET CALLEE_OBJECT CALLEE_OFFSET      (one line a call, in order)
 *
 * A call from outside the traced code (main, a static constructor, a thread's start) has the
 * caller "- 0". This file is compiled without the instrumentation, so it never records itself. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <fcntl.h>
#include <limits.h>
#include <link.h>
#include <pthread.h>
#include <stdatomic.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#define NO_TRACE __attribute__((no_instrument_function))
#define EXPORTED __attribute__((visibility("default")))

enum {
    kStackDepth = 4096,  /* deeper calls are followed, their callers no longer known */
    kMaxCalls = 1 << 16, /* distinct calls recorded; more end the recording */
    kSlots = 1 << 17,    /* the hash set of calls: twice the calls, a power of two */
    kMaxObjects = 64,    /* object files the calls are in */
    kObjectPath = 4096,
};

typedef struct {
    uintptr_t caller;
    uintptr_t callee;
} Call;

typedef struct {
    uintptr_t base;
    char path[kObjectPath];
} Object;

typedef struct {
    int callerObject; /* -1: from outside the traced code */
    uintptr_t callerOffset;
    int calleeObject;
    uintptr_t calleeOffset;
} Record;

static pthread_mutex_t gLock = PTHREAD_MUTEX_INITIALIZER;
static atomic_int gRecording; /* set once at load when an output file is named */
static atomic_int gDone;      /* the stop function was reached, or the set is full */
static int gOverflowed;       /* the set filled up, or a stack ran deeper than kStackDepth */
static uintptr_t gStopAt;     /* the stop function's address, 0 for none */
static char gOutPath[kObjectPath];
static char gProgramPath[kObjectPath];
static uintptr_t gProgramBase;

static Call gSlots[kSlots];
static Record gRecords[kMaxCalls];
static size_t gRecordCount;
static Object gObjects[kMaxObjects];
static int gObjectCount;

static __thread uintptr_t tStack[kStackDepth];
static __thread size_t tDepth;

NO_TRACE static int FindProgram(struct dl_phdr_info* info, size_t size, void* data) {
    (void)size;
    (void)data;
    gProgramBase = info->dlpi_addr; /* the first object listed is the program itself */
    return 1;
}

/* The object an address lies in, as an index into gObjects; -1 when it is in none known. */
NO_TRACE static int ObjectOf(uintptr_t address, uintptr_t* offset) {
    Dl_info info;
    if (dladdr((void*)address, &info) == 0 || info.dli_fbase == NULL) {
        *offset = address;
        return -1;
    }
    const uintptr_t base = (uintptr_t)info.dli_fbase;
    *offset = address - base;
    for (int i = 0; i < gObjectCount; ++i) {
        if (gObjects[i].base == base) {
            return i;
        }
    }
    if (gObjectCount == kMaxObjects) {
        return -1;
    }
    Object* object = &gObjects[gObjectCount];
    object->base = base;
    /* dladdr names the program by its argv[0], the file itself is /proc/self/exe; a library
     * loaded through a folder's descriptor (/proc/self/fd/N/NAME) is named by its real path
     * while that descriptor is still open. */
    const char* path = base == gProgramBase ? gProgramPath : info.dli_fname;
    if (path == NULL || path[0] == '\0') {
        path = "?";
    }
    char real[PATH_MAX];
    if (path != gProgramPath && realpath(path, real) != NULL) {
        path = real;
    }
    snprintf(object->path, sizeof object->path, "%s", path);
    return gObjectCount++;
}

/* Writes the records to the output file; called with gLock held. */
NO_TRACE static void WriteRecords(int stopped) {
    const int fd = open(gOutPath, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) {
        return;
    }
    FILE* out = fdopen(fd, "w");
    if (out == NULL) {
        close(fd);
        return;
    }
    fprintf(out, "# orvane call trace: %s%s\n", stopped ? "stopped" : "complete",
            gOverflowed ? " overflowed" : "");
    for (size_t i = 0; i < gRecordCount; ++i) {
        const Record* record = &gRecords[i];
        if (record->callerObject < 0) {
            fputs("- 0", out);
        } else {
            fprintf(out, "%s 0x%jx", gObjects[record->callerObject].path,
                    (uintmax_t)record->callerOffset);
        }
        fprintf(out, " %s 0x%jx\n",
                record->calleeObject < 0 ? "?" : gObjects[record->calleeObject].path,
                (uintmax_t)record->calleeOffset);
    }
    fclose(out);
}

NO_TRACE static size_t SlotOf(uintptr_t caller, uintptr_t callee) {
    uint64_t hash = (uint64_t)caller * 0x9E3779B97F4A7C15u ^ (uint64_t)callee;
    hash ^= hash >> 29;
    hash *= 0xBF58476D1CE4E5B9u;
    hash ^= hash >> 32;
    return (size_t)hash & (kSlots - 1);
}

/* Records caller -> callee unless it is known; called with gLock held. */
NO_TRACE static void RecordCall(uintptr_t caller, uintptr_t callee) {
    size_t slot = SlotOf(caller, callee);
    while (gSlots[slot].callee != 0) {
        if (gSlots[slot].caller == caller && gSlots[slot].callee == callee) {
            return;
        }
        slot = (slot + 1) & (kSlots - 1);
    }
    if (gRecordCount == kMaxCalls) {
        gOverflowed = 1;
        gDone = 1;
        WriteRecords(0);
        return;
    }
    gSlots[slot].caller = caller;
    gSlots[slot].callee = callee;
    Record* record = &gRecords[gRecordCount++];
    if (caller == 0) {
        record->callerObject = -1;
        record->callerOffset = 0;
    } else {
        record->callerObject = ObjectOf(caller, &record->callerOffset);
    }
    record->calleeObject = ObjectOf(callee, &record->calleeOffset);
    if (callee == gStopAt) {
        gDone = 1;
        WriteRecords(1);
    }
}

NO_TRACE __attribute__((constructor)) static void StartTrace(void) {
    const char* out = getenv("ORVANE_CALL_TRACE_OUT");
    if (out == NULL || out[0] == '\0') {
        return;
    }
    snprintf(gOutPath, sizeof gOutPath, "%s", out);
    const ssize_t length = readlink("/proc/self/exe", gProgramPath, sizeof gProgramPath - 1);
    gProgramPath[length > 0 ? length : 0] = '\0';
    dl_iterate_phdr(FindProgram, NULL);
    const char* stop = getenv("ORVANE_CALL_TRACE_STOP");
    if (stop != NULL && stop[0] != '\0') {
        gStopAt = gProgramBase + (uintptr_t)strtoull(stop, NULL, 16);
    }
    gRecording = 1;
}

NO_TRACE __attribute__((destructor)) static void EndTrace(void) {
    pthread_mutex_lock(&gLock);
    if (gRecording && !gDone) {
        gDone = 1;
        WriteRecords(0);
    }
    pthread_mutex_unlock(&gLock);
}

EXPORTED NO_TRACE void __cyg_profile_func_enter(void* function, void* callSite) {
    (void)callSite;
    const uintptr_t callee = (uintptr_t)function;
    if (tDepth < kStackDepth) {
        tStack[tDepth] = callee;
    }
    const uintptr_t caller =
        tDepth == 0 ? 0 : tStack[(tDepth <= kStackDepth ? tDepth : kStackDepth) - 1];
    ++tDepth;
    if (!gRecording || gDone) {
        return;
    }
    pthread_mutex_lock(&gLock);
    if (tDepth > kStackDepth) {
        gOverflowed = 1;
    }
    if (!gDone) {
        RecordCall(caller, callee);
    }
    pthread_mutex_unlock(&gLock);
}

EXPORTED NO_TRACE void __cyg_profile_func_exit(void* function, void* callSite) {
    (void)function;
    (void)callSite;
    if (tDepth > 0) {
        --tDepth;
    }
}
