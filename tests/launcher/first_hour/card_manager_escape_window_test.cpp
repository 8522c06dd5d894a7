// The launcher's Memory Card Manager in the product's window under Xvfb: the dashboard's "Open
// Memory Card Manager" opens it over the launcher, and Esc closes it as its close button does,
// leaving the launcher open.
#include <gtest/gtest.h>
#include <stb_image.h>

#include <cstdlib>
#include <string>

#include "launcher_window_run.h"

namespace card_manager_escape_window_test {

namespace {

using namespace launcher_window_run;

namespace fs = std::filesystem;

// Pixels of a modal's title bar (41, 74, 122), which the manager's window draws across the
// launcher's width; -1 when the screenshot cannot be read.
int title_bar_pixels(const fs::path& png) {
    int w = 0, h = 0, channels = 0;
    unsigned char* rgb = stbi_load(png.c_str(), &w, &h, &channels, 3);
    if (rgb == nullptr) return -1;
    int count = 0;
    for (size_t i = 0; i < size_t(w) * size_t(h); ++i) {
        const unsigned char* p = rgb + i * 3;
        if (std::abs(p[0] - 41) <= 3 && std::abs(p[1] - 74) <= 3 && std::abs(p[2] - 122) <= 3) ++count;
    }
    stbi_image_free(rgb);
    return count;
}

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
