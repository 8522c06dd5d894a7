// The launcher's Memory Card Manager in the product's window under Xvfb: the dashboard's "Open
// Memory Card Manager" opens it over the launcher, and Esc closes it as its close button does,
// leaving the launcher open.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "launcher_window_run.h"

namespace card_manager_escape_window_test {

namespace {

using namespace launcher_window_run;

namespace fs = std::filesystem;

TEST(CardManagerWindow, EscClosesTheManagerAndLeavesTheLauncher) {
    testsupport::XServer x;
    ASSERT_FALSE(x.display().empty()) << "Xvfb did not start";
    TempFolder install;
    install_open_bios(install);
    const fs::path open = install / "open.png";
    const fs::path after = install / "after-esc.png";
    // "Open Memory Card Manager" on the dashboard of the 1,100 x 880 window.
    const std::string script = "wait:30;click:572,373;wait:10;shot:" + open.string() + ";key:escape;wait:10;shot:" +
                               after.string() + ";quit";
    const RunResult r = run_launcher(x, install, demo_args(install / "data"), script);
    ASSERT_EQ(r.exit_status, 0) << r.out << r.err;
    EXPECT_GT(title_bar_pixels(open), 2000) << "the manager did not open";
    EXPECT_EQ(title_bar_pixels(after), 0) << "Esc left the manager open";
    EXPECT_EQ(r.err.find("tty: "), std::string::npos) << "the game started";
}

}  // namespace

}  // namespace card_manager_escape_window_test
