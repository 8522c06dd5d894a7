// Screenshots and the display ring through the command table: files land only in the screenshots
// folder, and the written PNG holds the displayed pixels.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "debug/commands/video/captures.h"
#include "debug/debug_reply.h"
#include "debug/png_decode.h"
#include "debug/server/debug_server.h"
#include "debug/commands/video/display_ring.h"
#include "debug/commands/traces/frame_records.h"
#include "debug/server/output_folders.h"
#include "debug/png_decode.h"
#include "gpu/backend.h"
#include "gpu/display.h"
#include "gpu/gpu_registers.h"
#include "gpu/software/sw_backend.h"
#include "gpu/vram.h"
#include "support/files.h"
#include "support/scratch_dir.h"

namespace captures_test {

namespace fs = std::filesystem;

namespace {

// A 320 x 240 15-bit display at VRAM (0, 0), enabled, with a few coloured pixels.
void show_test_picture() {
    gpu_reset_state(1);
    gpu_write_gp1(0x08000001);
    gpu_write_gp1(0x06000000 | 0xC60u << 12 | 0x260u);
    gpu_write_gp1(0x07000000 | 256u << 10 | 16u);
    gpu_write_gp1(0x05000000);
    gpu_write_gp1(0x03000000);
    uint16_t* vram = gpu_get_vram_ptr();
    vram[0] = 0x001F;               // red at (0, 0)
    vram[1] = 0x03E0;               // green at (1, 0)
    vram[1024] = 0x7C00;            // blue at (0, 1)
    vram[239 * 1024 + 319] = 0x7FFF;  // white at the last displayed pixel
}

class DebugCaptures : public ::testing::Test {
protected:
    void SetUp() override {
        reset_debug_commands();
        debug_set_output_folders(shots_.path().string().c_str(), (dir_.path() / "diagnostics").string().c_str());
    }
    void TearDown() override {
        reset_debug_commands();
        debug_server_set_cpu(nullptr);
        gpu_reset_state(1);
    }
    testsupport::ScratchDir dir_{"debug_captures"};
    testsupport::ScratchDir shots_{"debug_shots"};
};

struct NameCase {
    const char* requested;
    const char* file;   // the file inside the folder, or null when refused
    const char* error;
};

TEST_F(DebugCaptures, ClientNamesStayInsideTheirFolder) {
    const NameCase cases[] = {
        {"shot.png", "shot.png", nullptr},
        {"sub/dir/shot.png", nullptr, "file name has folder parts"},
        {"", "fallback.png", nullptr},
        {nullptr, "fallback.png", nullptr},
        {"../shot.png", nullptr, "path outside the output folder"},
        {"sub/../../shot.png", nullptr, "path outside the output folder"},
        {"/tmp/shot.png", nullptr, "path outside the output folder"},
        {"sub/", nullptr, "missing file name"},
        {"a\"b.png", nullptr, "bad file name"},
        {"a\\b.png", nullptr, "bad file name"},
    };
    for (const NameCase& c : cases) {
        std::string path;
        const char* error = nullptr;
        const bool ok = debug_output_path(DebugOutputFolder::kScreenshots, c.requested, "fallback.png", &path, &error);
        SCOPED_TRACE(c.requested ? c.requested : "(null)");
        if (c.file == nullptr) {
            EXPECT_FALSE(ok);
            EXPECT_STREQ(error, c.error);
        } else {
            ASSERT_TRUE(ok);
            EXPECT_EQ(fs::path(path), shots_.path() / c.file);
        }
    }
    debug_set_output_folders(nullptr, nullptr);
    std::string path;
    const char* error = nullptr;
    EXPECT_FALSE(debug_output_path(DebugOutputFolder::kDiagnostics, "x.json", "x.json", &path, &error));
    EXPECT_STREQ(error, "no diagnostics folder");
}

TEST_F(DebugCaptures, ScreenshotHoldsTheDisplayedPixels) {
    show_test_picture();
    const std::string reply = run_debug_request(R"({"cmd":"screenshot","path":"shot.png","id":3})");
    const std::string file = (shots_.path() / "shot.png").string();
    EXPECT_EQ(reply, "{\"id\":3,\"ok\":true,\"path\":\"" + file + "\",\"width\":320,\"height\":240}\n");
    const DecodedImage image = decode_png(file);
    ASSERT_EQ(image.width, 320u);
    ASSERT_EQ(image.height, 240u);
    GpuDisplayInfo display{};
    gpu_get_display_info(&display);
    for (uint32_t y = 0; y < 240; ++y) {
        for (uint32_t x = 0; x < 320; ++x) {
            uint8_t r, g, b;
            gpu_display_pixel_rgb(&display, x, y, &r, &g, &b);
            const uint8_t* px = &image.rgb[(y * 320 + x) * 3];
            ASSERT_TRUE(px[0] == r && px[1] == g && px[2] == b) << x << "," << y;
        }
    }
    const auto at = [&](uint32_t x, uint32_t y) { return &image.rgb[(y * 320 + x) * 3]; };
    EXPECT_GT(at(0, 0)[0], 200);
    EXPECT_EQ(at(0, 0)[1] + at(0, 0)[2], 0);
    EXPECT_GT(at(1, 0)[1], 200);
    EXPECT_GT(at(0, 1)[2], 200);
    EXPECT_GT(at(319, 239)[0] + 0, 200);
    EXPECT_GT(at(319, 239)[2] + 0, 200);
}

TEST_F(DebugCaptures, ScreenshotRefusalsWriteNothing) {
    show_test_picture();
    EXPECT_EQ(run_debug_request(R"({"cmd":"screenshot","path":"../escape.png","id":4})"),
              "{\"id\":4,\"ok\":false,\"error\":\"path outside the output folder\"}\n");
    EXPECT_FALSE(fs::exists(shots_.path().parent_path() / "escape.png"));
    gpu_write_gp1(0x03000001);
    EXPECT_EQ(run_debug_request(R"({"cmd":"screenshot","path":"off.png"})"),
              "{\"id\":0,\"ok\":false,\"error\":\"display disabled\"}\n");
    EXPECT_FALSE(fs::exists(shots_.path() / "off.png"));
    debug_set_output_folders(nullptr, nullptr);
    gpu_write_gp1(0x03000000);
    EXPECT_EQ(run_debug_request("screenshot"), "{\"id\":0,\"ok\":false,\"error\":\"no screenshots folder\"}\n");
}

TEST_F(DebugCaptures, DefaultScreenshotNameAtFullWidth) {
    show_test_picture();
    gpu_write_gp1(0x08000003);  // 640 wide
    const std::string reply = run_debug_request(R"({"cmd":"screenshot"})");
    EXPECT_NE(reply.find("psx_screenshot.png\",\"width\":640,\"height\":240}"), std::string::npos) << reply;
    EXPECT_EQ(decode_png((shots_.path() / "psx_screenshot.png").string()).width, 640u);
}

TEST_F(DebugCaptures, WideCaptureNeedsAWideCompositorAndAWideFrame) {
    show_test_picture();
    GpuBackend without_wide = SW_BACKEND;
    without_wide.render_wide_display = nullptr;
    const struct {
        const GpuBackend* table;
        const char* reason;
    } cases[] = {
        {&without_wide, "active backend has no wide compositor"},
        {&SW_BACKEND, "native-wide not engaged (extra=0; need a wide game frame)"},
    };
    for (const auto& c : cases) {
        gr_install_table(c.table, GR_BACKEND_SOFTWARE);
        EXPECT_STREQ(write_wide_png((shots_.path() / "wide.png").c_str(), nullptr, nullptr), c.reason);
        EXPECT_FALSE(fs::exists(shots_.path() / "wide.png"));
    }
    gr_install_table(&SW_BACKEND, GR_BACKEND_SOFTWARE);
}

TEST_F(DebugCaptures, DisplayRingKeepsTheLast64FramesAndFreezesAtAMark) {
    testsupport::ScopedEnv ring("PSX_DISPLAY_RING", "1");
    CPUState cpu{};
    debug_server_set_cpu(&cpu);
    debug_frame_records_allocate();
    EXPECT_EQ(run_debug_request("display_ring_stats"),
              "{\"id\":0,\"ok\":true,\"capacity\":64,\"valid\":0,\"oldest_frame\":0,\"newest_frame\":0}\n");
    show_test_picture();
    for (int f = 0; f < 70; ++f) debug_server_record_frame(0);
    EXPECT_EQ(run_debug_request("display_ring_stats"),
              "{\"id\":0,\"ok\":true,\"capacity\":64,\"valid\":64,\"oldest_frame\":6,\"newest_frame\":69}\n");
    EXPECT_EQ(run_debug_request(R"({"cmd":"display_ring_get","frame":5,"path":"old.png"})"),
              "{\"id\":0,\"ok\":false,\"error\":\"frame not in display ring\"}\n");
    EXPECT_EQ(run_debug_request(R"({"cmd":"display_ring_get","path":"x.png"})"),
              "{\"id\":0,\"ok\":false,\"error\":\"missing frame\"}\n");
    EXPECT_EQ(run_debug_request(R"({"cmd":"display_ring_get","frame":69})"),
              "{\"id\":0,\"ok\":false,\"error\":\"missing path\"}\n");

    gpu_get_vram_ptr()[0] = 0x7FFF;  // changes after frame 69 was kept
    const std::string file = (shots_.path() / "f69.png").string();
    EXPECT_EQ(run_debug_request(R"({"cmd":"display_ring_get","frame":69,"path":"f69.png"})"),
              "{\"id\":0,\"ok\":true,\"frame\":69,\"path\":\"" + file + "\",\"width\":320,\"height\":240,\"depth24\":0}\n");
    const DecodedImage kept = decode_png(file);
    ASSERT_EQ(kept.width, 320u);
    EXPECT_GT(kept.rgb[0], 200);
    EXPECT_EQ(kept.rgb[1] + kept.rgb[2], 0);  // still the red of frame 69

    const uint32_t marks = debug_capture_mark_count();
    debug_server_capture_mark();
    debug_server_capture_mark();  // a second mark while one is set changes nothing
    EXPECT_EQ(debug_capture_mark_count(), marks + 1);
    EXPECT_EQ(debug_capture_mark_frame(), 70u);
    EXPECT_STREQ(debug_capture_mark_file(), "capture_mark_70_wide.png");
    EXPECT_FALSE(debug_capture_mark_written());  // no wide compositor here
    for (int f = 0; f < 3; ++f) debug_server_record_frame(0);
    EXPECT_EQ(run_debug_request("display_ring_stats"),
              "{\"id\":0,\"ok\":true,\"capacity\":64,\"valid\":64,\"oldest_frame\":6,\"newest_frame\":69}\n");
    EXPECT_EQ(run_debug_request(R"({"cmd":"display_ring_get","frame":70,"path":"f70.png"})"),
              "{\"id\":0,\"ok\":false,\"error\":\"frame not in display ring\"}\n");
    debug_capture_mark_release();
    debug_server_record_frame(0);
    EXPECT_EQ(run_debug_request("display_ring_stats"),
              "{\"id\":0,\"ok\":true,\"capacity\":64,\"valid\":64,\"oldest_frame\":6,\"newest_frame\":73}\n");
}

std::vector<int> g_ring_freezes;

// The front end's presented-image ring freezes with the mark and thaws with its release, once each.
TEST_F(DebugCaptures, MarkFreezesTheFrontEndsRingThroughItsHook) {
    g_ring_freezes.clear();
    debug_capture_set_ring_freeze([](int frozen) { g_ring_freezes.push_back(frozen); });
    debug_server_capture_mark();
    debug_server_capture_mark();
    EXPECT_EQ(g_ring_freezes, std::vector<int>{1});
    debug_capture_mark_release();
    EXPECT_EQ(g_ring_freezes, (std::vector<int>{1, 0}));
    debug_server_capture_mark();
    EXPECT_EQ(g_ring_freezes, (std::vector<int>{1, 0, 1}));
    debug_capture_set_ring_freeze(nullptr);
    debug_capture_mark_release();  // without a hook nothing is called
    EXPECT_EQ(g_ring_freezes.size(), 3u);
}

TEST_F(DebugCaptures, DisplayRingOffByEnvironment) {
    testsupport::ScopedEnv ring("PSX_DISPLAY_RING", "0");
    CPUState cpu{};
    debug_server_set_cpu(&cpu);
    debug_frame_records_allocate();
    show_test_picture();
    debug_server_record_frame(0);
    EXPECT_EQ(run_debug_request("display_ring_stats"),
              "{\"id\":0,\"ok\":true,\"capacity\":64,\"valid\":0,\"oldest_frame\":0,\"newest_frame\":0}\n");
}

}  // namespace

}  // namespace captures_test
