// orvane names: the names the loaded libraries registered, with their ids; --stats writes the
// name dictionary's hash statistics to zmhash.dat.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "cli/commands.h"
#include "files/output_file.h"
#include "files/temporary_files.h"
#include "files/wave_image.h"
#include "libraries/library_calls.h"
#include "orvane/sound.h"
#include "orvane/zmpost.h"

namespace orvane {
namespace {

constexpr const char* kStatsFile = "zmhash.dat";

// A fresh folder beside the target for the library's file, removed with whatever is left in it
// on every way out, an exception for exhausted memory included, and by a signal that ends
// orvane (watched by their full paths: the library writes from inside the folder). Fixed
// buffers: making and removing it needs no memory.
class ScratchFolder {
  public:
    ScratchFolder() {
        made_ = mkdtemp(folder_) != nullptr;
        std::snprintf(file_, sizeof file_, "%s/%s", folder_, kStatsFile);
        char here[PATH_MAX];
        if (made_ && getcwd(here, sizeof here) != nullptr) {
            char folder[PATH_MAX];
            char file[PATH_MAX];
            const int folderSize = std::snprintf(folder, sizeof folder, "%s/%s", here, folder_);
            const int fileSize = std::snprintf(file, sizeof file, "%s/%s", here, file_);
            if (folderSize > 0 && static_cast<size_t>(folderSize) < sizeof folder && fileSize > 0 &&
                static_cast<size_t>(fileSize) < sizeof file) {
                watchFolder_ = WatchTemporary(folder, true);
                watchFile_ = WatchTemporary(file);
            }
        }
    }
    ~ScratchFolder() {
        if (made_) {
            unlink(file_);
            rmdir(folder_);
        }
        ForgetTemporary(watchFile_);
        ForgetTemporary(watchFolder_);
    }
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

    bool made() const { return made_; }
    const char* folder() const { return folder_; }
    const char* file() const { return file_; }  // the library's file in it

  private:
    char folder_[sizeof ".zmhash.XXXXXX"] = ".zmhash.XXXXXX";
    char file_[sizeof ".zmhash.XXXXXX/zmhash.dat"] = {};
    bool made_ = false;
    int watchFolder_ = -1;
    int watchFile_ = -1;
};

// The library writes its statistics into the current folder under a name of its own. It does
// so here in a fresh folder beside the target, and the file is renamed onto the target only
// once the library says it was written whole; every path out removes what was made. False with
// error set (the system's reason where there is one).
bool WriteStats(std::string& error) {
    if (!CheckOutputTarget(kStatsFile, error)) {
        return false;
    }
    const ScratchFolder scratch;
    if (!scratch.made()) {
        error = std::strerror(errno);
        return false;
    }
    const int home = open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    bool ok = home >= 0 && chdir(scratch.folder()) == 0;
    int reason = ok ? 0 : errno;
    if (ok) {
        errno = 0;
        const int16_t result = calls::Service().ZMNAMEDUMPSTATS();
        reason = errno;
        ok = fchdir(home) == 0 && result == 0;
        if (ok && access(scratch.file(), F_OK) != 0) {  // the library could not create it
            ok = false;
        }
    }
    if (home >= 0) {
        close(home);
    }
    if (ok && rename(scratch.file(), kStatsFile) != 0) {
        ok = false;
        reason = errno;
    }
    if (!ok) {
        error = reason != 0 ? std::strerror(reason) : "the name library could not write it";
    }
    return ok;
}

// Ids are given out in order from 1, so the registered names end at the first id without one.
int RunNames(bool stats) {
    calls::Service();  // loading the sound library registers its names
    for (unsigned id = 1; id <= 0xFFFF; ++id) {
        const char* name = calls::Service().ZMNAMEGETSTRING(static_cast<NameId>(id));
        if (name[0] == '\0') {
            break;
        }
        std::printf("%5u %s\n", id, name);
    }
    if (!stats) {
        return kExitDone;
    }
    std::string error;
    if (!WriteStats(error)) {
        return Refuse(std::string(kStatsFile) + ": " + error);
    }
    std::fprintf(stderr, "orvane: wrote %s\n", kStatsFile);
    return kExitDone;
}

}  // namespace

void AddNamesOptions(CLI::App& command, Runner& run) {
    auto stats = std::make_shared<bool>(false);
    command.add_flag("--stats", *stats,
                     "also write the name dictionary's statistics to zmhash.dat");
    command.callback([stats, &run] { run = [stats] { return RunNames(*stats); }; });
}

}  // namespace orvane
