// orvane loads its libraries and its codec module only from files and folders that no one but
// root or the user running it can change: a copy of the program and its libraries in a tree of
// its own, loosened one file or folder at a time.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

#include "cli_runner.h"

namespace orvane::test {
namespace {

namespace fs = std::filesystem;

// Linux systems commonly name this uid nobody, and the ownership cases expect that name in the
// message, so they rely on the user database of the machine giving it.
constexpr uid_t kNobody = 65534;

// bin/orvane, lib/ with the three libraries and lib/orvane/orvane-codec.so, copied (not linked)
// from the build tree, everything 0755.
void CopyProgram(const fs::path& root) {
    const fs::path built = fs::path(ORVANE_PROGRAM).parent_path() / "../lib";
    // Parents come before children because create_directory makes a single level. The mode is set
    // afterwards since the umask shapes what mkdir gives: under 002 a folder would start as 0775,
    // group-writable, and be refused before any case had loosened it.
    for (const char* folder : {"bin", "lib", "lib/orvane"}) {
        fs::create_directory(root / folder);
        fs::permissions(root / folder, fs::perms(0755));
    }
    fs::copy_file(ORVANE_PROGRAM, root / "bin/orvane");
    for (const char* file :
         {"libovplatform.so.0", "libzmpost.so.0", "libovaudio.so.0", "orvane/orvane-codec.so"}) {
        // canonical resolves links and the ".." in built, and throws if the library is missing.
        // The copy is a regular file under the name listed here, so a later chmod or chown changes
        // the copy and not the build tree.
        fs::copy_file(fs::canonical(built / file), root / "lib" / file);
        fs::permissions(root / "lib" / file, fs::perms(0755));
    }
}

TEST(LibraryPermissions, ALooseLibraryOrFolderIsRefusedInOneLine) {
    TempFolder folder;
    CopyProgram(folder.path());
    const std::string program = folder / "bin/orvane";
    WriteStereo(folder / "cd.wav", 100, 1000);
    // Makes t.wav, the input of the play and info cases, and shows that the copied program runs
    // from its new place.
    ASSERT_EQ(RunProgram(program, {"tone", "t.wav"}, folder.path()).status, 0);

    const std::vector<std::string> play = {"play", "t.wav", "--out", "out.wav"};
    const std::vector<std::string> convert = {"convert", "cd.wav", "out.wav"};
    // Both commands must succeed on the untouched tree, otherwise a refusal below could have
    // another cause than the change made. out.wav is removed each time so that its absence after a
    // refused run means something.
    for (const auto& args : {play, convert}) {
        const CliResult normal = RunProgram(program, args, folder.path());
        EXPECT_EQ(normal.status, 0) << args[0] << ": " << normal.err;
        EXPECT_TRUE(fs::exists(folder / "out.wav")) << args[0];
        fs::remove(folder / "out.wav");
    }

    enum class Change { kGroupWrite, kOthersWrite, kOwner };
    const struct {
        const char* target;  // in the copy
        Change change;
        std::vector<std::string> args;
        const char* says;  // of the target, after "it" or "its folder <target>"
    } cases[] = {
        {"lib/libovplatform.so.0", Change::kGroupWrite, play, "can be written by its group"},
        {"lib/libovplatform.so.0",
         Change::kOthersWrite,
         {"info", "t.wav"},
         "can be written by others"},
        {"lib/libzmpost.so.0", Change::kOthersWrite, play, "can be written by others"},
        {"lib/libzmpost.so.0", Change::kOwner, play, "is owned by nobody"},
        {"lib/libovaudio.so.0", Change::kGroupWrite, play, "can be written by its group"},
        {"lib/libovaudio.so.0", Change::kOwner, play, "is owned by nobody"},
        {"lib", Change::kOthersWrite, play, "can be written by others"},
        {"lib", Change::kGroupWrite, {"info", "t.wav"}, "can be written by its group"},
        {"lib", Change::kOwner, play, "is owned by nobody"},
        {"lib/orvane/orvane-codec.so", Change::kOthersWrite, convert, "can be written by others"},
        {"lib/orvane/orvane-codec.so", Change::kOwner, convert, "is owned by nobody"},
        {"lib/orvane", Change::kGroupWrite, convert, "can be written by its group"},
        {"lib/orvane", Change::kOwner, convert, "is owned by nobody"},
    };
    // Each round changes one target, runs the program and puts the target back, so the refusal can
    // only come from that target and the order of the cases does not matter.
    for (const auto& c : cases) {
        const fs::path target = folder.path() / c.target;
        if (c.change == Change::kOwner) {
            if (geteuid() != 0) {
                continue;  // only root can give a file away
            }
            // A gid of -1 leaves the group alone, and the mode stays 0755, so the owner is the
            // only thing wrong with the target.
            ASSERT_EQ(chown(target.c_str(), kNobody, static_cast<gid_t>(-1)), 0);
        } else {
            // add keeps the other bits: 0755 becomes 0775 for the group and 0757 for others. The
            // target stays readable, so a plain failure to open it cannot pass for the refusal.
            fs::permissions(
                target,
                c.change == Change::kGroupWrite ? fs::perms::group_write : fs::perms::others_write,
                fs::perm_options::add);
        }
        const CliResult result = RunProgram(program, c.args, folder.path());
        const std::string what = std::string(c.target) + " for " + c.args[0] + ":\n" + result.err;
        EXPECT_EQ(result.status, 1) << what;
        EXPECT_TRUE(result.err.starts_with("orvane: ")) << what;
        EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), 1) << what;
        // The message is expected to give the path with links resolved, which differs from target
        // when the temporary folder is itself reached through a link.
        const std::string real = fs::canonical(target).string();
        // A loose file is named first, as in "<root>/lib/libzmpost.so.0: not loaded: it is owned
        // by nobody". A loose folder is named after "its folder", and what precedes "not loaded"
        // is not compared, hence find instead of equality.
        const std::string says = fs::is_directory(target)
                                     ? "not loaded: its folder " + real + " " + c.says
                                     : real + ": not loaded: it " + c.says;
        EXPECT_NE(result.err.find(says), std::string::npos) << what;
        EXPECT_FALSE(fs::exists(folder / "out.wav")) << what;

        if (c.change == Change::kOwner) {
            // Reached only as root, who also created the tree, so uid 0 is the owner the target
            // had before.
            ASSERT_EQ(chown(target.c_str(), 0, static_cast<gid_t>(-1)), 0);
        } else {
            fs::permissions(target, fs::perms(0755));
        }
    }
}

}  // namespace
}  // namespace orvane::test
