// orvane spy: runs a program with the spy library preloaded, so that every delivery its ports
// see is reported (spy/spy_settings.h lists what the library is told through its environment),
// and gives the program's own exit status.
#include <dlfcn.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "cli/cli_checks.h"
#include "cli/commands.h"
#include "files/output_file.h"
#include "libraries/library_calls.h"
#include "libraries/trusted_library.h"
#include "spy/spy_settings.h"
#include "spy/type_names.h"

namespace orvane {
namespace {

constexpr const char* kSpyLibrary = "libovspy.so";
// What a shell gives for a program it cannot find or cannot run, and for one killed by a
// signal (128 + the signal's number).
constexpr int kExitNotFound = 127;
constexpr int kExitNotRunnable = 126;
constexpr int kExitSignalBase = 128;

struct SpyOptions {
    std::string output;
    bool json = false;
    bool ticks = false;
    std::vector<std::string> ports;
    std::vector<std::string> types;
    std::string pcap;
    std::string sequence;
    std::vector<std::string> program;
};

// The spy library beside the program's other libraries; empty when there is none.
std::string FindSpyLibrary() {
    for (const std::filesystem::path& folder : calls::LibraryFolders()) {
        std::error_code code;
        const std::filesystem::path library = folder / kSpyLibrary;
        if (std::filesystem::is_regular_file(library, code)) {
            return std::filesystem::absolute(library, code).lexically_normal().string();
        }
    }
    return {};
}

#if defined(__SANITIZE_ADDRESS__)
extern "C" void __asan_init();  // NOLINT: the sanitizer runtime's entry

// In a sanitizer build the spy library is instrumented too, and the sanitizer's runtime must
// be the first library of the process: it goes before the spy.
std::string SanitizerRuntime() {
    Dl_info info{};
    if (dladdr(reinterpret_cast<void*>(&__asan_init), &info) != 0 && info.dli_fname != nullptr) {
        return std::string(info.dli_fname) + ":";
    }
    return {};
}
#else
std::string SanitizerRuntime() {
    return {};
}
#endif

// Whether a file can be written at path by renaming a new one onto it (output_file.h): a
// target that is not a folder or a device, in a folder that takes new files.
bool CanWriteBeside(const std::string& path, std::string& reason) {
    if (!CheckOutputTarget(path, reason)) {
        return false;
    }
    const std::filesystem::path folder = std::filesystem::path(path).parent_path();
    if (access(folder.empty() ? "." : folder.c_str(), W_OK | X_OK) != 0) {
        reason = std::strerror(errno);
        return false;
    }
    return true;
}

// The child's environment: the spy first in LD_PRELOAD, and exactly the spy settings chosen
// (a setting left in the caller's environment is not passed on).
void SetSpyEnvironment(const SpyOptions& options, const std::string& library) {
    const char* preload = std::getenv("LD_PRELOAD");
    std::string value = SanitizerRuntime() + library;
    if (preload != nullptr && preload[0] != '\0') {
        value += std::string(":") + preload;
    }
    setenv("LD_PRELOAD", value.c_str(), 1);
    const auto set = [](const char* name, const std::string& text) {
        if (text.empty()) {
            unsetenv(name);
        } else {
            setenv(name, text.c_str(), 1);
        }
    };
    const auto absolute = [](const std::string& path) {
        std::error_code code;
        return path.empty() ? path : std::filesystem::absolute(path, code).string();
    };
    set(spy::kOutputVariable, absolute(options.output));
    set(spy::kJsonVariable, options.json ? "1" : "");
    set(spy::kTicksVariable, options.ticks ? "1" : "");
    set(spy::kPortVariable, spy::JoinList(options.ports));
    set(spy::kTypeVariable, spy::JoinList(options.types));
    // A capture or a picture alone leaves standard error to the program; --output brings the
    // lines back.
    const bool linesElsewhere =
        options.output.empty() && (!options.pcap.empty() || !options.sequence.empty());
    set(spy::kLinesVariable, linesElsewhere ? "0" : "");
    set(spy::kPcapVariable, absolute(options.pcap));
    set(spy::kSequenceVariable, absolute(options.sequence));
}

// Starts the program; the exec's errno comes back through a pipe that the exec closes, so a
// program that cannot be run is told apart from one that ran and failed.
int RunSpied(const SpyOptions& options, const std::string& library) {
    int report[2];
    if (pipe2(report, O_CLOEXEC) != 0) {
        return Refuse(std::string("cannot start ") + options.program[0] + ": " +
                      std::strerror(errno));
    }
    std::vector<char*> argv;
    for (const std::string& word : options.program) {
        argv.push_back(const_cast<char*>(word.c_str()));
    }
    argv.push_back(nullptr);
    // As a shell does, the spy waits through the terminal's interrupt, which reaches the
    // program too, and reports how the program ended.
    struct sigaction ignore {};
    struct sigaction oldInt {};
    struct sigaction oldQuit {};
    ignore.sa_handler = SIG_IGN;
    sigaction(SIGINT, &ignore, &oldInt);
    sigaction(SIGQUIT, &ignore, &oldQuit);
    const pid_t child = fork();
    if (child == 0) {
        sigaction(SIGINT, &oldInt, nullptr);
        sigaction(SIGQUIT, &oldQuit, nullptr);
        close(report[0]);
        SetSpyEnvironment(options, library);
        execvp(argv[0], argv.data());
        const int reason = errno;
        [[maybe_unused]] const ssize_t n = write(report[1], &reason, sizeof reason);
        _exit(kExitNotFound);
    }
    close(report[1]);
    int reason = 0;
    const bool execFailed = child > 0 && read(report[0], &reason, sizeof reason) == sizeof reason;
    close(report[0]);
    int status = 0;
    const bool waited = child > 0 && waitpid(child, &status, 0) == child;
    sigaction(SIGINT, &oldInt, nullptr);
    sigaction(SIGQUIT, &oldQuit, nullptr);
    const std::string& program = options.program[0];
    if (child < 0 || !waited) {
        return Refuse("cannot start " + program + ": " + std::strerror(errno));
    }
    if (execFailed) {
        Refuse(program + ": " + (reason == ENOENT ? "not found" : std::strerror(reason)));
        return reason == ENOENT ? kExitNotFound : kExitNotRunnable;
    }
    if (WIFSIGNALED(status)) {
        const int signal = WTERMSIG(status);
        const char* name = sigabbrev_np(signal);
        Refuse(program + ": killed by signal " + std::to_string(signal) +
               (name != nullptr ? std::string(" (SIG") + name + ")" : ""));
        return kExitSignalBase + signal;
    }
    return WEXITSTATUS(status);
}

// Creates path empty, or empties it. False with error set.
bool Empty(const std::string& path, std::string& error) {
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) {
        error = path + ": " + std::strerror(errno);
        return false;
    }
    close(fd);
    return true;
}

int RunSpy(const SpyOptions& options) {
    const std::string library = FindSpyLibrary();
    if (library.empty()) {
        return Refuse(std::string(kSpyLibrary) + " is not beside the other libraries");
    }
    // The spy runs inside the program as whoever runs orvane, so it is held to the rules of the
    // libraries orvane loads itself (trusted_library.h); loading it here checks that.
    std::string error;
    void* checked = calls::OpenTrustedLibrary(library, RTLD_LAZY | RTLD_LOCAL, error);
    if (checked == nullptr) {
        return Refuse(error);
    }
    dlclose(checked);
    // The trace and the capture start empty; every process of the run that loads the spy adds
    // to them. The picture is written whole at the end, so its target is only checked here.
    if ((!options.output.empty() && !Empty(options.output, error)) ||
        (!options.pcap.empty() && !Empty(options.pcap, error))) {
        return Refuse(error);
    }
    if (!options.sequence.empty() && !CanWriteBeside(options.sequence, error)) {
        return Refuse(options.sequence + ": " + error);
    }
    return RunSpied(options, library);
}

}  // namespace

void AddSpyOptions(CLI::App& command, Runner& run) {
    auto options = std::make_shared<SpyOptions>();
    command
        .add_option("--output", options->output,
                    "write the trace to FILE (emptied first) instead of standard error")
        ->type_name("FILE");
    command.add_flag("--json", options->json,
                     "one JSON object a line instead of text (keys in orvane(1))");
    command.add_flag("--ticks", options->ticks,
                     "list every SOUND_TICK too (otherwise they are counted at the end)");
    command.add_option("--port", options->ports, "only deliveries to this port (repeatable)")
        ->type_name("NAME")
        ->allow_extra_args(false);
    command
        .add_option("--type", options->types,
                    "only deliveries of this type: a sound protocol name such as SOUND_PLAY, "
                    "or a number (repeatable)")
        ->type_name("NAME|NUMBER")
        ->allow_extra_args(false)
        ->check([](const std::string& word) {
            return spy::ParseType(word) ? std::string()
                                        : "'" + word + "' is neither a SOUND_ name nor 0 to 65535";
        });
    command
        .add_option("--pcap", options->pcap,
                    "also write a capture of every delivery to FILE (emptied first), which "
                    "Wireshark reads with the Lua dissector installed with orvane")
        ->type_name("FILE");
    command
        .add_option("--sequence", options->sequence,
                    "also draw the deliveries as a sequence diagram into FILE.svg when the "
                    "program ends (the first 2000; SOUND_TICKs only with --ticks)")
        ->type_name("FILE.svg");
    command
        .add_option("PROGRAM", options->program, "the program to run, after --, and its arguments")
        ->required();
    command.footer(
        "Example: orvane spy --port HelloPort -- build/bin/hello_ports\n"
        "With --pcap or --sequence the lines are written only when --output asks for them.\n"
        "Exit status: the program's own; 127 when it is not found, 128+N when signal N ended "
        "it, 1 or 2 when orvane spy itself refuses.");
    command.callback([options, &run] { run = [options] { return RunSpy(*options); }; });
}

}  // namespace orvane
