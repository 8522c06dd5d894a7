// The product's launcher at 1,280 x 800 under Xvfb: the START FROM rows stand in sight beside the
// player and memory-card column, with the column in its wide layout.
#include <gtest/gtest.h>

#include <string>

#include "frontend/program_runner.h"
#include "launcher_window_run.h"
#include "support/x_server.h"

namespace start_from_in_sight_window_test {

namespace {

using namespace launcher_window_run;

TEST(StartFromInSight, TheRowsAreBesideTheColumnAt1280By800) {
    testsupport::XServer x;
    ASSERT_FALSE(x.display().empty()) << "Xvfb did not start";
    TempFolder install;
    install_open_bios(install);
    const std::string shot = (install / "dashboard.png").string();
    const RunResult r = run_launcher(x, install, demo_args(install / "data"), "size:1280x800;wait:20;shot:" + shot + ";quit");
    ASSERT_EQ(r.exit_status, 0) << r.out << r.err;
    const std::string seen = ocr(shot);
    for (const char* text : {"startfrom", "savestates", "replays", "player1", "browse", "new"}) {
        EXPECT_NE(seen.find(text), std::string::npos) << text << "\n" << seen;
    }
}

}  // namespace

}  // namespace start_from_in_sight_window_test
