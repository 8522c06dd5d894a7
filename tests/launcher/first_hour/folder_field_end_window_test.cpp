// A long memory-card folder on the product's settings page under Xvfb: while the field is not being
// edited it shows the folder's end, and editing still works on the whole path.
#include <gtest/gtest.h>

#include <string>

#include "frontend/program_runner.h"
#include "launcher_window_run.h"
#include "support/x_server.h"

namespace folder_field_end_window_test {

namespace {

using namespace launcher_window_run;

namespace fs = std::filesystem;

// Screen place in the 1,100 x 880 window: the General tab's "Default memory-card folder" field.
constexpr const char* kFolderField = "click:350,366;wait:3;";
constexpr char kFolder[] = "/home/player/Games/PlayStation/Memory cards/Quarrelmoor save folder";

TEST(FolderFieldEndWindow, AFieldNotBeingEditedShowsTheFoldersEnd) {
    testsupport::XServer x;
    ASSERT_FALSE(x.display().empty()) << "Xvfb did not start";
    TempFolder install;
    install_open_bios(install);
    const fs::path data = install / "data";
    write_file(data / "settings.toml", std::string("settings_format = 2\n\n[memcard]\ndir = \"") + kFolder + "\"\n");
    const std::string shown = (install / "shown.png").string();
    const std::string script = std::string("wait:5;view:settings;wait:5;shot:") + shown + ";" + kFolderField +
                               "key:End;text:2;key:Return;wait:5;quit";
    const RunResult r = run_launcher(x, install, demo_args(data), script);
    ASSERT_EQ(r.exit_status, 0) << r.out << r.err;
    const std::string seen = ocr(shown);
    EXPECT_NE(seen.find("savefolder"), std::string::npos) << seen;
    EXPECT_EQ(seen.find("home/player"), std::string::npos) << "the field shows the folder's start\n" << seen;
    // The edit took the whole path, not the part the field showed.
    const std::string saved = read_file(data / "settings.toml");
    EXPECT_NE(saved.find(std::string(kFolder) + "2\""), std::string::npos) << saved;
}

}  // namespace

}  // namespace folder_field_end_window_test
