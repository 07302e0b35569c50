// OutputFile: the target appears only on Commit, whole, and a file given up leaves nothing.
#include "files/output_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "cli_runner.h"

namespace orvane::test {
namespace {

// Directory order is unspecified, so the names are sorted to compare with a fixed list. Hidden
// files are included, which lets a leftover temporary file show up.
std::vector<std::string> Names(const std::filesystem::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

// A file that cannot be opened reads as an empty string, not as an error.
std::string Text(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The span does not own its bytes. Bytes("abc") inside a call is fine because the temporary string
// lives until the full expression ends; kept in a variable, the span would dangle.
std::span<const uint8_t> Bytes(const std::string& text) {
    return {reinterpret_cast<const uint8_t*>(text.data()), text.size()};
}

TEST(OutputFile, TheTargetChangesOnlyOnCommit) {
    TempFolder folder;
    WriteText(folder / "out.bin", "old");
    std::string error;
    OutputFile file;
    ASSERT_TRUE(file.Open(folder / "out.bin", error)) << error;
    ASSERT_TRUE(file.Write(Bytes("header and body"), error));
    ASSERT_TRUE(file.Write({}, error));  // nothing to write is no failure
    // Overwrites the six bytes of "header" in place, so the size stays 15, the length of "header
    // and body", instead of growing to 21.
    ASSERT_TRUE(file.WriteAt(0, Bytes("HEADER"), error));
    EXPECT_EQ(file.size(), 15u);
    // Before Commit the old content must still be readable under the target's name, with the new
    // bytes held in a second file.
    EXPECT_EQ(Text(folder / "out.bin"), "old");
    EXPECT_EQ(Names(folder.path()).size(), 2u);  // the target and the temporary file beside it
    ASSERT_TRUE(file.Commit(error)) << error;
    EXPECT_EQ(Text(folder / "out.bin"), "HEADER and body");
    EXPECT_EQ(Names(folder.path()), std::vector<std::string>{"out.bin"});
}

TEST(OutputFile, GivenUpItLeavesNothing) {
    TempFolder folder;
    WriteText(folder / "kept.bin", "old");
    std::string error;
    {
        // Leaving this block without Commit or Discard tests the destructor: an existing target
        // must keep its content.
        OutputFile file;
        ASSERT_TRUE(file.Open(folder / "kept.bin", error));
        ASSERT_TRUE(file.Write(Bytes("new"), error));
    }
    {
        OutputFile file;
        ASSERT_TRUE(file.Open(folder / "fresh.bin", error));
        ASSERT_TRUE(file.Write(Bytes("abc"), error));
        // Two bytes at offset 2 would end at 4, but only 3 were written; WriteAt may change bytes
        // already there, not extend the file.
        EXPECT_FALSE(file.WriteAt(2, Bytes("xy"), error));  // past what was written
        file.Discard();
        // After Discard there is nothing left to rename, so Commit has to report failure and must
        // not create fresh.bin.
        EXPECT_FALSE(file.Commit(error));
    }
    EXPECT_EQ(Names(folder.path()), std::vector<std::string>{"kept.bin"});
    EXPECT_EQ(Text(folder / "kept.bin"), "old");
}

TEST(OutputFile, FailuresSayWhy) {
    TempFolder folder;
    std::filesystem::create_directory(folder.path() / "taken");
    // Nothing holds the read end of this FIFO, so an Open that opened it for writing in blocking
    // mode would hang the test.
    ASSERT_EQ(mkfifo((folder / "pipe").c_str(), 0600), 0);
    const struct {
        std::string target;
        bool opens;  // the failure comes at the rename
        const char* says;
    } cases[] = {
        {folder / "no/such/out.bin", false, "No such file or directory"},
        {folder / "taken", false, "is a folder"},
        // A device or a FIFO would be replaced by the rename, not written.
        {folder / "pipe", false,
         "not a regular file (the output is written beside it and renamed onto it)"},
        {"/dev/full", false,
         "not a regular file (the output is written beside it and renamed onto it)"},
    };
    for (const auto& c : cases) {
        // A fresh string for each case, so that a message left by the previous one cannot satisfy
        // the comparison.
        std::string error;
        OutputFile file;
        const bool opened = file.Open(c.target, error);
        EXPECT_EQ(opened, c.opens) << c.target;
        if (opened) {
            ASSERT_TRUE(file.Write(Bytes("x"), error));
            EXPECT_FALSE(file.Commit(error));
        }
        EXPECT_EQ(error, c.says) << c.target;
    }
    // The refused opens must leave no temporary file and must not have replaced the FIFO or the
    // folder.
    EXPECT_EQ(Names(folder.path()), (std::vector<std::string>{"pipe", "taken"}));
}

}  // namespace
}  // namespace orvane::test
