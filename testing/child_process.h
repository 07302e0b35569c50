// Runs part of a test in a child process forked from the test: a copy of the process as it is
// at that moment, so every table the test has not used yet is still unused there, and whatever
// the child does (an abort included) leaves the test's own process as it was. For tests that
// must see the first use of something once for each of many runs.
#ifndef ORVANE_TESTING_CHILD_PROCESS_H
#define ORVANE_TESTING_CHILD_PROCESS_H

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdint>
#include <cstdio>

namespace orvane_testing {

// Numbers a child hands back to the test.
using ChildValues = std::array<int64_t, 4>;

struct ChildResult {
    bool exited = false;  // false: the child died of a signal (an abort, a crash)
    bool passed = false;  // exited normally, no exception left body and no assertion failed
    ChildValues values{};
};

// Failed assertions of the running test so far.
inline int FailedParts() {
    const ::testing::TestResult* result =
        ::testing::UnitTest::GetInstance()->current_test_info()->result();
    int failed = 0;
    for (int i = 0; i < result->total_part_count(); ++i) {
        failed += result->GetTestPartResult(i).failed() ? 1 : 0;
    }
    return failed;
}

// Runs body() in a child process and gives back its values. Assertions in body report in the
// child's output; any that fails there makes the result not passed.
template <class Body>
ChildResult RunInChild(Body body) {
    int channel[2];
    if (pipe(channel) != 0) {
        ADD_FAILURE() << "no pipe";
        return {};
    }
    std::fflush(nullptr);  // what is buffered now would be written twice
    const pid_t child = fork();
    if (child < 0) {
        ADD_FAILURE() << "no fork";
        close(channel[0]);
        close(channel[1]);
        return {};
    }
    if (child == 0) {
        close(channel[0]);
        const int before = FailedParts();
        ChildValues values{};
        try {
            values = body();
        } catch (...) {
            // An exception must not reach the test's own handlers, which would run the rest
            // of the test program in the child.
            std::fprintf(stderr, "an exception left the child's body\n");
            std::fflush(nullptr);
            _exit(2);
        }
        const bool written =
            write(channel[1], values.data(), sizeof values) == static_cast<ssize_t>(sizeof values);
        std::fflush(nullptr);
        _exit(written && FailedParts() == before ? 0 : 1);
    }
    close(channel[1]);
    ChildResult result;
    const bool read = ::read(channel[0], result.values.data(), sizeof result.values) ==
                      static_cast<ssize_t>(sizeof result.values);
    close(channel[0]);
    int status = 0;
    waitpid(child, &status, 0);
    result.exited = WIFEXITED(status);
    result.passed = read && result.exited && WEXITSTATUS(status) == 0;
    return result;
}

// Descriptors the process has open: for tests that check nothing is left open.
inline int64_t OpenDescriptors() {
    int64_t count = 0;
    for (int fd = 0; fd < 1024; ++fd) {
        if (fcntl(fd, F_GETFD) != -1) {
            ++count;
        }
    }
    return count;
}

}  // namespace orvane_testing

#endif
