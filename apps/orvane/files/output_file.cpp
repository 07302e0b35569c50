// The temporary-file-then-rename writer.
#include "files/output_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "files/temporary_files.h"

namespace orvane {
namespace {

// Writes go to the file in pieces of this size; large enough that a long render or conversion
// makes few system calls.
constexpr size_t kBufferSize = 256 * 1024;
// Tries at fresh names before creating a temporary file gives up.
constexpr int kNameAttempts = 100;
constexpr mode_t kNewFileMode = 0666;  // less the umask, as any new file

// The process id keeps processes apart and the shared counter keeps calls within one apart, on any
// thread. For "out/a.wav", process 4242, counter 7 and attempt 0 the name is
// "out/.a.wav.4242.7.0.tmp".
std::string TemporaryName(const std::string& target, int attempt) {
    static std::atomic<unsigned> counter{0};
    const std::filesystem::path path(target);
    char suffix[64];
    std::snprintf(suffix, sizeof suffix, ".%ld.%u.%d.tmp", static_cast<long>(getpid()),
                  counter.fetch_add(1), attempt);
    // Built by appending: GCC 12 misreads "." + std::string as an overlapping copy (-Wrestrict).
    std::string name(".");
    name.append(path.filename().string()).append(suffix);
    std::filesystem::path temporary = path;
    temporary.replace_filename(name);
    return temporary.string();
}

// write may take only part of the bytes, so the loop goes on from where it stopped until none are
// left.
bool WriteAll(int fd, const uint8_t* bytes, size_t size, std::string& error) {
    while (size > 0) {
        const ssize_t wrote = ::write(fd, bytes, size);
        if (wrote < 0) {
            if (errno == EINTR) {
                continue;
            }
            error = std::strerror(errno);
            return false;
        }
        // A write that takes nothing sets no errno and would repeat forever, so it counts as a
        // full disk.
        if (wrote == 0) {
            error = std::strerror(ENOSPC);
            return false;
        }
        bytes += wrote;
        size -= static_cast<size_t>(wrote);
    }
    return true;
}

}  // namespace

OutputFile::~OutputFile() {
    Discard();
}

bool CheckOutputTarget(const std::string& path, std::string& error) {
    struct stat status {};
    if (stat(path.c_str(), &status) != 0) {
        return true;  // a new file; whether its folder takes it, creating the file tells
    }
    if (S_ISDIR(status.st_mode)) {
        error = "is a folder";
        return false;
    }
    if (!S_ISREG(status.st_mode)) {
        error = "not a regular file (the output is written beside it and renamed onto it)";
        return false;
    }
    return true;
}

bool OutputFile::Open(const std::string& target, std::string& error) {
    if (fd_ >= 0) {
        error = "already open";
        return false;
    }
    // A target such as "out/" ends in a separator and names no file to rename onto.
    if (target.empty() || std::filesystem::path(target).filename().empty()) {
        error = "no file name";
        return false;
    }
    if (!CheckOutputTarget(target, error)) {
        return false;
    }
    for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
        std::string temporary = TemporaryName(target, attempt);
        // Watched from before it exists, so that no signal finds it made but not watched.
        const int watch = WatchTemporary(temporary.c_str());
        // O_EXCL makes a name already in use fail with EEXIST instead of opening somebody else's
        // file.
        const int fd =
            ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, kNewFileMode);
        if (fd < 0) {
            ForgetTemporary(watch);
        } else {
            // Members change only once the file exists, so a failed Open leaves this object
            // closed. Clearing failed_ lets it be used again after an earlier file went wrong.
            fd_ = fd;
            watch_ = watch;
            failed_ = false;
            target_ = target;
            temporary_ = std::move(temporary);
            buffer_.clear();
            buffer_.reserve(kBufferSize);
            size_ = 0;
            return true;
        }
        if (errno != EEXIST) {
            error = std::strerror(errno);
            return false;
        }
    }
    error = "no free temporary file name beside it";
    return false;
}

// Marks the file as beyond repair and returns false, so that callers can return its result
// directly. A reason already in error is kept.
bool OutputFile::Fail(std::string& error) {
    failed_ = true;
    if (error.empty()) {
        error = "an earlier write failed";
    }
    return false;
}

// On failure an unknown part of the buffer may already be in the file. The buffer is kept, but
// failed_ stops a later call from writing that part twice.
bool OutputFile::Flush(std::string& error) {
    if (!WriteAll(fd_, buffer_.data(), buffer_.size(), error)) {
        return Fail(error);
    }
    buffer_.clear();
    return true;
}

bool OutputFile::Write(std::span<const uint8_t> bytes, std::string& error) {
    if (fd_ < 0 || failed_) {
        error = fd_ < 0 ? "not open" : "an earlier write failed";
        return false;
    }
    size_ += bytes.size();
    // A full buffer is flushed at once, so each round starts with room in it. With 262100 of
    // 262144 bytes held, 100 more are split: 44 fill the buffer and go out, 56 stay for later.
    while (!bytes.empty()) {
        const size_t room = kBufferSize - buffer_.size();
        const size_t take = std::min(room, bytes.size());
        buffer_.insert(buffer_.end(), bytes.begin(), bytes.begin() + static_cast<ptrdiff_t>(take));
        bytes = bytes.subspan(take);
        if (buffer_.size() == kBufferSize && !Flush(error)) {
            return false;
        }
    }
    return true;
}

bool OutputFile::WriteAt(uint64_t offset, std::span<const uint8_t> bytes, std::string& error) {
    if (fd_ < 0 || failed_) {
        error = fd_ < 0 ? "not open" : "an earlier write failed";
        return false;
    }
    // Testing offset first keeps size_ - offset from wrapping. With 50 bytes written, 44 fit at
    // offset 0 but not at 10, where 40 are left.
    if (offset > size_ || bytes.size() > size_ - offset) {
        error = "a write past the end of what was written";
        return false;
    }
    // The bytes to be replaced may still be in the buffer; flushed after the pwrite, they would
    // overwrite the new ones.
    if (!Flush(error)) {
        return false;
    }
    while (!bytes.empty()) {
        // pwrite leaves the descriptor's position alone, so later appends still land at the end.
        const ssize_t wrote = ::pwrite(fd_, bytes.data(), bytes.size(), static_cast<off_t>(offset));
        if (wrote <= 0) {
            if (wrote < 0 && errno == EINTR) {
                continue;
            }
            error = std::strerror(wrote < 0 ? errno : ENOSPC);
            return Fail(error);
        }
        bytes = bytes.subspan(static_cast<size_t>(wrote));
        offset += static_cast<uint64_t>(wrote);
    }
    return true;
}

bool OutputFile::Commit(std::string& error, bool sync) {
    if (fd_ < 0 || failed_) {
        error = fd_ < 0 ? "not open" : "an earlier write failed";
        Discard();
        return false;
    }
    bool ok = Flush(error);
    // Synced before the rename, so that the target's name does not come to stand for contents not
    // yet on disk.
    if (ok && sync && ::fsync(fd_) != 0) {
        error = std::strerror(errno);
        ok = false;
    }
    // fd_ is given up before the close, whatever that returns: the descriptor must not be closed
    // again by Discard or the destructor. From here on the object counts as closed.
    const int fd = fd_;
    fd_ = -1;
    if (::close(fd) != 0 && ok) {  // NFS and the like report a failed write only here
        error = std::strerror(errno);
        ok = false;
    }
    if (ok && ::rename(temporary_.c_str(), target_.c_str()) != 0) {
        error = std::strerror(errno);
        ok = false;
    }
    if (!ok) {
        ::unlink(temporary_.c_str());
    }
    // The watch ends only after the rename or unlink, so a signal before that still finds the
    // temporary file listed.
    ForgetTemporary(watch_);
    watch_ = -1;
    temporary_.clear();
    return ok;
}

// An open descriptor is the sign that there is a temporary file to remove. Commit always leaves
// fd_ at -1, so the destructor's call does nothing to a file that was committed.
void OutputFile::Discard() {
    if (fd_ < 0) {
        return;
    }
    ::close(fd_);
    fd_ = -1;
    ::unlink(temporary_.c_str());
    ForgetTemporary(watch_);
    watch_ = -1;
    temporary_.clear();
}

}  // namespace orvane
