// The built product's in-game menu under OpenGL in a window of its own Xvfb, driven with keys as a
// player drives it while the demo's cube turns: the first change of Internal resolution is drawn
// at once, without the quick restart.
#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "frontend/program_runner.h"
#include "support/child_process.h"
#include "support/demo_length.h"
#include "support/x_server.h"

namespace product_menu_keys_test {

namespace {

// Sends each key to `display` as a tap; false when xdotool failed.
bool keys(const std::string& display, const std::vector<std::string>& names) {
    std::vector<std::string> argv = {"env", "DISPLAY=" + display, "xdotool", "key", "--delay", "50"};
    argv.insert(argv.end(), names.begin(), names.end());
    return testsupport::run_child(argv).status == 0;
}

class ProductMenuKeys : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(x_.display().empty()) << "Xvfb did not start";
        if (testsupport::run_child({"env", "DISPLAY=" + x_.display(), "xdotool", "version"}).status != 0) {
            GTEST_SKIP() << "xdotool is not installed";
        }
        write_file(install_ / "bios" / "openbios.bin", read_file(PSXZORV_OPENBIOS));
        const std::vector<std::string> args = {"--disc", std::string(PSXZORV_DEMO_DIR) + "/demo.iso",
                                               "--no-launcher", "--renderer", "opengl"};
        const std::map<std::string, std::string> environment = {
            {"DISPLAY", x_.display()}, {"SDL_VIDEODRIVER", "x11"}, {"SDL_AUDIODRIVER", "dummy"},
            {"PSX_FRAME_REPORT_MS", "100"}};
        run_.emplace(PSXZORV_PROGRAM, install_.path(), install_.path(), args, environment);
        ASSERT_TRUE(run_->wait_for_output("psxzorv: in-game menu ready")) << run_->output_read();
        ASSERT_TRUE(run_->wait_for_error("tty: demo: vram crc=", testsupport::kDemoRunCap));
        // A pad button keeps the cube turning until the test ends the run.
        ASSERT_TRUE(keys(x_.display(), {"x"}));
    }
    void TearDown() override {
        if (!run_) return;
        run_->send(SIGTERM);
        run_->finish();
    }

    testsupport::XServer x_;
    TempFolder install_;
    std::optional<ProgramRun> run_;
};

// Graphics is the menu's fourth page; Internal resolution its fifth row that takes the selection
// (Present thread stays disabled while the render thread is off).
TEST_F(ProductMenuKeys, TheFirstInternalResolutionChangeIsDrawnAtOnce) {
    ASSERT_TRUE(keys(x_.display(), {"F10", "Down", "Down", "Down", "Return", "Down", "Down", "Down", "Down", "Right"}));
    EXPECT_TRUE(run_->wait_for_output("psxzorv: internal scale 2x (live)\n")) << run_->output_read();
    ASSERT_TRUE(keys(x_.display(), {"F10"}));
    // A quick restart would start at the first frame after the menu closed; two frame reports
    // later the run is still the same one.
    for (int report = 0; report < 2; ++report) {
        ASSERT_TRUE(run_->wait_for_output_from(run_->output_read().size(), "psxzorv: frames="));
    }
    EXPECT_EQ(run_->output_read().find("relaunch"), std::string::npos) << run_->output_read();
}

}  // namespace

}  // namespace product_menu_keys_test
