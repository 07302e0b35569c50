/* Preloaded into a program (LD_PRELOAD) by scripts/start-latency: every file the program opens
 * for writing with fopen is made unbuffered, so that the file's size is at every moment what the
 * program has written so far, not what its stdio buffer has let through. When UNBUFFERED_OPEN_LOG
 * names a file, the CLOCK_MONOTONIC time of each such open and the path opened are appended to
 * it, one line each: "SECONDS PATH". */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

typedef FILE* (*OpenCall)(const char* path, const char* mode);

static FILE* Unbuffered(FILE* file, const char* path, const char* mode) {
    if (file == NULL ||
        (strchr(mode, 'w') == NULL && strchr(mode, 'a') == NULL && strchr(mode, '+') == NULL)) {
        return file;
    }
    setvbuf(file, NULL, _IONBF, 0);
    const char* log = getenv("UNBUFFERED_OPEN_LOG");
    if (log != NULL && log[0] != '\0') {
        struct timespec now;
        clock_gettime(CLOCK_MONOTONIC, &now);
        const int fd = open(log, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
        if (fd >= 0) {
            dprintf(fd, "%lld.%09ld %s\n", (long long)now.tv_sec, now.tv_nsec, path);
            close(fd);
        }
    }
    return file;
}

static FILE* OpenWith(const char* name, const char* path, const char* mode) {
    const OpenCall call = (OpenCall)dlsym(RTLD_NEXT, name);
    return call == NULL ? NULL : Unbuffered(call(path, mode), path, mode);
}

FILE* fopen(const char* path, const char* mode) {
    return OpenWith("fopen", path, mode);
}

FILE* fopen64(const char* path, const char* mode) {
    return OpenWith("fopen64", path, mode);
}
