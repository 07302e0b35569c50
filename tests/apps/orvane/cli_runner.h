// Runs the orvane program as a user would and collects what it says, for the host's tests.
#ifndef ORVANE_TESTS_APPS_CLI_RUNNER_H
#define ORVANE_TESTS_APPS_CLI_RUNNER_H

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace orvane::test {

struct CliResult {
    int status = -1;   // exit status; -1 when it did not exit normally
    int signal = 0;    // the signal that ended it; 0 when it exited
    long peakKib = 0;  // its largest resident set
    std::string out;
    std::string err;
};

// Runs orvane with args in folder, with extra environment entries ("NAME=value").
CliResult RunOrvane(const std::vector<std::string>& args, const std::filesystem::path& folder,
                    const std::vector<std::string>& environment = {});

// Runs program (a copy of orvane elsewhere, say) as RunOrvane runs orvane.
CliResult RunProgram(const std::string& program, const std::vector<std::string>& args,
                     const std::filesystem::path& folder,
                     const std::vector<std::string>& environment = {});

// What else a run gets: text on standard input (otherwise it inherits the test's), limits on
// its address space and on the size of the files it writes in bytes (0: none; a write past
// the file limit fails with EFBIG), and standard output a pipe that nobody reads (closed).
struct CliSetup {
    std::optional<std::string> input;
    size_t addressSpaceLimit = 0;
    size_t fileSizeLimit = 0;
    bool closedOutput = false;
};
CliResult RunOrvaneWith(const std::vector<std::string>& args, const std::filesystem::path& folder,
                        const CliSetup& setup);
// Starts orvane in the background as RunOrvaneWith runs it.
pid_t StartOrvaneWith(const std::vector<std::string>& args, const std::filesystem::path& folder,
                      const CliSetup& setup);

// Starts orvane in the background; its output goes to files in folder. The process id.
pid_t StartOrvane(const std::vector<std::string>& args, const std::filesystem::path& folder,
                  const std::vector<std::string>& environment);
// Waits for pid; the result with the output it wrote into folder.
CliResult WaitOrvane(pid_t pid, const std::filesystem::path& folder);

// How a run on a pseudo-terminal is made.
struct TerminalSetup {
    std::vector<std::string> environment;  // extra entries, "NAME=value"
    int columns = 80;
};

// Runs orvane in folder with standard output and error on one pseudo-terminal (no output
// processing, so the bytes are what orvane wrote); what reached the terminal, in order.
std::string RunOnTerminal(const std::vector<std::string>& args, const std::filesystem::path& folder,
                          const TerminalSetup& setup = {});
// Runs the shell command line on a pseudo-terminal in folder, with $ORVANE naming the program
// (a pipeline, "$ORVANE play a.wav | cat"); what reached the terminal, in order.
std::string RunShellOnTerminal(const std::string& command, const std::filesystem::path& folder,
                               const TerminalSetup& setup = {});

// text split at its newlines, without them.
std::vector<std::string> Lines(const std::string& text);

// The lines a terminal shows of what was written to it: for each line, the text after its
// last "\r\033[K" (carriage return, erase to the line's end).
std::vector<std::string> ShownLines(const std::string& written);

// A fresh empty folder for one test, removed by the caller's TempFolder.
class TempFolder {
  public:
    TempFolder();
    ~TempFolder();
    const std::filesystem::path& path() const { return path_; }
    std::string operator/(const std::string& name) const { return (path_ / name).string(); }

  private:
    std::filesystem::path path_;
};

std::vector<uint8_t> ReadBytes(const std::string& path);
void WriteText(const std::string& path, const std::string& text);
// The samples of an 8-bit mono WAVE file written by the file device or convert (44-byte head).
std::vector<uint8_t> ReadSamples(const std::string& path);

// A 44.1 kHz 16-bit stereo file: `silent` frames of digital silence, then `toned` frames of a
// 441 Hz tone at amplitude 0.5 in both channels.
void WriteStereo(const std::string& path, int silent, int toned);

}  // namespace orvane::test

#endif
