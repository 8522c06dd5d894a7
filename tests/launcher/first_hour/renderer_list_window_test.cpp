// The renderer list of the product's Display tab under Xvfb, on the demo's project/game.toml:
// Software, OpenGL and Vulkan are offered, and choosing Vulkan keeps it in settings.toml.
#include <gtest/gtest.h>

#include <string>

#include "frontend/program_runner.h"
#include "launcher_window_run.h"
#include "support/x_server.h"

namespace renderer_list_window_test {

namespace {

using namespace launcher_window_run;

namespace fs = std::filesystem;

// Screen places in the 1,100 x 880 window: the Display tab, its Renderer list and the list's third entry.
constexpr const char* kDisplayTab = "click:179,138;wait:2;click:179,138;wait:5;";
constexpr const char* kRendererList = "click:350,380;wait:5;";
constexpr const char* kVulkan = "click:283,482;wait:5;";

TEST(RendererListWindow, VulkanIsOfferedAndKept) {
    testsupport::XServer x;
    ASSERT_FALSE(x.display().empty()) << "Xvfb did not start";
    TempFolder install;
    install_open_bios(install);
    const fs::path data = install / "data";
    const fs::path list = install / "list.png";
    const std::string script = std::string("wait:20;view:settings;wait:5;") + kDisplayTab + kRendererList +
                               "shot:" + list.string() + ";" + kVulkan + "quit";
    const RunResult r = run_launcher(x, install, demo_args(data), script);
    ASSERT_EQ(r.exit_status, 0) << r.out << r.err;
    const std::string seen = ocr(list.string());
    for (const char* renderer : {"software", "opengl(recommended)", "vulkan"}) {
        EXPECT_NE(seen.find(renderer), std::string::npos) << renderer << " is not offered: " << seen;
    }
    const std::string settings = read_file(data / "settings.toml");
    EXPECT_NE(settings.find("renderer          = \"vulkan\""), std::string::npos) << settings;
}

// The closed list shows the whole name of the renderer in use, at the demo's window size and at 1280 x 800.
TEST(RendererListWindow, TheChosenRendererIsShownWhole) {
    testsupport::XServer x;
    ASSERT_FALSE(x.display().empty()) << "Xvfb did not start";
    TempFolder install;
    install_open_bios(install);
    for (const char* size : {"", "size:1280x800;wait:5;"}) {
        const fs::path tab = install / "display.png";
        const std::string script = std::string("wait:20;") + size + "view:settings;wait:5;" + kDisplayTab + "shot:" +
                                   tab.string() + ";quit";
        const RunResult r = run_launcher(x, install, demo_args(install / "data"), script);
        ASSERT_EQ(r.exit_status, 0) << r.out << r.err;
        const std::string seen = ocr(tab.string());
        EXPECT_NE(seen.find("opengl(recommended)"), std::string::npos) << size << ": " << seen;
    }
}

}  // namespace

}  // namespace renderer_list_window_test
