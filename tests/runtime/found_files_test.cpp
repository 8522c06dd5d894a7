// Files found by a fixed name: who may own them and their folders, who may write them, and the
// bounded read that passes over a file failing either with one line.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "runtime/found_files.h"
#include "runtime/path_trust.h"
#include "support/bounded_run.h"
#include "support/files.h"
#include "support/scratch_dir.h"

namespace found_files_test {

namespace {

namespace fs = std::filesystem;

// A tree of the player's: top/env (0644) found from top/a/b, every folder 0755.
class FoundFiles : public ::testing::Test {
protected:
    void SetUp() override {
        fs::create_directories(dir.path() / "top/a/b");
        for (const char* folder : {"top", "top/a", "top/a/b"}) fs::permissions(dir.path() / folder, fs::perms(0755));
        fs::permissions(dir.path(), fs::perms(0755));
        ASSERT_TRUE(testsupport::write_text(at("top/env"), "KEY=1\n"));
        fs::permissions(at("top/env"), fs::perms(0644));
    }
    fs::path at(const char* relative) const { return dir.path() / relative; }
    std::string problem() const {
        return found_file_problem(at("top/a/b").string(), at("top").string(), "env", path_trust_user());
    }
    testsupport::ScratchDir dir{"found_files"};
};

TEST_F(FoundFiles, TheEntryItsFolderAndTheFoldersClimbedThroughMustBeThePlayers) {
    const struct {
        const char* label;
        const char* changed;  // below the scratch folder
        unsigned mode;        // its mode, or 0 to keep it
        const char* names;    // the entry the reason names, empty when trusted
        const char* says;
    } cases[] = {
        {"all the player's", "", 0, "", ""},
        {"the file writable by all", "top/env", 0666, "top/env", " is writable by every user"},
        {"the file writable by its group", "top/env", 0664, "top/env", " is writable by its group"},
        {"the folder it is in, like /tmp", "top", 01777, "top", " is writable by every user"},
        {"a folder climbed through", "top/a", 0775, "top/a", " is writable by its group"},
        {"the start folder itself", "top/a/b", 0777, "", ""},
        {"a folder above the one it is in", "", 0777, "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        const fs::path changed = dir.path() / c.changed;
        const fs::perms before = fs::status(changed).permissions();
        if (c.mode != 0) fs::permissions(changed, fs::perms(c.mode));
        const std::string why = problem();
        fs::permissions(changed, before);
        EXPECT_EQ(why, *c.names == '\0' ? std::string() : at(c.names).string() + c.says);
    }
}

TEST_F(FoundFiles, AnotherUsersFileOrFolderIsRefusedAndRootsCounts) {
    if (geteuid() != 0) GTEST_SKIP() << "only root can hand a file to another user";
    for (const char* changed : {"top/env", "top", "top/a"}) {
        SCOPED_TRACE(changed);
        ASSERT_EQ(chown(at(changed).c_str(), 4242, 4242), 0);
        EXPECT_EQ(problem(), at(changed).string() + " belongs to another user (uid 4242)");
        ASSERT_EQ(chown(at(changed).c_str(), 0, 0), 0);
    }
    EXPECT_EQ(found_file_problem(at("top/a/b").string(), at("top").string(), "env", 4242), "")
        << "root's own files and folders count for every player";
}

TEST_F(FoundFiles, ALinkInPlaceOfTheFileIsRefusedWhateverItPointsAt) {
    ASSERT_TRUE(testsupport::write_text(at("mine"), "KEY=1\n"));
    fs::remove(at("top/env"));
    fs::create_symlink(at("mine"), at("top/env"));
    EXPECT_EQ(problem(), at("top/env").string() + " is a symbolic link");
}

TEST_F(FoundFiles, ReadingPassesOverAFileThatFailsWithOneLineAndIsQuietWhenNothingIsThere) {
    ASSERT_EQ(::mkfifo(at("top/fifo").c_str(), 0644), 0);
    ASSERT_EQ(chmod(at("top/fifo").c_str(), 0644), 0);
    ASSERT_TRUE(testsupport::write_text(at("top/big"), std::string(65, 'x')));
    fs::permissions(at("top/big"), fs::perms(0644));
    ASSERT_TRUE(testsupport::write_text(at("top/open"), "KEY=2\n"));
    fs::permissions(at("top/open"), fs::perms(0666));
    fs::create_symlink("/dev/zero", at("top/zero"));
    const struct {
        const char* name;
        bool read;
        std::string line;
    } cases[] = {
        {"env", true, ""},
        {"none", false, ""},
        {"fifo", false, "psxzorv: passing over " + at("top/fifo").string() + ": it is not a regular file\n"},
        {"big", false, "psxzorv: passing over " + at("top/big").string() + ": it is larger than 64 bytes\n"},
        {"open", false, "psxzorv: passing over " + at("top/open").string() + ": " + at("top/open").string() +
                            " is writable by every user\n"},
        {"zero", false, "psxzorv: passing over " + at("top/zero").string() + ": " + at("top/zero").string() +
                            " is a symbolic link\n"},
    };
    // In a child with a time limit: a reader that waits on the FIFO or reads /dev/zero fails here.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const testsupport::BoundedRun run = testsupport::run_bounded([&] {
            std::string text = "stale";
            const bool read = found_file_read_text(at("top/a/b").string(), at("top").string(), c.name, 64, &text);
            std::fprintf(stdout, "%d:%s", read, text.c_str());
            std::fflush(stdout);
            return 0;
        });
        ASSERT_TRUE(run.finished) << run.output;
        EXPECT_EQ(run.output, c.line + (c.read ? "1:KEY=1\n" : "0:"));
    }
}

}  // namespace

}  // namespace found_files_test
