// Running orvane for the tests: fork and exec with standard output and error in files.
#include "cli_runner.h"

#include <fcntl.h>
#include <pty.h>
#include <signal.h>
#include <sndfile.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <numbers>
#include <sstream>
#include <stdexcept>

#include "files/wave_image.h"

namespace orvane::test {
namespace {

// A file that cannot be opened reads as an empty string, the same as an empty file.
std::string ReadText(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Starts path in the background with standard output and error into files in folder.
pid_t StartProgram(const std::string& path, const std::vector<std::string>& args,
                   const std::filesystem::path& folder, const std::vector<std::string>& environment,
                   const CliSetup& setup = {}) {
    // The pipe has to exist before the fork so that both processes hold its ends and can close
    // them.
    int unread[2] = {-1, -1};
    if (setup.closedOutput && pipe(unread) != 0) {
        return -1;
    }
    const pid_t pid = fork();
    if (pid != 0) {
        // The parent gives up both ends: while it held the read end, the program's writes would
        // fill the pipe instead of failing.
        if (setup.closedOutput) {
            close(unread[0]);
            close(unread[1]);
        }
        return pid;
    }
    // The output files are opened before the chdir below, so a relative folder still resolves
    // against the test's own directory.
    const int out = open((folder / "stdout.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int err = open((folder / "stderr.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (setup.closedOutput) {
        close(unread[0]);
        // The pipe takes over the descriptor of stdout.txt, so the dup2 that follows puts the pipe
        // on standard output and the file stays empty.
        dup2(unread[1], out);
    }
    dup2(out, STDOUT_FILENO);
    dup2(err, STDERR_FILENO);
    // stdin.txt must already be in the folder; RunOrvaneWith writes it before it starts the
    // program.
    if (setup.input) {
        const int in = open((folder / "stdin.txt").c_str(), O_RDONLY);
        dup2(in, STDIN_FILENO);
    }
    // Resource limits survive execv, so setting them here in the child binds the program and
    // leaves the test process unlimited.
    if (setup.addressSpaceLimit != 0) {
        const rlimit limit{setup.addressSpaceLimit, setup.addressSpaceLimit};
        setrlimit(RLIMIT_AS, &limit);
    }
    if (setup.fileSizeLimit != 0) {
        const rlimit limit{setup.fileSizeLimit, setup.fileSizeLimit};
        setrlimit(RLIMIT_FSIZE, &limit);
        // SIGXFSZ would kill the program by default. An ignored signal stays ignored across execv,
        // so the write returns an error instead.
        signal(SIGXFSZ, SIG_IGN);
    }
    if (chdir(folder.c_str()) != 0) {
        // _exit skips the exit handlers and stream buffers copied from the test process, which
        // exit would run and flush a second time. The caller sees status 127, as a shell reports a
        // command it cannot run.
        _exit(127);
    }
    for (const std::string& entry : environment) {
        // putenv keeps the pointer rather than a copy; the strings outlive it because execv copies
        // the environment. An entry replaces an inherited variable of the same name.
        putenv(const_cast<char*>(entry.c_str()));
    }
    std::vector<char*> argv;
    std::string program = path;
    argv.push_back(program.data());
    // execv wants mutable char pointers, hence the copies. The vector is complete before any
    // pointer is taken, so none is left dangling by a reallocation.
    std::vector<std::string> copies(args);
    for (std::string& arg : copies) {
        argv.push_back(arg.data());
    }
    argv.push_back(nullptr);
    execv(program.c_str(), argv.data());
    _exit(127);
}

// Runs argv on a pseudo-terminal of setup's width in folder; what it wrote, in order.
std::string RunArgvOnTerminal(std::vector<std::string> args, const std::filesystem::path& folder,
                              const TerminalSetup& setup) {
    termios raw{};
    // Raw mode turns output processing off; otherwise the terminal would turn each "\n" into
    // "\r\n".
    cfmakeraw(&raw);
    winsize size{};
    size.ws_row = 24;
    size.ws_col = static_cast<unsigned short>(setup.columns);
    int terminal = -1;
    // forkpty makes the new terminal the child's standard input, output and error; the parent
    // reads the other side through terminal.
    const pid_t pid = forkpty(&terminal, nullptr, &raw, &size);
    if (pid == 0) {
        if (chdir(folder.c_str()) != 0) {
            _exit(127);
        }
        setenv("ORVANE", ORVANE_PROGRAM, 1);
        for (const std::string& entry : setup.environment) {
            putenv(const_cast<char*>(entry.c_str()));
        }
        std::vector<char*> argv;
        for (std::string& arg : args) {
            argv.push_back(arg.data());
        }
        argv.push_back(nullptr);
        execv(argv[0], argv.data());
        _exit(127);
    }
    std::string written;
    char buffer[4096];
    // Reading comes before waitpid: a program that filled the terminal's buffer would block on its
    // write and never exit. An interrupted read is tried again.
    for (;;) {
        const ssize_t got = read(terminal, buffer, sizeof buffer);
        if (got > 0) {
            written.append(buffer, static_cast<size_t>(got));
        } else if (got == 0 || errno != EINTR) {
            break;  // EIO once every program has closed its side
        }
    }
    close(terminal);
    waitpid(pid, nullptr, 0);
    return written;
}

}  // namespace

std::string RunOnTerminal(const std::vector<std::string>& args, const std::filesystem::path& folder,
                          const TerminalSetup& setup) {
    std::vector<std::string> argv = {ORVANE_PROGRAM};
    argv.insert(argv.end(), args.begin(), args.end());
    return RunArgvOnTerminal(argv, folder, setup);
}

std::string RunShellOnTerminal(const std::string& command, const std::filesystem::path& folder,
                               const TerminalSetup& setup) {
    return RunArgvOnTerminal({"/bin/sh", "-c", command}, folder, setup);
}

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    // A final newline adds no empty line: "a\nb\n" and "a\nb" both give two lines, and empty text
    // gives none.
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    return lines;
}

std::vector<std::string> ShownLines(const std::string& written) {
    std::vector<std::string> shown;
    std::istringstream lines(written);
    for (std::string line; std::getline(lines, line);) {
        // The erase sequence is 4 bytes long. In "10%\r\033[K20%" it is found at 3, so 7 bytes go
        // and "20%" remains.
        const size_t back = line.rfind("\r\033[K");
        if (back != std::string::npos) {
            line.erase(0, back + 4);
        }
        shown.push_back(line);
    }
    return shown;
}

pid_t StartOrvane(const std::vector<std::string>& args, const std::filesystem::path& folder,
                  const std::vector<std::string>& environment) {
    return StartProgram(ORVANE_PROGRAM, args, folder, environment);
}

CliResult RunProgram(const std::string& program, const std::vector<std::string>& args,
                     const std::filesystem::path& folder,
                     const std::vector<std::string>& environment) {
    return WaitOrvane(StartProgram(program, args, folder, environment), folder);
}

CliResult RunOrvaneWith(const std::vector<std::string>& args, const std::filesystem::path& folder,
                        const CliSetup& setup) {
    if (setup.input) {
        WriteText((folder / "stdin.txt").string(), *setup.input);
    }
    return WaitOrvane(StartOrvaneWith(args, folder, setup), folder);
}

pid_t StartOrvaneWith(const std::vector<std::string>& args, const std::filesystem::path& folder,
                      const CliSetup& setup) {
    return StartProgram(ORVANE_PROGRAM, args, folder, {}, setup);
}

// wait4 reports the resource use of this one child, which keeps parallel runs apart. The output
// files are read only after it has ended, when they are complete. Each pid can be waited for once.
CliResult WaitOrvane(pid_t pid, const std::filesystem::path& folder) {
    int status = 0;
    CliResult result;
    rusage usage{};
    if (wait4(pid, &status, 0, &usage) == pid && WIFEXITED(status)) {
        result.status = WEXITSTATUS(status);
    } else if (WIFSIGNALED(status)) {
        result.signal = WTERMSIG(status);
    }
    result.peakKib = usage.ru_maxrss;
    result.out = ReadText(folder / "stdout.txt");
    result.err = ReadText(folder / "stderr.txt");
    return result;
}

CliResult RunOrvane(const std::vector<std::string>& args, const std::filesystem::path& folder,
                    const std::vector<std::string>& environment) {
    return WaitOrvane(StartOrvane(args, folder, environment), folder);
}

TempFolder::TempFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "orvane-apps-XXXXXX").string();
    // mkdtemp overwrites the XXXXXX in place, so pattern holds the real name afterwards.
    if (mkdtemp(pattern.data()) == nullptr) {
        throw std::runtime_error("mkdtemp failed");
    }
    path_ = pattern;
}

TempFolder::~TempFolder() {
    // With an error code remove_all reports failure without throwing a filesystem error, which in
    // a destructor would end the test program.
    std::error_code code;
    std::filesystem::remove_all(path_, code);
}

// A missing file gives an empty vector, so a test that must tell it from an empty file has to
// check that it exists.
std::vector<uint8_t> ReadBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void WriteText(const std::string& path, const std::string& text) {
    // The temporary stream closes at the end of this statement, so the text is written out before
    // a program is started on it.
    std::ofstream(path, std::ios::binary) << text;
}

std::vector<uint8_t> ReadSamples(const std::string& path) {
    const std::vector<uint8_t> bytes = ReadBytes(path);
    const WaveReport report = InspectWave(bytes, WaveAccess::kNamedFile);
    for (const RiffChunk& chunk : report.chunks) {
        if (chunk.id == "data") {
            // The offset is that of the chunk's header, whose id and size take 8 bytes: after a
            // 44-byte head the chunk starts at 36 and its samples at 44.
            const auto begin = bytes.begin() + static_cast<std::ptrdiff_t>(chunk.offset + 8);
            return {begin, begin + static_cast<std::ptrdiff_t>(chunk.present)};
        }
    }
    return {};
}

void WriteStereo(const std::string& path, int silent, int toned) {
    constexpr int kCdRate = 44100;
    SF_INFO info{};
    info.samplerate = kCdRate;
    info.channels = 2;
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
    if (file == nullptr) {
        throw std::runtime_error(sf_strerror(nullptr));
    }
    // The zero fill is the silent part. Frames are interleaved pairs: with silent = 100 the tone
    // begins at elements 200 and 201.
    std::vector<short> frames(2 * static_cast<size_t>(silent + toned), 0);
    for (int n = 0; n < toned; ++n) {
        // At 44100 Hz a 441 Hz period is exactly 100 frames. The peak, at n = 25, is 16383.5,
        // which lround takes to 16384.
        const double x = 0.5 * std::sin(2 * std::numbers::pi * 441 * n / kCdRate);
        const auto s = static_cast<short>(std::lround(x * 32767));
        frames[2 * static_cast<size_t>(silent + n)] = s;
        frames[2 * static_cast<size_t>(silent + n) + 1] = s;
    }
    // The count is in frames, not in single values, so it is half the size of the vector.
    sf_writef_short(file, frames.data(), silent + toned);
    sf_close(file);
}

}  // namespace orvane::test
