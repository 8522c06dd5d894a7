// The built product in a window under its own Xvfb: the demo scene shows in the game window. The
// window is captured with xwd while the scene is on screen, written as a PNG beside the test's
// scratch files, and compared with the scene drawn straight through the software rasteriser.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "demo_scene_crc.h"
#include "gpu/png_writer.h"
#include "frontend/program_runner.h"
#include "support/demo_length.h"
#include "support/files.h"
#include "support/window_dump.h"
#include "support/x_server.h"

namespace product_window_test {

namespace {

namespace fs = std::filesystem;

using testsupport::read_text;
using testsupport::read_xwd;
using testsupport::run_command;
using testsupport::WindowPicture;

constexpr const char* kWindowTitle = "psxzorv-demo-window-test";

// More than half of a sparse sample of the window's pixels is lit.
bool has_picture(const WindowPicture& p) {
    size_t lit = 0;
    for (size_t i = 0; i < p.rgb.size(); i += 3 * 97) lit += (p.rgb[i] | p.rgb[i + 1] | p.rgb[i + 2]) != 0;
    return lit > p.rgb.size() / (3 * 97) / 2;
}

// Each 5-bit channel k shows as (k << 3) | (k >> 2), the high bits replicated. A shown channel may
// be one 5-bit step off the scene's: at internal scale 4 a Gouraud band's edge moves by a fraction of
// a scene pixel, and the window's half-size present mixes the two sides. One step apart is 8 or 9
// (where k >> 2 changes), so the bound is the neighbouring steps' expansions, not a fixed distance.
int expand5(int k) { return (k << 3) | (k >> 2); }

// Whether the window's 0xRRGGBB `got` shows the 15-bit `pixel`, each channel within a step.
bool near(uint32_t got, uint16_t pixel) {
    for (int c = 0; c < 3; ++c) {
        const int k = (pixel >> (5 * c)) & 31;
        const int shown = int(got >> (16 - 8 * c) & 0xFFu);
        if (shown < expand5(std::max(k - 1, 0)) || shown > expand5(std::min(k + 1, 31))) return false;
    }
    return true;
}

// The window the demo is expected in (a wider one shows the 640-column picture centred) and the
// game.toml written beside the product, if any.
struct DemoWindow {
    uint32_t width = 640, height = 480;
    std::string game_toml;
    // Scene pixels compared lie inside a uniform square of this radius (2 where the window scales
    // the picture by a fraction).
    int neighbourhood = 1;
    // Window pixels allowed to differ from the scene, in percent.
    uint32_t differing_percent = 0;
};

// Runs the product on the demo disc with the renderer options, environment and game.toml given and
// captures the game window while the scene is on screen; `out` gets the product's standard output.
WindowPicture capture_demo_window(const std::vector<std::string>& options, const std::map<std::string, std::string>& env,
                            const std::string& game_toml, int* exit_status, std::string* out) {
    testsupport::XServer x;
    if (x.display().empty()) return WindowPicture{};
    TempFolder install;
    write_file(install / "bios" / "openbios.bin", read_file(PSXZORV_OPENBIOS));
    if (!game_toml.empty()) write_file(install / "game.toml", game_toml);
    std::vector<std::string> args = {"--disc", std::string(PSXZORV_DEMO_DIR) + "/demo.iso", "--window-title",
                                     kWindowTitle};
    args.insert(args.end(), options.begin(), options.end());
    std::map<std::string, std::string> environment = {
        {"DISPLAY", x.display()}, {"SDL_VIDEODRIVER", "x11"}, {"SDL_AUDIODRIVER", "dummy"},
        {"PSX_NO_LAUNCHER", "1"}};  // straight into the game: a windowed start otherwise shows the launcher
    environment.insert(env.begin(), env.end());
    ProgramRun run(PSXZORV_PROGRAM, install.path(), install.path(), args, environment);
    WindowPicture shot;
    if (!run.wait_for_output("executing from PC=0xBFC00000")) return shot;
    // The BIOS loads the demo at the drive's speed (about a second of guest time); the scene then
    // stays on screen for two seconds. Capture until the window shows a picture, for as long as a
    // whole run of the demo may take.
    const fs::path dump = install / "window.xwd";
    const int attempts = int(std::chrono::milliseconds(testsupport::kDemoRunCap).count() / 250);
    for (int attempt = 0; attempt < attempts && !has_picture(shot); ++attempt) {
        std::this_thread::sleep_for(std::chrono::milliseconds(250));
        if (run_command({"xwd", "-display", x.display(), "-name", kWindowTitle, "-silent"}, dump) == 0)
            shot = read_xwd(read_text(dump));
    }
    // A frame later the scene is whole (the first lit frame may be presented mid-draw).
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    if (run_command({"xwd", "-display", x.display(), "-name", kWindowTitle, "-silent"}, dump) == 0)
        shot = read_xwd(read_text(dump));
    const RunResult& r = run.finish();
    *exit_status = r.exit_status;
    *out = r.out + r.err;
    return shot;
}

// Runs the product on the demo disc and compares the uniform areas of its window with the scene;
// the capture goes to `png_name`.
void check_demo_window(const std::vector<std::string>& options, const std::map<std::string, std::string>& env,
                       const char* png_name, const char* expected_line, const DemoWindow& window = {}) {
    int exit_status = -1;
    std::string out;
    const WindowPicture shot = capture_demo_window(options, env, window.game_toml, &exit_status, &out);
    EXPECT_EQ(exit_status, 0) << out;
    EXPECT_NE(out.find(expected_line), std::string::npos) << out;
    ASSERT_TRUE(has_picture(shot)) << "the window never showed the scene";
    ASSERT_EQ(shot.width, window.width);
    ASSERT_EQ(shot.height, window.height);
    const fs::path png = fs::path(PSXZORV_TEST_TMP) / png_name;
    fs::create_directories(png.parent_path());
    if (FILE* f = std::fopen(png.c_str(), "wb")) {
        EXPECT_TRUE(png_write_rgb(f, shot.rgb.data(), int(shot.width), int(shot.height)));
        std::fclose(f);
    }

    // The 4:3 picture is 640 columns wide, centred; the columns beside it stay black.
    const uint32_t left = (shot.width - 640) / 2 + ((shot.width - 640) & 1);
    for (uint32_t y = 0; y < shot.height; y += 7)
        for (uint32_t xx = 0; xx + 1 < left; ++xx) {
            ASSERT_EQ(shot.at(xx, y), 0u) << xx << "," << y;
            const uint32_t mirrored = shot.width - 1 - xx;
            ASSERT_EQ(shot.at(mirrored, y), 0u) << mirrored;
        }
    // Find the picture's rows (the rest is the black letterbox).
    uint32_t top = 0, bottom = shot.height;
    auto black_row = [&](uint32_t y) {
        for (uint32_t xx = left; xx < left + 640; xx += 8)
            if (shot.at(xx, y)) return false;
        return true;
    };
    while (top < shot.height && black_row(top)) ++top;
    while (bottom > top && black_row(bottom - 1)) --bottom;
    ASSERT_GT(bottom - top, shot.height / 2) << "no picture in the window";

    // The window shows the display at twice its size; the first scene line shown is found by trying
    // the first lines. Every window pixel whose scene pixel sits in a uniform neighbourhood shows
    // that colour.
    const std::vector<uint16_t> vram = openbios_test::demo_scene_expected_vram();
    auto scene = [&](int sx, int sy) { return vram[size_t(sy) * 1024 + size_t(sx)]; };
    const uint32_t scale = 640 / SCENE_W;
    ASSERT_EQ(scale, 2u);
    size_t best_compared = 0, best_matching = 0;
    int best_first = -1;
    for (int first = 0; first <= 16; ++first) {
        size_t compared = 0, matching = 0;
        for (uint32_t wy = top; wy < bottom; wy += 3)
            for (uint32_t wx = 0; wx < 640; wx += 3) {
                const int sx = int(wx / scale), sy = int((wy - top) / scale) + first;
                const int r = window.neighbourhood;
                if (sx < r || sy < r || sx >= SCENE_W - r || sy >= SCENE_H - r) continue;
                bool uniform = true;
                for (int dy = -r; dy <= r && uniform; ++dy)
                    for (int dx = -r; dx <= r && uniform; ++dx) uniform = scene(sx + dx, sy + dy) == scene(sx, sy);
                if (!uniform) continue;
                ++compared;
                if (near(shot.at(left + wx, wy), scene(sx, sy))) ++matching;
            }
        if (best_first < 0 || matching * best_compared > best_matching * compared) {
            best_first = first;
            best_compared = compared;
            best_matching = matching;
        }
    }
    ASSERT_GT(best_compared, 10000u);
    EXPECT_GE(best_matching * 100, best_compared * (100 - window.differing_percent))
        << (best_compared - best_matching) << " of " << best_compared << " window pixels differ (first scene line "
        << best_first << "); see " << png;
}

TEST(ProductWindow, TheDemoSceneShowsInTheGameWindow) {
    check_demo_window({}, {}, "product_window_demo.png", "psxzorv: renderer backend requested: opengl");
}

// Widescreen from the title's game.toml: a 16:9 window whose centre is the 4:3 picture.
TEST(ProductWindow, WidescreenShowsTheFourThreePictureInTheCentreOfASixteenByNineWindow) {
    DemoWindow wide;
    wide.width = 853;
    wide.height = 479;  // 480 lines shown in 479 rows
    wide.neighbourhood = 2;
    // The letterbox of an 853.3-pixel logical width shows the picture in 638 columns: the resampling
    // moves a few shape edges by a column.
    wide.differing_percent = 2;
    wide.game_toml = "[game]\nname = \"Demo\"\nexe = \"DEMO.EXE\"\nload_address = \"80010000\"\n"
                     "entry_pc = \"80010000\"\ntext_size = \"0\"\n[recompiler]\nseeds = \"seeds.txt\"\n"
                     "[video]\naspect_ratio = \"16:9\"\n[widescreen]\nnative_wide = false\n";
    check_demo_window({}, {}, "product_window_demo_16x9.png", "psxzorv: widescreen 16:9 (GTE X-squash", wide);
}

// The picture expanded to 16:9 (2D frames drawn full width) in the 853 x 479 window: it keeps its
// aspect, so the window a fraction of a row short of 16:9 shows it in the same 851 columns from
// column 1 on every renderer.
TEST(ProductWindow, TheExpandedSixteenByNinePictureTakesTheSameColumnsOnEveryRenderer) {
    const std::string toml = "[game]\nname = \"Demo\"\nexe = \"DEMO.EXE\"\nload_address = \"80010000\"\n"
                             "entry_pc = \"80010000\"\ntext_size = \"0\"\n[recompiler]\nseeds = \"seeds.txt\"\n"
                             "[video]\naspect_ratio = \"16:9\"\n[widescreen]\nnative_wide = false\nfull_2d = true\n";
    for (const char* renderer : {"software", "opengl", "vulkan"}) {
        int exit_status = -1;
        std::string out;
        const WindowPicture shot =
            capture_demo_window({"--renderer", renderer}, {{"LIBGL_ALWAYS_SOFTWARE", "1"}}, toml, &exit_status, &out);
        EXPECT_EQ(exit_status, 0) << renderer << out;
        ASSERT_TRUE(has_picture(shot)) << renderer << ": the window never showed the scene";
        ASSERT_EQ(shot.width, 853u) << renderer;
        ASSERT_EQ(shot.height, 479u) << renderer;
        for (uint32_t y = 40; y < shot.height; y += 97) {
            uint32_t first = shot.width, last = 0;
            for (uint32_t x = 0; x < shot.width; ++x)
                if (shot.at(x, y)) {
                    first = std::min(first, x);
                    last = x;
                }
            EXPECT_EQ(first, 1u) << renderer << " row " << y;
            EXPECT_EQ(last, 851u) << renderer << " row " << y;
        }
    }
}

// The OpenGL renderer on Mesa's software rasteriser, at internal scale 1 and 4.
TEST(ProductWindow, TheDemoSceneShowsThroughOpenGL) {
    check_demo_window({"--renderer", "opengl"}, {{"LIBGL_ALWAYS_SOFTWARE", "1"}}, "product_window_demo_gl1x.png",
                      "psxzorv: GL GPU pipeline ready (internal scale 1x");
}

TEST(ProductWindow, TheDemoSceneShowsThroughOpenGLAtScale4) {
    check_demo_window({"--renderer", "opengl"}, {{"LIBGL_ALWAYS_SOFTWARE", "1"}, {"PSX_INTERNAL_RESOLUTION", "4x"}},
                      "product_window_demo_gl4x.png", "psxzorv: GL GPU pipeline ready (internal scale 4x");
}

// The Vulkan renderer on Mesa's lavapipe, at internal scale 1 and 4: the present pass shows the same
// scene as the software renderer.
TEST(ProductWindow, TheDemoSceneShowsThroughVulkan) {
    check_demo_window({"--renderer", "vulkan"}, {}, "product_window_demo_vk1x.png",
                      "psxzorv: vulkan: instance/device/swapchain/VRAM + raw mirror/pipelines ready");
}

TEST(ProductWindow, TheDemoSceneShowsThroughVulkanAtScale4) {
    check_demo_window({"--renderer", "vulkan"}, {{"PSX_INTERNAL_RESOLUTION", "4x"}}, "product_window_demo_vk4x.png",
                      "psxzorv: vulkan: instance/device/swapchain/VRAM + raw mirror/pipelines ready");
}

// A windowed start shows the launcher; PLAY, clicked by the launcher's automation script, commits the
// (empty) mod selection and hands over, and the demo disc runs to its end.
TEST(ProductWindow, PlayInTheLauncherStartsTheDemoDisc) {
    testsupport::XServer x;
    ASSERT_FALSE(x.display().empty()) << "Xvfb did not start";
    TempFolder install;
    write_file(install / "bios" / "openbios.bin", read_file(PSXZORV_OPENBIOS));
    const std::vector<std::string> args = {"--disc", std::string(PSXZORV_DEMO_DIR) + "/demo.iso", "--window-title",
                                           kWindowTitle};
    const std::map<std::string, std::string> environment = {
        {"DISPLAY", x.display()},        {"SDL_VIDEODRIVER", "x11"},
        {"SDL_AUDIODRIVER", "dummy"},    {"ZUZ_TEST_HIDDEN", "1"},
        {"ZUZ_FORCE_USABLE_BOUNDS", "1280x1024"},
        {"ZUZ_SCRIPT", "wait:2;click:970,818;wait:30"}};  // PLAY in the 1,100 x 880 window
    ProgramRun run(PSXZORV_PROGRAM, install.path(), install.path(), args, environment);
    const RunResult& r = run.finish();
    EXPECT_EQ(r.exit_status, 0) << r.out << r.err;
    EXPECT_NE(r.err.find("[dbg] script: 3 commands"), std::string::npos) << r.err;
    EXPECT_NE(r.out.find("psxzorv runtime: executing from PC=0xBFC00000\n"), std::string::npos) << r.out;
    EXPECT_NE(r.err.find("tty: demo: waited 120 vertical blanks\n"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("tty: openbios: program returned 00000000\n"), std::string::npos) << r.err;
}

}  // namespace

}  // namespace product_window_test
