// A save state taken while the game runs on the OpenGL renderer, in a window, carries the picture on
// screen as its thumbnail, and the START FROM scan offers that thumbnail: the demo disc's scene (its
// background, its panel and the shaded triangle), not a black square.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "debug/debug_client.h"
#include "demo/scene.h"
#include "frontend/program_runner.h"
#include "launcher/setup/start_from.h"
#include "launcher/start_from/start_rows.h"
#include "support/debug_run.h"
#include "support/eventually.h"
#include "support/x_server.h"

namespace opengl_save_thumbnail_test {

namespace {

namespace fs = std::filesystem;

// A GP0 colour (0xBBGGRR) as the display shows it after VRAM's 15 bits: opaque 0xAARRGGBB.
uint32_t shown(uint32_t bgr) {
    auto channel = [](uint32_t c) { return (c >> 3) << 3 | (c >> 3) >> 2; };
    return 0xFF000000u | channel(bgr & 0xFF) << 16 | channel(bgr >> 8 & 0xFF) << 8 | channel(bgr >> 16 & 0xFF);
}

TEST(OpenGlSaveThumbnail, StateSavedOnOpenGlCarriesThePictureOnScreen) {
    testsupport::XServer x;
    ASSERT_FALSE(x.display().empty()) << "Xvfb did not start";
    TempFolder install;
    write_file(install.path() / "bios" / "openbios.bin", read_file(PSXZORV_OPENBIOS));
    const int port = free_loopback_port();
    {
        // In a window, paced to the console's frame rate: the demo keeps its scene on screen for two
        // seconds and then ends by itself.
        ProgramRun run(PSXZORV_PROGRAM, install.path(), install.path(),
                       {"--no-launcher", "--renderer", "opengl", "--disc", std::string(PSXZORV_DEMO_DIR) + "/demo.cue",
                        "--debug-port", std::to_string(port)},
                       {{"DISPLAY", x.display()},
                        {"SDL_VIDEODRIVER", "x11"},
                        {"SDL_AUDIODRIVER", "dummy"},
                        {"LIBGL_ALWAYS_SOFTWARE", "1"},
                        {"PSX_DEBUG_SERVER", "1"}});
        // The scene drawn and shown: some frames after its texture was read (the demo then waits).
        ASSERT_NO_FATAL_FAILURE(testsupport::wait_for_demo_scene(run, port));
        const std::string reply = debug_exchange(port, "{\"cmd\":\"savestate\",\"op\":\"save\",\"slot\":0}\n");
        EXPECT_NE(reply.find("\"ok\":true"), std::string::npos) << reply;
        ASSERT_TRUE(run.wait_for_error("savestate: SAVED slot 0 @ pc="));
        const RunResult& r = run.finish();
        ASSERT_EQ(r.exit_status, 0) << r.out << r.err;
        ASSERT_NE(r.out.find("psxzorv: renderer = opengl"), std::string::npos) << r.out;
        ASSERT_NE(r.out.find("psxzorv: GL GPU pipeline ready"), std::string::npos) << r.out;
    }

    std::vector<LauncherStartEntry> entries(8);
    const int count = psx_start_scan(install.path().c_str(), install.path().c_str(), entries.data(),
                                     int(entries.size()), nullptr);
    ASSERT_GE(count, 1);
    const LauncherStartEntry& state = entries[0];
    ASSERT_EQ(state.kind, 1);
    EXPECT_EQ(state.slot, 0);
    ASSERT_EQ(state.thumbnail_width, 128);
    ASSERT_EQ(state.thumbnail_height, 96);
    const std::string rgba = start_thumbnail_rgba(state);
    ASSERT_EQ(rgba.size(), size_t(128 * 96 * 4));

    std::map<uint32_t, int> colours;
    for (size_t i = 0; i < rgba.size(); i += 4) {
        const auto byte = [&](size_t k) { return uint32_t(static_cast<unsigned char>(rgba[i + k])); };
        ++colours[0xFF000000u | byte(0) << 16 | byte(1) << 8 | byte(2)];
    }
    // The panel is 64 x 48 of the 320 x 240 display: about 25 x 19 of the 128 x 96 pixels.
    EXPECT_GT(colours[shown(SCENE_BACKGROUND)], 128 * 96 / 2) << "the background";
    EXPECT_GT(colours[shown(SCENE_PANEL)], 400) << "the panel";
    EXPECT_GT(colours.size(), 100u) << "the shaded triangle's many colours";
}

}  // namespace

}  // namespace opengl_save_thumbnail_test
