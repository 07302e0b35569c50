// Running orvane for the tests: fork and exec with standard output and error in files.
#include "cli_runner.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include "wave_image.h"

namespace orvane::test {
namespace {

// Starts orvane in a child process and gathers its exit status and output, and reads and writes
// the small files the tests use. StartOrvane and WaitOrvane meet in a shared folder: the child
// writes stdout.txt and stderr.txt there, and the parent reads them back after waitpid. Runs that
// overlap therefore need separate folders, since each start truncates both files.
std::string ReadText(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace

pid_t StartOrvane(const std::vector<std::string>& args, const std::filesystem::path& folder,
                  const std::vector<std::string>& environment) {
    const pid_t pid = fork();
    if (pid != 0) {
        return pid;
    }
    // The files are opened before chdir, so that a relative folder is still taken from the test's
    // own directory.
    const int out = open((folder / "stdout.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int err = open((folder / "stderr.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    dup2(out, STDOUT_FILENO);
    dup2(err, STDERR_FILENO);
    if (chdir(folder.c_str()) != 0) {
        _exit(127);
    }
    for (const std::string& entry : environment) {
        // putenv keeps the pointer instead of copying the text; the strings in environment are
        // still alive when execv hands them over.
        putenv(const_cast<char*>(entry.c_str()));
    }
    std::vector<char*> argv;
    std::string program = ORVANE_PROGRAM;
    argv.push_back(program.data());
    std::vector<std::string> copies(args);
    for (std::string& arg : copies) {
        argv.push_back(arg.data());
    }
    argv.push_back(nullptr);
    execv(program.c_str(), argv.data());
    // Reached only when execv fails: _exit ends the child without flushing stdio buffers copied
    // from the test, and the parent sees status 127.
    _exit(127);
}

CliResult WaitOrvane(pid_t pid, const std::filesystem::path& folder) {
    int status = 0;
    CliResult result;
    if (waitpid(pid, &status, 0) == pid && WIFEXITED(status)) {
        result.status = WEXITSTATUS(status);
    }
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
    if (mkdtemp(pattern.data()) == nullptr) {
        throw std::runtime_error("mkdtemp failed");
    }
    // mkdtemp has by now replaced the X's in pattern itself, so this is the real folder name.
    path_ = pattern;
}

TempFolder::~TempFolder() {
    std::error_code code;
    std::filesystem::remove_all(path_, code);
}

std::vector<uint8_t> ReadBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void WriteText(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

std::vector<uint8_t> ReadSamples(const std::string& path) {
    const std::vector<uint8_t> bytes = ReadBytes(path);
    const WaveReport report = InspectWave(bytes, WaveAccess::kNamedFile);
    for (const RiffChunk& chunk : report.chunks) {
        if (chunk.id == "data") {
            // A chunk starts with a 4-byte id and a 4-byte size: a "data" chunk at offset 36 has
            // its samples from byte 44.
            const auto begin = bytes.begin() + static_cast<std::ptrdiff_t>(chunk.offset + 8);
            return {begin, begin + static_cast<std::ptrdiff_t>(chunk.present)};
        }
    }
    return {};
}

}  // namespace orvane::test
