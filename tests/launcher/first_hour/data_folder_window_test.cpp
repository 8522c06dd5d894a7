// The product's launcher under Xvfb says which data folder the run keeps its settings, saves and
// screenshots in: the --data-dir folder when one is given, in the dashboard's footer beside PLAY.
#include <gtest/gtest.h>

#include <string>

#include "frontend/program_runner.h"
#include "launcher_window_run.h"
#include "support/x_server.h"

namespace data_folder_window_test {

namespace {

using namespace launcher_window_run;

namespace fs = std::filesystem;

TEST(DataFolderWindow, TheDashboardNamesTheDataFolderInUse) {
    testsupport::XServer x;
    ASSERT_FALSE(x.display().empty()) << "Xvfb did not start";
    TempFolder install;
    install_open_bios(install);
    const fs::path data = install / "mydata";
    const fs::path shot = install / "dashboard.png";
    const RunResult r = run_launcher(x, install, demo_args(data), "wait:40;shot:" + shot.string() + ";quit");
    ASSERT_EQ(r.exit_status, 0) << r.out << r.err;
    const std::string seen = ocr(shot.string());
    EXPECT_NE(seen.find("datafolder"), std::string::npos) << seen;
    EXPECT_NE(seen.find("/mydata"), std::string::npos) << seen;
}

}  // namespace

}  // namespace data_folder_window_test
