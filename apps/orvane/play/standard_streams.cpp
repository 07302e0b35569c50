// The standard streams as sound files.
#include "play/standard_streams.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <vector>

namespace orvane {
namespace {

constexpr size_t kCopyBytes = 64 * 1024;

std::string gInputFile;

bool WriteAll(int descriptor, const char* bytes, size_t count) {
    while (count > 0) {
        const ssize_t written = write(descriptor, bytes, count);
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        bytes += written;
        count -= static_cast<size_t>(written);
    }
    return true;
}

// A file with no name in the folder for temporary files, open for reading and writing; -1
// with errno set when none can be made.
int MakeNamelessFile() {
    std::error_code code;
    std::filesystem::path folder = std::filesystem::temp_directory_path(code);
    if (code) {
        folder = "/tmp";
    }
    const int descriptor = open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (descriptor >= 0 || (errno != EOPNOTSUPP && errno != EISDIR)) {
        return descriptor;
    }
    // A file system without O_TMPFILE: a named file, unlinked at once.
    std::string name = (folder / "orvane-stdin-XXXXXX").string();
    const int named = mkostemp(name.data(), O_CLOEXEC);
    if (named >= 0) {
        unlink(name.c_str());
    }
    return named;
}

}  // namespace

bool StandardOutputTakesSound(std::string& error) {
    if (isatty(STDOUT_FILENO) != 0) {
        error = "standard output is a terminal; pipe it into a program (| aplay) or into a file";
        return false;
    }
    return true;
}

bool CopyToStandardOutput(const std::string& path, std::string& error) {
    const int in = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0) {
        error = std::strerror(errno);
        return false;
    }
    // A reader that has gone away is a failed write, said in words, not a silent death.
    std::signal(SIGPIPE, SIG_IGN);
    std::vector<char> buffer(kCopyBytes);
    bool ok = true;
    for (;;) {
        const ssize_t got = read(in, buffer.data(), buffer.size());
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0) {
            ok = got == 0;
            break;
        }
        if (!WriteAll(STDOUT_FILENO, buffer.data(), static_cast<size_t>(got))) {
            ok = false;
            break;
        }
    }
    if (!ok) {
        error = std::strerror(errno);
    }
    close(in);
    return ok;
}

std::string ReadStandardInputIntoFile(std::string& error) {
    if (!gInputFile.empty()) {
        return gInputFile;
    }
    if (isatty(STDIN_FILENO) != 0) {
        error =
            "standard input is a terminal; pipe a sound into it (cat song.flac | orvane play -)";
        return "";
    }
    const int file = MakeNamelessFile();
    if (file < 0) {
        error = std::string("no temporary file to hold standard input: ") + std::strerror(errno);
        return "";
    }
    std::vector<char> buffer(kCopyBytes);
    for (;;) {
        const ssize_t got = read(STDIN_FILENO, buffer.data(), buffer.size());
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got < 0) {
            error = std::string("standard input cannot be read: ") + std::strerror(errno);
            close(file);
            return "";
        }
        if (got == 0) {
            break;
        }
        if (!WriteAll(file, buffer.data(), static_cast<size_t>(got))) {
            error = std::string("standard input cannot be kept: ") + std::strerror(errno);
            close(file);
            return "";
        }
    }
    // Kept open for the life of the process: the path names it only while it is open.
    gInputFile = "/proc/self/fd/" + std::to_string(file);
    return gInputFile;
}

const std::string& StandardInputFile() {
    return gInputFile;
}

}  // namespace orvane
