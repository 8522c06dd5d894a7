// Where start-up sends the run's reports, and its warnings about folders other users can write.
#include "frontend/startup/reports/report_place.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <filesystem>
#include <string>

#include "config/folders.h"
#include "runtime/report_folder.h"
#include "support/scratch_dir.h"

namespace report_place_test {

namespace {

namespace fs = std::filesystem;

// A user id no account of the test machine holds.
constexpr uid_t kOtherUid = 54321;

class ReportPlace : public testing::Test {
protected:
    void SetUp() override {
        fs::create_directories(data());
        fs::create_directories(working());
        psx_set_data_dir(data());
    }
    void TearDown() override {
        psx_set_data_dir({});
        report_folder_set(nullptr);
    }
    fs::path data() const { return dir.path() / "data"; }
    fs::path working() const { return dir.path() / "working"; }
    // What settle_report_folder printed, run from the working folder.
    std::string settle() {
        testsupport::ScopedChdir in(working());
        testing::internal::CaptureStderr();
        settle_report_folder("psxzorv");
        return testing::internal::GetCapturedStderr();
    }
    std::string report_path() const {
        char path[PATH_MAX];
        return report_folder_path("psx_last_run_report.json", path, sizeof path) ? path : "";
    }
    testsupport::ScratchDir dir{"report_place"};
};

TEST_F(ReportPlace, AWorkingFolderOfTheUsersAloneKeepsTheReports) {
    EXPECT_EQ(settle(), "");
    EXPECT_EQ(report_path(), "psx_last_run_report.json");
}

TEST_F(ReportPlace, AWorkingFolderOthersCanWriteSendsThemToTheDataFolder) {
    const bool root = geteuid() == 0;
    const struct {
        mode_t mode;
        bool others_own;
        const char* why;
    } cases[] = {
        {0777, false, " is writable by every user"},
        {01777, false, " is writable by every user"},
        {0775, false, " is writable by its group"},
        {0755, true, " belongs to another user (uid 54321)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        if (c.others_own && !root) continue;
        ASSERT_EQ(chmod(working().c_str(), c.mode), 0);
        if (c.others_own) {
            ASSERT_EQ(chown(working().c_str(), kOtherUid, kOtherUid), 0);
        }
        EXPECT_EQ(settle(), "psxzorv: warning: the working folder is not safe: " + working().string() + c.why +
                                "; the run's reports go to " + data().string() + "\n");
        EXPECT_EQ(report_path(), (data() / "psx_last_run_report.json").string());
        if (c.others_own) {
            ASSERT_EQ(chown(working().c_str(), geteuid(), getegid()), 0);
        }
    }
    ASSERT_EQ(chmod(working().c_str(), 0755), 0);
    EXPECT_EQ(settle(), "");
    EXPECT_EQ(report_path(), "psx_last_run_report.json");
}

TEST_F(ReportPlace, ADataFolderOthersCanWriteIsNamed) {
    ASSERT_EQ(chmod(data().c_str(), 0777), 0);
    EXPECT_EQ(settle(), "psxzorv: warning: the data folder is not safe: " + data().string() +
                            " is writable by every user, so another user can change the settings, memory cards and "
                            "save states kept there\n");
    EXPECT_EQ(report_path(), "psx_last_run_report.json");
}

}  // namespace

}  // namespace report_place_test
