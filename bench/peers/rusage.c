/* Runs a command and reports what it cost, measured from a process so small (static, no
 * allocation) that its own pages do not count in the child's peak RSS.
 * Usage: peer_rusage REPORT COMMAND [ARG...]
 * REPORT gets one line: CPU (user + system, µs), wall time (µs), peak RSS (KiB), voluntary and
 * involuntary context switches, and the command's exit status. */
#define _GNU_SOURCE
#include <stdio.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

static long long Micros(struct timeval t) {
    return (long long)t.tv_sec * 1000000 + t.tv_usec;
}

int main(int argc, char** argv) {
    if (argc < 3) {
        fprintf(stderr, "usage: %s REPORT COMMAND [ARG...]\n", argv[0]);
        return 2;
    }
    struct timespec start, end;
    clock_gettime(CLOCK_MONOTONIC, &start);
    const pid_t child = fork();
    if (child == 0) {
        execvp(argv[2], argv + 2);
        _exit(127);
    }
    int status = 0;
    struct rusage usage;
    if (child < 0 || wait4(child, &status, 0, &usage) != child) {
        return 1;
    }
    clock_gettime(CLOCK_MONOTONIC, &end);
    const long long wall =
        (end.tv_sec - start.tv_sec) * 1000000LL + (end.tv_nsec - start.tv_nsec) / 1000;
    FILE* report = fopen(argv[1], "w");
    if (report == NULL) {
        return 1;
    }
    fprintf(report, "%lld %lld %ld %ld %ld %d\n", Micros(usage.ru_utime) + Micros(usage.ru_stime),
            wall, usage.ru_maxrss, usage.ru_nvcsw, usage.ru_nivcsw,
            WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status));
    return fclose(report) == 0 ? 0 : 1;
}
