// The renderer list of the product's Display tab under Xvfb, on the demo's project/game.toml:
// Software, OpenGL and Vulkan are offered, and choosing Vulkan keeps it in settings.toml.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <string>

#include "frontend/program_runner.h"
#include "support/child_process.h"
#include "support/scratch_dir.h"
#include "support/x_server.h"

namespace renderer_list_window_test {

namespace {

namespace fs = std::filesystem;

// What tesseract reads in the screenshot, lower case without white space.
std::string ocr(const std::string& png) {
    testsupport::ScopedEnv threads("OMP_THREAD_LIMIT", "1");  // its thread pool only spins on a shared machine
    std::string text = testsupport::run_child({"tesseract", png, "-"}).out;
    text.erase(std::remove_if(text.begin(), text.end(), [](unsigned char c) { return std::isspace(c) != 0; }), text.end());
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return text;
}

// Screen places in the 1,100 x 880 window: the Display tab, its Renderer list and the list's third entry.
constexpr const char* kDisplayTab = "click:179,138;wait:2;click:179,138;wait:5;";
constexpr const char* kRendererList = "click:350,380;wait:5;";
constexpr const char* kVulkan = "click:283,482;wait:5;";

TEST(RendererListWindow, VulkanIsOfferedAndKept) {
    testsupport::XServer x;
    ASSERT_FALSE(x.display().empty()) << "Xvfb did not start";
    TempFolder install;
    write_file(install / "bios" / "openbios.bin", read_file(PSXZORV_OPENBIOS));
    const fs::path data = install / "data";
    const fs::path list = install / "list.png";
    const std::string script = std::string("wait:20;view:settings;wait:5;") + kDisplayTab + kRendererList +
                               "shot:" + list.string() + ";" + kVulkan + "quit";
    const RunResult r = run_program(PSXZORV_PROGRAM, install.path(), install.path(),
                                    {"--data-dir", data.string(), "--game", PSXZORV_DEMO_GAME_TOML, "--disc",
                                     std::string(PSXZORV_DEMO_DIR) + "/demo.cue"},
                                    {{"DISPLAY", x.display()},
                                     {"SDL_VIDEODRIVER", "x11"},
                                     {"SDL_AUDIODRIVER", "dummy"},
                                     {"ZUZ_FORCE_USABLE_BOUNDS", "1280x1024"},
                                     {"ZUZ_SCRIPT", script}});
    ASSERT_EQ(r.exit_status, 0) << r.out << r.err;
    const std::string seen = ocr(list.string());
    for (const char* renderer : {"software", "opengl(recommended)", "vulkan"}) {
        EXPECT_NE(seen.find(renderer), std::string::npos) << renderer << " is not offered: " << seen;
    }
    const std::string settings = read_file(data / "settings.toml");
    EXPECT_NE(settings.find("renderer          = \"vulkan\""), std::string::npos) << settings;
}

}  // namespace

}  // namespace renderer_list_window_test
