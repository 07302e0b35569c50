// orvane run as a user runs it with one of its allocations failing, for every allocation a
// whole run makes (from main on: testing/failing_allocator.cpp, preloaded): each run either
// succeeds with its output whole or fails with one line and exit status 1, leaving no file
// behind; never a crash or a sanitizer's report. Runs go four at a time, each in a folder of
// its own. A command may name lines that some run must fail with: the walk then shows that
// the failures they tell of are met, and told.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <set>

#include "cli_runner.h"

namespace orvane::test {
namespace {

namespace fs = std::filesystem;

constexpr int kWorkers = 4;

// What a successful run's output must be.
enum class Whole {
    kSame,   // exactly what the run without failures wrote
    kFilled  // not empty
};

struct Command {
    std::vector<std::string> args;
    std::string output;  // the file a successful run writes
    Whole whole;
    std::vector<std::string> shows;  // standard error of some failed run, each
};

std::vector<std::string> Environment(const std::string& extra) {
    // A sanitizer's runtime wants to come first among the libraries; the allocator replaces
    // operator new only, which the sanitizer lets it do.
    const char* asan = std::getenv("ASAN_OPTIONS");
    return {
        "LD_PRELOAD=" ORVANE_FAILING_ALLOCATOR,
        "ASAN_OPTIONS=" + std::string(asan != nullptr ? asan : "") + ":verify_asan_link_order=0",
        extra};
}

// The inputs every run finds in its folder.
void WriteInputs(const fs::path& folder) {
    ASSERT_EQ(RunOrvane({"tone", "t.wav", "--seconds", "0.2"}, folder).status, 0);
    WriteStereo((folder / "cd.wav").string(), 100, 2000);
}

std::set<std::string> Files(const fs::path& folder) {
    std::set<std::string> names;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder)) {
        names.insert(entry.path().filename().string());
    }
    return names;
}

// What is wrong with one run's result in folder; empty when nothing is.
std::string Problem(const Command& command, const CliResult& result, const fs::path& folder,
                    const std::vector<uint8_t>& expected) {
    static const std::set<std::string> kInputs = {"t.wav", "cd.wav", "stdout.txt", "stderr.txt"};
    if (result.status == 0) {
        const std::vector<uint8_t> written = ReadBytes((folder / command.output).string());
        if (command.whole == Whole::kSame ? written != expected : written.empty()) {
            return "succeeded with " + command.output + " not as a whole run writes it";
        }
        return {};
    }
    if (result.status != 1 || !result.err.starts_with("orvane: ") ||
        std::count(result.err.begin(), result.err.end(), '\n') != 1) {
        return "not one line with exit status 1 (status " + std::to_string(result.status) + ")";
    }
    // One failed allocation neither fills the name service nor takes every far pointer.
    for (const char* untrue : {"as many names as it can", "every selector is in use"}) {
        if (result.err.find(untrue) != std::string::npos) {
            return "says what is not so";
        }
    }
    for (const std::string& name : Files(folder)) {
        if (!kInputs.contains(name)) {
            return "left " + name;
        }
    }
    return {};
}

void Walk(const Command& command) {
    TempFolder root;
    const fs::path reference = root.path() / "reference";
    fs::create_directory(reference);
    WriteInputs(reference);
    const CliResult whole =
        RunOrvane(command.args, reference, Environment("ORVANE_ALLOCATION_COUNT_FILE=count"));
    ASSERT_EQ(whole.status, 0) << whole.err;
    std::ifstream countFile(reference / "count");
    uint64_t count = 0;
    countFile >> count;
    ASSERT_GT(count, 100u) << "the allocator was not preloaded";
    const std::vector<uint8_t> expected = ReadBytes((reference / command.output).string());

    std::vector<fs::path> folders;
    for (int w = 0; w < kWorkers; ++w) {
        folders.push_back(root.path() / ("run" + std::to_string(w)));
        fs::create_directory(folders.back());
        WriteInputs(folders.back());
    }
    constexpr int kReported = 10;  // enough to see a pattern
    int bad = 0;
    std::set<std::string> told;  // what the failed runs said
    for (uint64_t first = 1; first <= count && bad < kReported; first += kWorkers) {
        const int runs = static_cast<int>(std::min<uint64_t>(kWorkers, count - first + 1));
        pid_t pids[kWorkers] = {};
        for (int w = 0; w < runs; ++w) {
            const std::string failing = "ORVANE_FAIL_ALLOCATION=" + std::to_string(first + w);
            pids[w] = StartOrvane(command.args, folders[w], Environment(failing));
        }
        for (int w = 0; w < runs; ++w) {
            const CliResult result = WaitOrvane(pids[w], folders[w]);
            const std::string problem = Problem(command, result, folders[w], expected);
            if (result.status != 0) {
                told.insert(result.err);
            }
            if (!problem.empty()) {
                ++bad;
                ADD_FAILURE() << command.args[0] << " with allocation " << first + w << " of "
                              << count << " failing: " << problem << "\n"
                              << result.err;
            }
            for (const std::string& name : Files(folders[w])) {
                if (name != "t.wav" && name != "cd.wav") {
                    fs::remove_all(folders[w] / name);
                }
            }
        }
    }
    for (const std::string& line : command.shows) {
        EXPECT_TRUE(told.contains(line)) << "no run failed with: " << line;
    }
}

TEST(AllocationWalk, Convert) {
    Walk({{"convert", "cd.wav", "out.wav"}, "out.wav", Whole::kSame, {}});
}

// A name the sound library could not register as it loaded is missing from the dictionary
// whose statistics are written.
TEST(AllocationWalk, NamesStats) {
    Walk({{"names", "--stats"}, "zmhash.dat", Whole::kFilled, {}});
}

// The service drops a request it cannot get the memory for without a word, and a source that
// cannot open its file plays silence; the host accounts for every sound by its SOUND_DONE, so a
// render that succeeds holds the whole sound, and one that lacks it is refused.
TEST(AllocationWalk, PlayOut) {
    Walk({{"play", "t.wav", "--out", "out.wav"},
          "out.wav",
          Whole::kSame,
          {"orvane: t.wav may not have been played whole: the sound service dropped it or its "
           "SOUND_DONE (out of memory)\n",
           "orvane: t.wav was not played whole: the sound service could not read it and played "
           "silence in its place\n"}});
}

// A sequence of looping sounds: the next one starts when the model frees the channel of the one
// before, and a looping source that cannot open its file plays silence for ever without a
// SOUND_DONE, so a run that waited for the device to fall idle would never end.
TEST(AllocationWalk, PlaySequenceLooping) {
    Walk({{"play", "t.wav", "t.wav", "--loop", "1", "--out", "out.wav"},
          "out.wav",
          Whole::kSame,
          {"orvane: t.wav may not have been played whole: the sound service dropped it or its "
           "SOUND_DONE (out of memory)\n"}});
}

}  // namespace
}  // namespace orvane::test
