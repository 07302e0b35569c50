#include "libraries/trusted_library.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <system_error>

namespace orvane::calls {
namespace {

std::string UserName(uid_t user) {
    passwd entry{};
    passwd* found = nullptr;
    std::array<char, 1024> buffer{};
    if (getpwuid_r(user, &entry, buffer.data(), buffer.size(), &found) == 0 && found != nullptr) {
        return std::string(found->pw_name) + " (" + std::to_string(user) + ")";
    }
    return "user " + std::to_string(user);
}

// Why the file or folder subject names, with this status, cannot be trusted; empty when it can.
std::string Untrusted(const struct stat& status, const std::string& subject) {
    if (status.st_uid != 0 && status.st_uid != geteuid()) {
        return subject + " is owned by " + UserName(status.st_uid) + ", not by root or you";
    }
    const bool group = (status.st_mode & S_IWGRP) != 0;
    const bool others = (status.st_mode & S_IWOTH) != 0;
    if (group || others) {
        return subject + " can be written by " +
               (group && others ? "its group and others"
                : group         ? "its group"
                                : "others");
    }
    return {};
}

std::string Reason(int error) {
    return std::error_code(error, std::generic_category()).message();
}

}  // namespace

void* OpenTrustedLibrary(const std::filesystem::path& path, int flags, std::string& error) {
    std::error_code code;
    const std::filesystem::path real = std::filesystem::canonical(path, code);
    if (code) {
        error = path.string() + ": " + code.message();
        return nullptr;
    }
    const std::filesystem::path folder = real.parent_path();
    const std::string refused = real.string() + ": not loaded: ";

    const int folderFd = ::open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    struct stat status {};
    if (folderFd < 0 || ::fstat(folderFd, &status) != 0) {
        error = refused + folder.string() + ": " + Reason(errno);
        if (folderFd >= 0) {
            ::close(folderFd);
        }
        return nullptr;
    }
    std::string why = Untrusted(status, "its folder " + folder.string());
    if (why.empty()) {
        // The entry as it is in the folder held open: a link put there since is not followed.
        const int fileFd =
            ::openat(folderFd, real.filename().c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
        if (fileFd < 0 || ::fstat(fileFd, &status) != 0) {
            why = Reason(errno);
        } else if (!S_ISREG(status.st_mode)) {
            why = "not a regular file";
        } else {
            why = Untrusted(status, "it");
        }
        if (fileFd >= 0) {
            ::close(fileFd);
        }
    }
    if (!why.empty()) {
        ::close(folderFd);
        error = refused + why;
        return nullptr;
    }

    // Loaded by its name inside the folder held open, so no folder above it can be swapped in
    // between. The descriptor stays open for the life of the process: the loader knows the
    // library by this name (and a reused descriptor number would name another folder). The
    // process's number, not "self", so that a debugger or symboliser reading the name from
    // outside finds the same file.
    const std::string held = "/proc/" + std::to_string(::getpid()) + "/fd/" +
                             std::to_string(folderFd) + "/" + real.filename().string();
    void* library = dlopen(held.c_str(), flags);
    if (library == nullptr) {
        const char* reason = dlerror();
        std::string text = reason != nullptr ? reason : "cannot be loaded";
        if (text.starts_with(held + ": ")) {
            text.erase(0, held.size() + 2);
        }
        error = real.string() + ": " + text;
        ::close(folderFd);
    }
    return library;
}

}  // namespace orvane::calls
