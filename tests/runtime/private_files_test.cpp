// Files and folders the product makes are its user's alone under any umask: the folder and file
// makers, the shared writers, and the process's own umask.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "runtime/atomic_write.h"
#include "runtime/fresh_file.h"
#include "runtime/path_trust.h"
#include "support/files.h"
#include "support/scratch_dir.h"

namespace private_files_test {

namespace {

namespace fs = std::filesystem;

mode_t mode_of(const fs::path& path) {
    struct stat st;
    return lstat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

class PrivateFiles : public testing::Test {
protected:
    testsupport::ScratchDir dir{"private_files"};
    testsupport::ScopedUmask open_umask{0};
};

TEST_F(PrivateFiles, FoldersAreMadeWithMode0755) {
    ASSERT_EQ(path_make_folders(dir.file("a/b/c")), 0);
    for (const char* made : {"a", "a/b", "a/b/c"}) EXPECT_EQ(mode_of(dir.path() / made), 0755u) << made;
}

// Every write mode creates 0644; a file that exists keeps its mode; a write-only or exclusive
// open behaves as std::fopen's.
TEST_F(PrivateFiles, FilesAreCreatedWithMode0644InEveryWriteMode) {
    for (const char* how : {"w", "wb", "wx", "wbx", "a", "ab"}) {
        const fs::path path = dir.path() / (std::string("made-") + how);
        FILE* file = path_create_file(path.c_str(), how);
        ASSERT_NE(file, nullptr) << how;
        EXPECT_EQ(std::fputs("text", file), 1) << how;
        EXPECT_EQ(std::fclose(file), 0) << how;
        EXPECT_EQ(mode_of(path), 0644u) << how;
        EXPECT_EQ(testsupport::read_text(path), "text") << how;
    }
    const fs::path existing = dir.path() / "existing";
    ASSERT_TRUE(testsupport::write_text(existing, "old\n"));
    fs::permissions(existing, fs::perms(0600));
    FILE* appended = path_create_file(existing.c_str(), "a");
    ASSERT_NE(appended, nullptr);
    std::fputs("more\n", appended);
    std::fclose(appended);
    EXPECT_EQ(testsupport::read_text(existing), "old\nmore\n");
    EXPECT_EQ(mode_of(existing), 0600u);
    FILE* truncated = path_create_file(existing.c_str(), "w");
    ASSERT_NE(truncated, nullptr);
    std::fclose(truncated);
    EXPECT_EQ(testsupport::read_text(existing), "");
    EXPECT_EQ(path_create_file(existing.c_str(), "wbx"), nullptr) << "an exclusive open refuses an existing file";
    EXPECT_EQ(errno, EEXIST);
    EXPECT_EQ(path_create_file(existing.c_str(), "r"), nullptr) << "not a write mode";
}

TEST_F(PrivateFiles, TheSharedWritersCreateMode0644) {
    ASSERT_TRUE(psx::atomic_write_file(dir.file("settings.toml"), "new"));
    EXPECT_EQ(mode_of(dir.path() / "settings.toml"), 0644u);
    std::string temporary;
    FILE* file = fresh_file_open(dir.file("dump.txt").c_str(), &temporary);
    ASSERT_NE(file, nullptr);
    ASSERT_EQ(fresh_file_commit(file, temporary, dir.file("dump.txt").c_str()), 1);
    EXPECT_EQ(mode_of(dir.path() / "dump.txt"), 0644u);
}

// The process's umask gains group and other write and keeps whatever else it masked.
TEST(ProcessUmask, GroupAndOtherWriteAreAddedToWhatItMasks) {
    for (const mode_t start : {mode_t(0), mode_t(002), mode_t(027), mode_t(077)}) {
        testsupport::ScopedUmask scope(start);
        path_mask_others_write();
        const mode_t now = umask(start);
        EXPECT_EQ(now, start | 022) << std::oct << start;
    }
}

}  // namespace

}  // namespace private_files_test
