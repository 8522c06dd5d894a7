// The enhancements a player switches on, seen on the demo disc's 3D scene in an OpenGL window under
// an X server: the program with its bundled packages and the demo's game.toml, keys sent through the
// debug port as the player's would. The in-game menu's Internal resolution row gives finer edges
// at 4x, its CRT filter row and the scanline key change the picture, its Smoothing row scales the
// picture to the window with hard or blended pixel edges, a 16:9 run widens the 3D picture to the
// window's edges, and bloom makes the precise 3D cube glow while the 2D sky stays as it was.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "debug/debug_client.h"
#include "debug/png_decode.h"
#include "frontend/program_runner.h"
#include "support/debug_run.h"
#include "support/eventually.h"
#include "support/x_server.h"

namespace product_enhancements_test {

namespace {

namespace fs = std::filesystem;

const uint8_t* pixel(const DecodedImage& image, uint32_t x, uint32_t y) {
    return &image.rgb[(size_t(y) * image.width + x) * 3];
}

int distance(const uint8_t* a, const uint8_t* b) { return std::abs(a[0] - b[0]) + std::abs(a[1] - b[1]) + std::abs(a[2] - b[2]); }

// Pixels of `fine` (a whole multiple of `coarse`'s size) that, averaged back to `coarse`'s size,
// match none of the colours covering 0.2 % of `coarse`: the blended steps of finer edges.
size_t blended_edge_pixels(const DecodedImage& coarse, const DecodedImage& fine) {
    std::vector<std::vector<uint8_t>> palette;
    std::vector<size_t> counts;
    for (uint32_t y = 0; y < coarse.height; ++y)
        for (uint32_t x = 0; x < coarse.width; ++x) {
            const uint8_t* p = pixel(coarse, x, y);
            size_t i = 0;
            while (i < palette.size() && distance(palette[i].data(), p) != 0) ++i;
            if (i == palette.size()) {
                palette.push_back({p[0], p[1], p[2]});
                counts.push_back(0);
            }
            ++counts[i];
        }
    std::vector<std::vector<uint8_t>> common;
    for (size_t i = 0; i < palette.size(); ++i)
        if (counts[i] * 500 >= size_t(coarse.width) * coarse.height) common.push_back(palette[i]);
    const uint32_t k = fine.width / coarse.width;
    size_t blended = 0;
    for (uint32_t y = 0; y + 1 < coarse.height && (y + 1) * k <= fine.height; ++y)
        for (uint32_t x = 0; x < coarse.width; ++x) {
            int sum[3] = {0, 0, 0};
            for (uint32_t dy = 0; dy < k; ++dy)
                for (uint32_t dx = 0; dx < k; ++dx)
                    for (int c = 0; c < 3; ++c) sum[c] += pixel(fine, x * k + dx, y * k + dy)[c];
            const uint8_t mean[3] = {uint8_t(sum[0] / int(k * k)), uint8_t(sum[1] / int(k * k)),
                                     uint8_t(sum[2] / int(k * k))};
            int nearest = 1 << 30;
            for (const auto& colour : common) nearest = std::min(nearest, distance(colour.data(), mean));
            if (nearest > 30) ++blended;
        }
    return blended;
}

// The mean brightness difference between neighbouring rows of a band of sky above the cube.
double row_contrast(const DecodedImage& image) {
    double sum = 0;
    int count = 0;
    for (uint32_t y = image.height / 40; y < image.height / 8; ++y)
        for (uint32_t x = image.width * 3 / 4; x < image.width - 8; x += 3) {
            const uint8_t* a = pixel(image, x, y);
            const uint8_t* b = pixel(image, x, y + 1);
            sum += std::abs((a[0] + a[1] + a[2]) - (b[0] + b[1] + b[2]));
            ++count;
        }
    return count > 0 ? sum / count : 0;
}

// The share of horizontally neighbouring pixels that differ: a picture scaled up with hard edges
// repeats each pixel, one scaled smoothly steps through the blends between them.
double changing_neighbours(const DecodedImage& image) {
    size_t changes = 0, pairs = 0;
    for (uint32_t y = 0; y < image.height; y += 2)
        for (uint32_t x = 0; x + 1 < image.width; ++x, ++pairs)
            if (distance(pixel(image, x, y), pixel(image, x + 1, y)) != 0) ++changes;
    return pairs > 0 ? double(changes) / double(pairs) : 0;
}

// Pixels with a channel above every channel the demo draws (its brightest colours stop at 0xF0):
// only a glow laid over the picture makes them.
size_t glowing_pixels(const DecodedImage& image) {
    size_t glowing = 0;
    for (size_t i = 0; i + 2 < image.rgb.size(); i += 3)
        if (std::max({image.rgb[i], image.rgb[i + 1], image.rgb[i + 2]}) > 0xF4) ++glowing;
    return glowing;
}

// Pixels of the band of sky along the top of the picture that differ between the two pictures.
size_t sky_differences(const DecodedImage& a, const DecodedImage& b) {
    size_t differ = 0;
    for (uint32_t y = 0; y < a.height / 10; ++y)
        for (uint32_t x = 0; x < a.width; ++x)
            if (distance(pixel(a, x, y), pixel(b, x, y)) != 0) ++differ;
    return differ;
}

// The pixels of the floor beside the cube: the lower three eighths of the picture (the horizon and
// the checker squares), left and right of the columns the turning cube reaches. They stand still
// while the cube turns, so two pictures of them compare like with like whatever the moment.
template <typename Visit>
void floor_beside_the_cube(const DecodedImage& image, Visit visit) {
    for (uint32_t y = image.height * 5 / 8; y < image.height; ++y)
        for (uint32_t x = 0; x < image.width; ++x)
            if (x < image.width * 7 / 32 || x >= image.width * 25 / 32) visit(x, y, pixel(image, x, y));
}

// Pixels of the floor beside the cube that differ between the two pictures.
size_t floor_differences(const DecodedImage& a, const DecodedImage& b) {
    size_t differ = 0;
    floor_beside_the_cube(a, [&](uint32_t x, uint32_t y, const uint8_t* p) { differ += distance(p, pixel(b, x, y)) != 0; });
    return differ;
}

// The number of different colours of the floor beside the cube: smoothing its edges (FXAA) mixes
// new ones.
size_t floor_colours(const DecodedImage& image) {
    std::vector<bool> seen(1u << 24, false);
    size_t count = 0;
    floor_beside_the_cube(image, [&](uint32_t, uint32_t, const uint8_t* p) {
        const uint32_t c = uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2];
        if (!seen[c]) {
            seen[c] = true;
            ++count;
        }
    });
    return count;
}

class ProductEnhancements : public testsupport::ProductPortTest {
protected:
    void SetUp() override {
        if (!PSXZORV_HAVE_GUEST) GTEST_SKIP() << "no guest compiler";
        write_file(install_ / "bios" / "openbios.bin", read_file(PSXZORV_OPENBIOS));
        write_file(install_ / "game.toml", read_file(PSXZORV_DEMO_GAME_TOML));
        std::error_code ec;
        fs::create_directories(install_ / "mods");
        fs::copy(PSXZORV_BUNDLED_MODS, install_ / "mods" / "bundled", fs::copy_options::recursive, ec);
        ASSERT_FALSE(ec) << ec.message();
    }
    void start(const std::vector<std::string>& extra = {}) {
        port_ = free_loopback_port();
        std::vector<std::string> args{"--no-launcher", "--disc", std::string(PSXZORV_DEMO_DIR) + "/demo.iso",
                                      "--debug-port", std::to_string(port_)};
        args.insert(args.end(), extra.begin(), extra.end());
        run_ = std::make_unique<ProgramRun>(
            PSXZORV_PROGRAM, install_.path(), install_.path(), args,
            std::map<std::string, std::string>{{"PSX_DEBUG_SERVER", "1"}, {"SDL_AUDIODRIVER", "dummy"}});
        watch_3d(0);
    }
    // Waits for the 3D scene of the run whose standard error starts at `from`, and keeps it
    // turning with a press of Cross.
    void watch_3d(size_t from) {
        ASSERT_TRUE(run_->wait_for_error_from(from, "tty: demo: vram crc="))
            << "the demo never reached its 3D scene";
        ASSERT_TRUE(eventually([&] { return ask("{\"cmd\":\"ping\"}").find("\"pong\":true") != std::string::npos; }));
        ASSERT_EQ(ask("{\"cmd\":\"press\",\"buttons\":49151,\"frames\":10}"), "{\"id\":0,\"ok\":true}\n");
        frames_pass(12);
    }
    // Waits until the game has run `count` more frames, so that what was asked before has been seen.
    void frames_pass(long long count) {
        const long long from = number_of(ask("ping"), "frame");
        ASSERT_GE(from, 0);
        ASSERT_TRUE(eventually([&] { return number_of(ask("ping"), "frame") >= from + count; })) << "the game stopped";
    }
    void keys(const std::vector<const char*>& names) {
        for (const char* k : names) key(k);
    }
    // The picture at the internal resolution.
    DecodedImage hires_shot(const std::string& name) {
        if (number_of(ask("{\"cmd\":\"screenshot_hires\",\"path\":\"" + name + "\"}"), "width") <= 0) return {};
        return decode_png((install_ / "screenshots" / name).string());
    }
    // Closes the menu on a choice that restarts the game, and waits for the new run's 3D scene.
    void close_menu_and_restart() {
        const size_t from = run_->error_read();
        keys({"Escape", "Escape"});
        ASSERT_TRUE(run_->wait_for_output("psxzorv: in-game menu -> relaunch into the game\n"));
        watch_3d(from);
    }
};

// Graphics is the fourth section of the menu; its rows: Renderer, Render thread, Present thread,
// VSync, Internal resolution, PGXP precision, Antialiasing, CRT filter.
constexpr const char* kToGraphics[] = {"F10", "Down", "Down", "Down", "Return"};

TEST_F(ProductEnhancements, TheInternalResolutionRowDrawsFinerEdgesAt4x) {
    start();
    const DecodedImage native = hires_shot("native.png");
    ASSERT_GT(native.width, 0u);
    for (const char* k : kToGraphics) key(k);
    // The first change applies at once on OpenGL, the package it switches on keeps the scale.
    const size_t from = run_->output_read().size();
    keys({"Down", "Down", "Down", "Down", "Right", "Right", "Right"});
    ASSERT_TRUE(run_->wait_for_output_from(from, "psxzorv: internal scale 4x (live)\n")) << run_->output_read();
    keys({"Escape", "Escape"});
    frames_pass(3);
    EXPECT_EQ(run_->output_read().find("psxzorv: in-game menu -> relaunch into the game\n", from), std::string::npos);
    EXPECT_NE(read_file(install_ / "mods" / "state.toml").find("resolution = \"4x\""), std::string::npos);
    const DecodedImage fine = hires_shot("fine.png");
    ASSERT_EQ(fine.width, 4 * native.width) << "the 3D picture is drawn at 4x";
    const size_t native_steps = blended_edge_pixels(native, native);
    const size_t fine_steps = blended_edge_pixels(native, fine);
    EXPECT_GT(fine_steps, 200u) << "4x: " << fine_steps << ", 1x: " << native_steps;
    EXPECT_GT(fine_steps, 10 * native_steps + 10) << "4x: " << fine_steps << ", 1x: " << native_steps;
}

TEST_F(ProductEnhancements, TheScanlineKeyAndTheCrtRowChangeThePicture) {
    start();
    const DecodedImage plain = present_shot("plain.png");
    ASSERT_GT(plain.width, 0u);
    EXPECT_LT(row_contrast(plain), 1.0) << "an even sky";
    key("F6");
    frames_pass(3);
    const DecodedImage lined = present_shot("lined.png");
    ASSERT_EQ(lined.width, plain.width);
    EXPECT_GT(row_contrast(lined), 10.0) << "F6 said \"Scanlines on\": the picture shows them";
    key("F6");
    // The CRT filter row: the package is off at the start, so the game restarts with it.
    for (const char* k : kToGraphics) key(k);
    keys({"Down", "Down", "Down", "Down", "Down", "Down", "Down", "Right"});
    close_menu_and_restart();
    const DecodedImage crt = present_shot("crt.png");
    ASSERT_EQ(crt.width, plain.width);
    EXPECT_GT(row_contrast(crt), 10.0) << "the CRT look has its scanlines";
    const uint8_t* before = pixel(plain, plain.width - 20, plain.height / 16);
    const uint8_t* after = pixel(crt, crt.width - 20, crt.height / 16 + 1);
    const uint8_t* after_next = pixel(crt, crt.width - 20, crt.height / 16);
    EXPECT_TRUE(distance(before, after) > 6 || distance(before, after_next) > 6) << "the screen's colours change";
}

// A 1280-wide window shows the native picture four times its size. The image-filtering package is off
// at the start, so the first choice restarts the game; once it is on, a change applies at once, and
// leaves the dithering the menu chose just before on the renderer.
TEST_F(ProductEnhancements, TheSmoothingRowScalesThePictureWithHardOrBlendedEdges) {
    write_file(install_ / "settings.toml", "[video]\nwindow_width = 1280\nantialiasing_mode = \"off\"\n");
    start();
    const DecodedImage standard = present_shot("default.png");
    ASSERT_GE(standard.width, 960u) << "a window that scales the picture";
    // Display: Fullscreen, Window scale, Scanlines, Smoothing (Game default -> Smooth -> Sharp).
    keys({"F10", "Return", "Down", "Down", "Down", "Right", "Right"});
    close_menu_and_restart();
    EXPECT_NE(read_file(install_ / "mods" / "state.toml").find("smoothing = \"sharp\""), std::string::npos);
    const DecodedImage sharp = present_shot("sharp.png");
    ASSERT_EQ(sharp.width, standard.width);
    const long long frame = number_of(ask("ping"), "frame");
    ASSERT_GT(frame, 0);
    // Dithering (two rows below Smoothing) changed first: the package's look change that follows
    // keeps the menu's choice.
    const long long dithering = number_of(ask("{\"cmd\":\"dithering\"}"), "mode");
    ASSERT_GE(dithering, 0);
    const long long chosen = dithering < 2 ? dithering + 1 : dithering - 1;
    keys({"F10", "Return", "Down", "Down", "Down", "Down", "Down", dithering < 2 ? "Right" : "Left", "Up", "Up", "Left",
          "Escape", "Escape"});
    EXPECT_TRUE(eventually([&] {
        return read_file(install_ / "mods" / "state.toml").find("smoothing = \"smooth\"") != std::string::npos;
    }));
    frames_pass(3);
    const DecodedImage smooth = present_shot("smooth.png");
    ASSERT_EQ(smooth.width, standard.width);
    EXPECT_GT(number_of(ask("ping"), "frame"), frame) << "Smooth applied without a restart";
    EXPECT_EQ(number_of(ask("{\"cmd\":\"dithering\"}"), "mode"), chosen) << "the menu's dithering stays";
    const double hard = changing_neighbours(sharp), game = changing_neighbours(standard),
                 blended = changing_neighbours(smooth);
    EXPECT_GT(hard, 0.0) << "the sharp picture has edges";
    EXPECT_GT(game, 3 * hard) << "game default " << game << ", sharp " << hard;
    EXPECT_GT(blended, 3 * hard) << "smooth " << blended << ", sharp " << hard;
}

TEST_F(ProductEnhancements, SixteenByNineWidensThe3DPicture) {
    start({"--set", "video.aspect_ratio=16:9"});
    const DecodedImage wide = present_shot("wide.png");
    ASSERT_GT(wide.width, 0u);
    ASSERT_GT(wide.width * 9, wide.height * 15) << "a wide window";
    // The sky above and the floor below reach both edges of the window: no bars beside a 4:3 picture.
    for (const uint32_t y : {wide.height / 6, wide.height * 5 / 6}) {
        for (const uint32_t x : {2u, wide.width - 3}) {
            const uint8_t* p = pixel(wide, x, y);
            EXPECT_GT(p[0] + p[1] + p[2], 60) << x << "," << y;
        }
    }
}

// Bloom glows from precise 3D geometry only: with geometry correction and the depth buffer on, the
// cube's bright faces glow at bloom 2 and not at 0, while the sky, a 2D fill, stays the same. Each
// place a player sets bloom in: --set, settings.toml (the launcher's Presentation tab writes it)
// and the post-processing package's state (the Mods page writes it).
TEST_F(ProductEnhancements, BloomMakesThePrecise3DCubeGlowAndLeavesThe2DSky) {
    const std::vector<std::string> precise = {"--set", "video.geometry_correction=true", "--set",
                                              "video.pgxp_depth_buffer=true"};
    const std::string plain_settings = "[video]\nantialiasing_mode = \"off\"\n";
    write_file(install_ / "settings.toml", plain_settings);
    std::vector<std::string> args = precise;
    args.insert(args.end(), {"--set", "video.bloom=0"});
    start(args);
    const DecodedImage plain = present_shot("plain.png");
    ASSERT_GT(plain.width, 0u);
    EXPECT_EQ(glowing_pixels(plain), 0u) << "no glow without bloom";
    stop();
    const std::string package_state =
        "format_version = 2\n\n[[package]]\nid = \"psx.enhancement.post-processing\"\n\n[[feature]]\n"
        "package_id = \"psx.enhancement.post-processing\"\nid = \"post-processing\"\nenabled = true\n"
        "[feature.values]\nantialiasing = \"off\"\nbloom = \"on\"\nbloom_strength = \"200\"\n";
    struct Way {
        const char* name;
        std::string settings, state;
        std::vector<std::string> set;
    };
    const Way ways[] = {
        {"--set", plain_settings, "", {"--set", "video.bloom=2"}},
        {"settings.toml", plain_settings + "bloom = 2.0\n", "", {}},
        {"the post-processing package", plain_settings, package_state, {}},
    };
    for (const Way& way : ways) {
        SCOPED_TRACE(way.name);
        write_file(install_ / "settings.toml", way.settings);
        if (!way.state.empty()) write_file(install_ / "mods" / "state.toml", way.state);
        args = precise;
        args.insert(args.end(), way.set.begin(), way.set.end());
        start(args);
        const DecodedImage bloom = present_shot("bloom.png");
        ASSERT_EQ(bloom.width, plain.width);
        ASSERT_EQ(bloom.height, plain.height);
        const std::string status = ask("{\"cmd\":\"bloom\"}");
        EXPECT_NE(status.find("\"strength\":2.000"), std::string::npos) << status;
        EXPECT_GT(number_of(status, "passes"), 0) << "the bloom chain ran: " << status;
        EXPECT_GT(glowing_pixels(bloom), 500u) << "the cube glows at bloom 2";
        EXPECT_EQ(sky_differences(plain, bloom), 0u) << "bloom leaves the 2D sky alone";
        stop();
        fs::remove(install_ / "mods" / "state.toml");
    }
}

// FXAA from each place a player chooses it in: settings.toml (the launcher's Presentation tab writes
// it) and the post-processing package's state (the Mods page writes it). The cube turns from picture
// to picture, so the pictures are compared on the floor beside it, which stands still: FXAA blends the
// horizon's and the checker squares' edges there, and switched off live the same run shows the plain
// floor again.
TEST_F(ProductEnhancements, FxaaFromSettingsOrThePackageSmoothsTheScenesEdges) {
    const std::string plain_settings = "[video]\nantialiasing_mode = \"off\"\n";
    write_file(install_ / "settings.toml", plain_settings);
    start();
    const DecodedImage plain = present_shot("plain.png");
    ASSERT_GT(plain.width, 0u);
    frames_pass(5);
    const DecodedImage later = present_shot("later.png");
    ASSERT_EQ(later.width, plain.width);
    ASSERT_EQ(later.height, plain.height);
    ASSERT_EQ(floor_differences(plain, later), 0u) << "the floor beside the cube stands still while it turns";
    const size_t plain_colours = floor_colours(plain);
    stop();
    struct Way {
        const char* name;
        std::string settings, state;
    };
    const Way ways[] = {
        {"settings.toml", "[video]\nantialiasing_mode = \"fxaa\"\n", ""},
        {"the post-processing package", plain_settings,
         "format_version = 2\n\n[[package]]\nid = \"psx.enhancement.post-processing\"\n\n[[feature]]\n"
         "package_id = \"psx.enhancement.post-processing\"\nid = \"post-processing\"\nenabled = true\n"
         "[feature.values]\nantialiasing = \"fxaa\"\n"},
    };
    for (const Way& way : ways) {
        SCOPED_TRACE(way.name);
        write_file(install_ / "settings.toml", way.settings);
        if (!way.state.empty()) write_file(install_ / "mods" / "state.toml", way.state);
        start();
        const DecodedImage smooth = present_shot("smooth.png");
        ASSERT_EQ(smooth.width, plain.width);
        ASSERT_EQ(smooth.height, plain.height);
        const std::string status = ask("{\"cmd\":\"post_aa\"}");
        EXPECT_EQ(number_of(status, "mode"), 1) << status;
        EXPECT_GT(number_of(status, "passes"), 0) << status;
        EXPECT_GT(floor_differences(plain, smooth), 100u) << "FXAA blends the floor's edges";
        EXPECT_GT(floor_colours(smooth), plain_colours + 10) << "FXAA mixes new colours along the edges";
        EXPECT_EQ(sky_differences(plain, smooth), 0u) << "an even sky has no edge to smooth";
        // Switched off live, the next pictures are plain again.
        EXPECT_EQ(number_of(ask("{\"cmd\":\"post_aa\",\"mode\":0}"), "mode"), 0);
        frames_pass(2);
        const DecodedImage off = present_shot("off.png");
        ASSERT_EQ(off.width, plain.width);
        EXPECT_EQ(floor_differences(plain, off), 0u) << "without FXAA the floor is the plain one";
        stop();
        fs::remove(install_ / "mods" / "state.toml");
    }
}

}  // namespace

}  // namespace product_enhancements_test
