// The report folder: report paths in it, and reports that replace whatever is planted at their name.
#include "runtime/report_folder.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <filesystem>
#include <string>

#include "support/bounded_run.h"
#include "support/files.h"
#include "support/scratch_dir.h"

namespace report_folder_test {

namespace {

namespace fs = std::filesystem;

class ReportFolder : public testing::Test {
protected:
    void TearDown() override { report_folder_set(nullptr); }
    size_t entries() const { return size_t(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator())); }
    testsupport::ScratchDir dir{"report_folder"};
};

TEST_F(ReportFolder, PathsAreInTheWorkingFolderUntilAFolderIsSet) {
    char path[PATH_MAX];
    ASSERT_TRUE(report_folder_path("psx_crash.txt", path, sizeof path));
    EXPECT_STREQ(path, "psx_crash.txt");
    const struct {
        const char* folder;
        const char* want;
    } cases[] = {{"/data", "/data/psx_crash.txt"}, {"/data/", "/data/psx_crash.txt"}, {"", "psx_crash.txt"}};
    for (const auto& c : cases) {
        report_folder_set(c.folder);
        ASSERT_TRUE(report_folder_path("psx_crash.txt", path, sizeof path)) << c.folder;
        EXPECT_STREQ(path, c.want) << c.folder;
    }
    char small[8];
    EXPECT_FALSE(report_folder_path("psx_crash.txt", small, sizeof small));
}

// In a child with a time limit: a report written through the FIFO would wait for a reader for ever.
TEST_F(ReportFolder, AReportReplacesAFifoALinkOrAFileAtItsName) {
    report_folder_set(dir.path().c_str());
    testsupport::write_text(dir.path() / "notes.txt", "the player's notes");
    ASSERT_EQ(mkfifo((dir.path() / "fifo.json").c_str(), 0644), 0);
    fs::create_symlink("notes.txt", dir.path() / "link.json");
    testsupport::write_text(dir.path() / "file.json", "an older report that was longer");
    for (const char* name : {"fifo.json", "link.json", "file.json"}) {
        const testsupport::BoundedRun run = testsupport::run_bounded([&] { return report_folder_write(name, "{}\n", 3); });
        ASSERT_TRUE(run.finished) << name << ": the report waited";
        EXPECT_EQ(run.code, 0) << name;
        struct stat st;
        ASSERT_EQ(lstat((dir.path() / name).c_str(), &st), 0);
        EXPECT_TRUE(S_ISREG(st.st_mode)) << name;
        EXPECT_EQ(testsupport::read_text(dir.path() / name), "{}\n") << name;
    }
    EXPECT_EQ(testsupport::read_text(dir.path() / "notes.txt"), "the player's notes");
    EXPECT_EQ(entries(), 4u);
}

TEST_F(ReportFolder, AReportThatCannotBeWrittenLeavesNothingAndSaysWhy) {
    report_folder_set((dir.path() / "missing").c_str());
    EXPECT_EQ(report_folder_write("psx_crash.txt", "x\n", 2), ENOENT);
    // A folder at the name cannot be replaced: the temporary goes again.
    report_folder_set(dir.path().c_str());
    fs::create_directories(dir.path() / "psx_crash.txt" / "inside");
    EXPECT_EQ(report_folder_write("psx_crash.txt", "x\n", 2), EISDIR);
    EXPECT_EQ(entries(), 1u);
    const std::string long_name(PATH_MAX, 'n');
    EXPECT_EQ(report_folder_write(long_name.c_str(), "x\n", 2), ENAMETOOLONG);
}

}  // namespace

}  // namespace report_folder_test
