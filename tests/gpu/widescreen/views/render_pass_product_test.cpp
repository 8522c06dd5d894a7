// The product with a plugin of the tests running render passes over the camera program's draw
// routine with another camera: the pass pictures show the second view, the machine verifies equal
// after every pass over the whole run of 300 frames, and passes whose callback reads the CD-ROM
// drive are rolled back while the game runs on to its end. Passes are planned only into measured
// spare present time: a machine too slow to leave any skips the test. A stereo pair shows both eyes
// side by side, and the local pair, triple and grid layouts show each view's camera in its region
// of the window.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "debug/debug_client.h"
#include "frontend/program_runner.h"
#include "gpu/png_writer.h"
#include "guest/guest.h"
#include "guest/video/camera.h"
#include "support/eventually.h"
#include "support/guest_disc.h"
#include "support/window_dump.h"
#include "support/x_server.h"
#include "tests/gpu/opengl/gl_session.h"

namespace render_pass_product_test {

namespace fs = std::filesystem;

namespace {

// The guest span of camera_draw, "start:end" in hex, found by its marker words in the EXE.
std::string draw_span() {
    const std::string exe = read_file(fs::path(PSXZORV_GUEST_DIR) / "camera.exe");
    if (exe.size() < 0x800) return "";
    uint32_t load = 0;
    std::memcpy(&load, exe.data() + 0x18, 4);
    uint32_t start = 0, end = 0;
    for (size_t at = 0x800; at + 4 <= exe.size(); at += 4) {
        uint32_t word;
        std::memcpy(&word, exe.data() + at, 4);
        const uint32_t address = load + uint32_t(at - 0x800);
        if (word == CAMERA_DRAW_MARK) start = address;
        if (word == CAMERA_DRAW_END_MARK) end = address;
    }
    char text[32];
    std::snprintf(text, sizeof text, "%x:%x", start, end);
    return start != 0 && end > start ? text : "";
}

// The number after "\"name\":" in a reply, or -1.
long long member(const std::string& reply, const std::string& name) {
    const size_t at = reply.find("\"" + name + "\":");
    return at == std::string::npos ? -1 : std::atoll(reply.c_str() + at + name.size() + 3);
}

bool red(uint32_t argb) { return ((argb >> 16) & 0xFF) > 200 && ((argb >> 8) & 0xFF) < 60 && (argb & 0xFF) < 60; }

// A dumped PNG, sampled at the game's 320-pixel-wide coordinates.
struct DumpedPicture {
    std::vector<uint32_t> px;
    int w = 0, scale = 1;
    uint32_t at(int x, int y) const { return px[size_t(y * scale) * size_t(w) + size_t(x * scale)]; }
};

// Reads a dump whose width is a whole multiple of 320.
::testing::AssertionResult read_dump(const fs::path& path, DumpedPicture* pic) {
    int h = 0;
    if (!gl_test_png_read(path.string(), &pic->px, &pic->w, &h)) return ::testing::AssertionFailure() << "unreadable";
    if (pic->w % 320 != 0) return ::testing::AssertionFailure() << "width " << pic->w << " is no multiple of 320";
    pic->scale = pic->w / 320;
    return ::testing::AssertionSuccess();
}

class RenderPassProduct : public ::testing::Test {
protected:
    void SetUp() override {
        if (!PSXZORV_HAVE_GUEST) GTEST_SKIP() << "no guest compiler";
        ASSERT_FALSE(x_.display().empty()) << "Xvfb did not start";
        write_file(install_ / "bios" / "openbios.bin", read_file(PSXZORV_OPENBIOS));
        write_file(install_ / "mods" / "installed" / "passes" / "1.0.0" / "manifest.toml",
                   "format_version = 13\nid = \"passes\"\nversion = \"1.0.0\"\nname = \"Passes\"\n"
                   "[[target]]\ngame_id = \"*\"\n"
                   "[[feature]]\nid = \"passes\"\nname = \"Passes\"\ndefault_enabled = true\n"
                   "[[plugin]]\nfeature = \"passes\"\nid = \"test.render-pass\"\n"
                   "[[plugin]]\nfeature = \"passes\"\nid = \"psx.debug-server\"\n");
        // The program under a title's serial, so that the game starts at its entry and the picture
        // is presented (and interpolated) as the game's.
        write_file(install_ / "game.toml",
                   "[game]\nname = \"Camera\"\nid = \"SLUS-00001\"\nexe = \"SLUS_000.01\"\n"
                   "load_address = \"80010000\"\ntext_size = \"0\"\nentry_pc = \"80010000\"\n"
                   "[recompiler]\nseeds = \"seeds.txt\"\n");
        iso_ = (install_ / "camera.iso").string();
        ASSERT_TRUE(testsupport::master_guest_disc(install_.path(), iso_, "camera", "SLUS_000.01"));
        span_ = draw_span();
        ASSERT_FALSE(span_.empty());
    }

    // `layout` names a local layout of views ("pair", "triple", "grid") drawn instead of the pair.
    std::unique_ptr<ProgramRun> start(int port, bool stereo = false, const char* layout = nullptr) {
        std::map<std::string, std::string> env{{"DISPLAY", x_.display()},
                                               {"SDL_VIDEODRIVER", "x11"},
                                               {"SDL_AUDIODRIVER", "dummy"},
                                               {"PSX_NO_LAUNCHER", "1"},
                                               {"LIBGL_ALWAYS_SOFTWARE", "1"},
                                               {"PSX_RENDER_PASS_VERIFY", "1"},
                                               {"PSX_RENDER_THREAD", "0"},
                                               {"PSX_RENDER_PASS_BUDGET", "100"},
                                               {"PSXZORV_TEST_CAMERA_SPAN", span_},
                                               {"PSXZORV_TEST_PASS_CAMERA_X", "200"},
                                               {"PSXZORV_TEST_PASS_FAULT", "1"}};
        if (stereo) {
            env.erase("PSXZORV_TEST_PASS_CAMERA_X");
            env.erase("PSXZORV_TEST_PASS_FAULT");
            env["PSXZORV_TEST_EYE_OFFSET"] = "100";
        }
        std::vector<std::string> args{"--disc", iso_, "--renderer", "opengl", "--debug-port", std::to_string(port)};
        if (layout != nullptr) {
            env.erase("PSX_RENDER_PASS_VERIFY");
            env["PSXZORV_TEST_EYE_OFFSET"] = std::to_string(kViewOffset);
            env["PSXZORV_TEST_LOCAL_LAYOUT"] = layout;
            args.insert(args.end(), {"--window-title", kTitle});
        }
        auto run = std::make_unique<ProgramRun>(PSXZORV_RENDER_PASS_PRODUCT, install_.path(), install_.path(), args, env);
        EXPECT_TRUE(run->wait_for_output("executing from PC"));
        return run;
    }

    // The render-pass statistics once the guest has drawn all its frames (for up to a wait's cap),
    // and its camera and frame count then.
    static std::string stats_at_end(int port, std::string* guest) {
        std::string reply;
        // The game's 300 frames take 5 s; a loaded machine may take many times that.
        const int attempts = int(std::chrono::milliseconds(testsupport::kProductWait).count() / 100);
        for (int i = 0; i < attempts; ++i) {
            *guest = debug_exchange(
                port, "{\"cmd\":\"read_ram\",\"addr\":\"0x" + hex(CAMERA_X_ADDR) + "\",\"len\":8}\n");
            reply = debug_exchange(port, "{\"cmd\":\"render_pass_stats\"}\n");
            // Camera 40 and 300 frames, little-endian.
            if (guest->find("\"280000002c010000\"") != std::string::npos) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        return reply;
    }

    static std::string hex(uint32_t v) {
        char text[16];
        std::snprintf(text, sizeof text, "%08X", v);
        return text;
    }

    static std::string stop(ProgramRun& run) {
        run.send(SIGTERM);
        const RunResult& r = run.finish();
        return "exit " + std::to_string(r.exit_status) + "\n" + r.out + r.err;
    }

    static constexpr const char* kTitle = "psxzorv-local-views-test";
    static constexpr int kViewOffset = 60;

    testsupport::XServer x_;
    TempFolder install_;
    std::string iso_, span_;
};

// A view's region of the window, top-down.
struct Region {
    int x, y, w, h;
};

// The regions of n views in a window: the layout area of aspect 8:3 (two views) or 8:6 (three or
// four) centred in the window, the views side by side or in halves.
std::vector<Region> layout_regions(int views, int win_w, int win_h) {
    const int aspect_h = views == 2 ? 3 : 6;
    int w = win_w, h = win_w * aspect_h / 8;
    if (h > win_h) {
        h = win_h;
        w = win_h * 8 / aspect_h;
    }
    const int x = (win_w - w) / 2, top = (win_h - h) / 2;
    if (views == 2) return {{x, top, w / 2, h}, {x + w / 2, top, w - w / 2, h}};
    const int upper = h - h / 2;
    std::vector<Region> r{{x, top, w / 2, upper}, {x + w / 2, top, w - w / 2, upper}};
    if (views == 3) r.push_back({x + (w - w / 2) / 2, top + upper, w / 2, h / 2});
    else r.insert(r.end(), {{x, top + upper, w / 2, h / 2}, {x + w / 2, top + upper, w - w / 2, h / 2}});
    return r;
}

// Whether each region shows its own view of the 320 x 240 picture: the red square of view n's
// camera (CAMERA_X + n offsets, 100 lines down), and none where the other views' cameras put it.
std::string layout_faults(const testsupport::WindowPicture& shot, int views, int offset) {
    if (shot.width == 0) return "no window picture";
    std::string faults;
    const std::vector<Region> regions = layout_regions(views, int(shot.width), int(shot.height));
    for (int view = 0; view < views; ++view) {
        const Region& r = regions[size_t(view)];
        for (int camera = 0; camera < views; ++camera) {
            const int x = int(CAMERA_X) + camera * offset + 16, y = 116;
            const uint32_t rgb = shot.at(uint32_t(r.x + x * r.w / 320), uint32_t(r.y + y * r.h / 240));
            if (red(rgb) != (camera == view))
                faults += "view " + std::to_string(view) + " camera " + std::to_string(camera) + ": " +
                          std::to_string(rgb) + "\n";
        }
    }
    return faults;
}

struct LayoutCase {
    const char* name;
    int views;
};

class LocalViewsProduct : public RenderPassProduct, public ::testing::WithParamInterface<LayoutCase> {};

TEST_F(RenderPassProduct, PassesShowTheSecondViewAndLeaveTheMachineUnchanged) {
    const int port = free_loopback_port();
    std::unique_ptr<ProgramRun> run = start(port);
    EXPECT_NE(debug_exchange(port, "{\"cmd\":\"render_pass_dump\",\"path\":\"dumps\",\"count\":4}\n").find("\"ok\":true"),
              std::string::npos);
    std::string guest;
    const std::string stats = stats_at_end(port, &guest);
    const std::string out = stop(*run);
    EXPECT_NE(guest.find("\"280000002c010000\""), std::string::npos) << "the game ran to its end unchanged: " << guest;
    // Passes run only where the measured spare time allows; every second was made to fault.
    const long long attempts = member(stats, "pass_attempts"), passes = member(stats, "passes"),
                    faults = member(stats, "aborted");
    if (attempts == 0) GTEST_SKIP() << "no spare present time for a pass on this machine: " << stats;
    EXPECT_GE(passes, 1) << stats << out;
    EXPECT_EQ(faults, member(stats, "device_reads")) << stats;
    if (attempts >= 2) {
        EXPECT_GE(faults, 1) << stats;
        EXPECT_NE(stats.find("\"last_device_read\":\"0x1F801800\""), std::string::npos) << stats;
    }
    EXPECT_EQ(member(stats, "verify_checks"), passes + faults) << stats;
    EXPECT_EQ(member(stats, "verify_mismatch"), 0) << stats << out;
    EXPECT_EQ(out.find("RENDER PASS VERIFY mismatch"), std::string::npos) << out;
    // A promoted generation's pass picture shows the square at the pass camera's x, not the game's.
    int pictures = 0;
    for (const auto& e : fs::recursive_directory_iterator(install_.path())) {
        const std::string name = e.path().filename().string();
        if (e.path().extension() != ".png" || name.rfind("g", 0) != 0 || name.find("_01_a") == std::string::npos)
            continue;
        DumpedPicture pic;
        ASSERT_TRUE(read_dump(e.path(), &pic)) << name;
        const auto at = [&](int x, int y) { return pic.at(x, y); };
        EXPECT_TRUE(red(at(216, 116))) << name << " " << std::hex << at(216, 116);
        EXPECT_FALSE(red(at(56, 116))) << name;
        ++pictures;
    }
    EXPECT_GT(pictures, 0) << stats << out;
}

// Each frame a stereo pair: the right eye's camera 100 pixels to the right of the left eye's; the
// dumped eyes show the square where each camera puts it, and the pair is presented. The right eye
// reuses the left eye's checkpoint under the restore verification.
TEST_F(RenderPassProduct, AStereoPairShowsBothEyesSideBySide) {
    const int port = free_loopback_port();
    std::unique_ptr<ProgramRun> run = start(port, true);
    EXPECT_NE(debug_exchange(port, "{\"cmd\":\"stereo_dump\",\"path\":\"eyes\",\"count\":2}\n").find("\"ok\":true"),
              std::string::npos);
    std::string guest;
    stats_at_end(port, &guest);
    const std::string stereo = debug_exchange(port, "{\"cmd\":\"stereo_stats\"}\n");
    const std::string out = stop(*run);
    EXPECT_NE(guest.find("\"280000002c010000\""), std::string::npos) << "the game ran to its end unchanged: " << guest;
    if (member(stereo, "pairs") == 0 && member(stereo, "shed") > 0)
        GTEST_SKIP() << "every pair was shed on this machine: " << stereo;
    EXPECT_GT(member(stereo, "pairs"), 0) << stereo << out;
    EXPECT_GT(member(stereo, "presents"), 0) << "shown side by side: " << stereo;
    // The right eye starts from the left eye's checkpoint, and the verification finds it sound.
    EXPECT_GE(member(stereo, "checkpoint_reuses"), member(stereo, "pairs")) << stereo;
    EXPECT_EQ(out.find("baseline reuse disabled"), std::string::npos) << out;
    EXPECT_EQ(out.find("RENDER PASS VERIFY mismatch"), std::string::npos) << out;
    int eyes = 0;
    for (const auto& e : fs::recursive_directory_iterator(install_.path())) {
        const std::string name = e.path().filename().string();
        const bool left = name.find("_left.png") != std::string::npos, right = name.find("_right.png") != std::string::npos;
        if (!left && !right) continue;
        DumpedPicture pic;
        ASSERT_TRUE(read_dump(e.path(), &pic)) << name;
        // The PNG rows run from the picture's top: the square lies 100 lines down.
        const auto at = [&](int x, int y) { return pic.at(x, y); };
        EXPECT_EQ(red(at(56, 116)), left) << name;
        EXPECT_EQ(red(at(156, 116)), right) << name;
        ++eyes;
    }
    EXPECT_GE(eyes, 2) << stereo;
}

// The window shows every view of the layout in its region, each with its own camera; the picture is
// kept in the tests' temporary folder as local_<layout>.png.
TEST_P(LocalViewsProduct, EachRegionOfTheWindowShowsItsView) {
    const LayoutCase& c = GetParam();
    const int port = free_loopback_port();
    std::unique_ptr<ProgramRun> run = start(port, true, c.name);
    const fs::path dump = install_ / "window.xwd";
    testsupport::WindowPicture shot;
    std::string faults = "no window picture";
    const int attempts = int(std::chrono::milliseconds(testsupport::kProductWait).count() / 200);
    for (int attempt = 0; attempt < attempts && !faults.empty(); ++attempt) {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        shot = testsupport::dump_window(x_.display(), kTitle, dump);
        faults = layout_faults(shot, c.views, kViewOffset);
    }
    const std::string stereo = debug_exchange(port, "{\"cmd\":\"stereo_stats\"}\n");
    const std::string out = stop(*run);
    const fs::path png = fs::path(PSXZORV_TEST_TMP) / (std::string("local_") + c.name + ".png");
    fs::create_directories(png.parent_path());
    if (shot.width > 0) png_write_rgb_file(png.c_str(), shot.rgb.data(), int(shot.width), int(shot.height), nullptr);
    EXPECT_EQ(faults, "") << png << "\n" << stereo << out;
}

INSTANTIATE_TEST_SUITE_P(Layouts, LocalViewsProduct,
                         ::testing::Values(LayoutCase{"pair", 2}, LayoutCase{"triple", 3}, LayoutCase{"grid", 4}),
                         [](const ::testing::TestParamInfo<LayoutCase>& info) { return std::string(info.param.name); });

}  // namespace

}  // namespace render_pass_product_test
