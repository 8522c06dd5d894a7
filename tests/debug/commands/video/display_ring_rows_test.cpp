// The display ring keeps each frame's VRAM by sharing the rows frames showed alike: every command
// that reads the ring still sees exactly the VRAM of its frame.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "debug/debug_reply.h"
#include "debug/png_decode.h"
#include "debug/server/debug_server.h"
#include "debug/commands/video/display_ring.h"
#include "tests/debug/commands/video/display_ring_setup.h"
#include "debug/commands/traces/frame_records.h"
#include "debug/server/output_folders.h"
#include "gpu/backend.h"
#include "gpu/gp0/gp0_intake.h"
#include "gpu/gpu_registers.h"
#include "gpu/software/sw_backend.h"
#include "gpu/vram.h"
#include "support/scratch_dir.h"

namespace display_ring_rows_test {

namespace {

namespace fs = std::filesystem;

using RingVram = std::vector<uint16_t>;

class DebugDisplayRingRows : public ::testing::Test {
protected:
    void SetUp() override {
        display_ring_setup::start_debug_commands(scratch_, &cpu_);
        gpu_reset_state(1);
        display_ring_setup::show_320x240_display();
    }
    void TearDown() override {
        display_ring_setup::stop_debug_commands();
        gpu_reset_state(1);
    }
    static RingVram live() { return RingVram(gpu_get_vram_ptr(), gpu_get_vram_ptr() + 1024 * 512); }
    // Writes straight into VRAM mark their rows as the renderer's writes do.
    static void paint_row(uint32_t row, uint16_t value) {
        std::fill_n(gpu_get_vram_ptr() + size_t(row % 512) * 1024, 1024, value);
        gpu_vram_dirty_mark_rows(row % 512, 1);
    }
    static void paint_all(uint16_t value) {
        std::fill_n(gpu_get_vram_ptr(), 1024 * 512, value);
        gpu_vram_dirty_mark_all();
    }
    static void poke(uint32_t x, uint32_t y, uint16_t value) {
        gpu_get_vram_ptr()[size_t(y) * 1024 + x] = value;
        gpu_vram_dirty_mark_rows(y, 1);
    }
    // A GP0 fill of w x h at (x, y) in 24-bit colour `rgb`.
    static void fill(uint32_t x, uint32_t y, uint32_t w, uint32_t h, uint32_t rgb) {
        gpu_write_gp0(0x02000000 | rgb);
        gpu_write_gp0(y << 16 | x);
        gpu_write_gp0(h << 16 | w);
    }
    void expect_kept(const std::vector<RingVram>& shown, uint32_t first) {
        for (uint32_t f = first; f < shown.size(); ++f) {
            const RingVram kept = display_ring_setup::kept_vram(scratch_, f);
            ASSERT_FALSE(kept.empty()) << f;
            EXPECT_TRUE(kept == shown[f]) << "frame " << f;
        }
    }
    testsupport::ScopedEnv ring_{"PSX_DISPLAY_RING", "1"};
    testsupport::ScratchDir scratch_{"display_ring_rows"};
    CPUState cpu_{};
};

TEST_F(DebugDisplayRingRows, EveryKeptFrameReadsBackAsItsWholeVram) {
    std::vector<RingVram> shown;
    for (uint32_t f = 0; f < 70; ++f) {
        if (f % 10 == 3) {
            paint_all(uint16_t(f));  // every row changes
        } else if (f % 10 != 7) {                                       // frames 7, 17, ... change nothing
            paint_row(f * 37, uint16_t(0x1000 + f));
            poke(f, f, uint16_t(0x7C00 | f));  // one pixel of another row
        }
        shown.push_back(live());
        debug_server_record_frame(0);
    }
    paint_row(0, 0x7FFF);  // after the last capture
    expect_kept(shown, 6);
    for (const uint32_t f : {6u, 33u, 37u, 69u}) {
        const std::string request = "{\"cmd\":\"display_ring_aux\",\"frame\":" + std::to_string(f) + ",\"path\":\"v.bin\"}";
        const std::string file = scratch_.file("diag/v.bin");
        EXPECT_EQ(run_debug_request(request), "{\"id\":0,\"ok\":true,\"frame\":" + std::to_string(f) + ",\"path\":\"" + file +
                                                  "\",\"vram_words\":524288}\n");
        std::ifstream in(file, std::ios::binary);
        const std::string raw((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        ASSERT_EQ(raw.size(), shown[f].size() * 2);
        EXPECT_EQ(std::memcmp(raw.data(), shown[f].data(), raw.size()), 0) << "frame " << f;
    }
    EXPECT_EQ(run_debug_request(R"({"cmd":"display_ring_get","frame":69,"path":"f.png"})"),
              "{\"id\":0,\"ok\":true,\"frame\":69,\"path\":\"" + scratch_.file("shots/f.png") +
                  "\",\"width\":320,\"height\":240,\"depth24\":0}\n");
    EXPECT_EQ(run_debug_request("display_ring_stats"),
              "{\"id\":0,\"ok\":true,\"capacity\":64,\"valid\":64,\"oldest_frame\":6,\"newest_frame\":69}\n");
}

TEST_F(DebugDisplayRingRows, OnlyChangedRowsTakeMemory) {
    for (int f = 0; f < 10; ++f) debug_server_record_frame(0);
    EXPECT_EQ(debug_display_ring_stored_rows(), 512u);  // ten frames of one picture: one copy
    paint_row(100, 0x1234);
    debug_server_record_frame(0);
    EXPECT_EQ(debug_display_ring_stored_rows(), 513u);
    // Once no kept frame shows the old row any more, its memory goes.
    for (int f = 0; f < 64; ++f) debug_server_record_frame(0);
    EXPECT_EQ(debug_display_ring_stored_rows(), 512u);
    debug_display_ring_reset();
    EXPECT_EQ(debug_display_ring_stored_rows(), 0u);
}

// The rows the GPU's own commands write between two captures reach the ring, whoever else clears
// the dirty-row bitmap or switches its tracking off and on.
TEST_F(DebugDisplayRingRows, RowsWrittenBetweenCapturesReachTheRingWhoeverClearsTheBitmap) {
    gr_set_backend(GR_BACKEND_SOFTWARE);
    gpu_write_gp0(0xE3000000);
    gpu_write_gp0(0xE4000000 | 511u << 10 | 1023u);
    std::vector<RingVram> shown;
    const auto capture = [&] {
        shown.push_back(live());
        debug_server_record_frame(0);
    };
    capture();
    fill(16, 32, 64, 8, 0x0000FF);
    capture();
    fill(0, 200, 1008, 16, 0x00FF00);
    gpu_vram_dirty_clear();  // a savestate's VRAM mirror takes the bitmap
    capture();
    capture();  // nothing written: the frame shares the previous rows
    gpu_vram_dirty_set_tracking(1);
    gpu_vram_dirty_set_tracking(0);
    fill(16, 5, 16, 1, 0x123456);  // while the bitmap's tracking is off
    capture();
    gpu_vram_dirty_set_tracking(1);
    gpu_get_vram_ptr()[6 * 1024 + 9] = 0x4321;
    gpu_vram_dirty_mark_rows(6, 1);
    capture();
    gpu_vram_dirty_set_tracking(0);
    EXPECT_NE(shown[1], shown[0]);
    EXPECT_NE(shown[2], shown[1]);
    expect_kept(shown, 0);
    EXPECT_EQ(debug_display_ring_stored_rows(), 512u + 8 + 16 + 1 + 1);
}

// A frame drawn, then drawn over: the picture of the earlier frame is still the one it showed.
TEST_F(DebugDisplayRingRows, AnEarlierFramesPictureIsTheOneItShowed) {
    gr_set_backend(GR_BACKEND_SOFTWARE);
    gpu_write_gp0(0xE3000000);
    gpu_write_gp0(0xE4000000 | 511u << 10 | 1023u);
    fill(0, 0, 320, 240, 0x0000F8);  // red
    debug_server_record_frame(0);
    fill(0, 112, 320, 16, 0xF80000);  // a blue band over the middle
    debug_server_record_frame(0);
    const struct {
        int frame;
        uint8_t middle_red, middle_blue;
    } cases[] = {{0, 0xFF, 0}, {1, 0, 0xFF}};
    for (const auto& c : cases) {
        const std::string request =
            "{\"cmd\":\"display_ring_get\",\"frame\":" + std::to_string(c.frame) + ",\"path\":\"f.png\"}";
        ASSERT_EQ(run_debug_request(request), "{\"id\":0,\"ok\":true,\"frame\":" + std::to_string(c.frame) +
                                                  ",\"path\":\"" + scratch_.file("shots/f.png") +
                                                  "\",\"width\":320,\"height\":240,\"depth24\":0}\n");
        const DecodedImage image = decode_png(scratch_.file("shots/f.png"));
        ASSERT_EQ(image.width, 320u) << c.frame;
        ASSERT_EQ(image.height, 240u) << c.frame;
        const uint8_t* middle = &image.rgb[(size_t(120) * 320 + 160) * 3];
        const uint8_t* top = &image.rgb[(size_t(10) * 320 + 160) * 3];
        EXPECT_EQ(middle[0], c.middle_red) << c.frame;
        EXPECT_EQ(middle[2], c.middle_blue) << c.frame;
        EXPECT_EQ(top[0], 0xFF) << c.frame;
        EXPECT_EQ(top[2], 0) << c.frame;
    }
}

// Under the other back ends their read-backs rewrite the CPU copy without marking rows: there
// every kept frame still reads back as the VRAM it showed, frame by frame.
TEST_F(DebugDisplayRingRows, UnmarkedRewritesReachTheRingUnderAnotherBackEnd) {
    gr_install_table(&SW_BACKEND, GR_BACKEND_VULKAN);
    std::vector<RingVram> shown;
    for (uint32_t f = 0; f < 8; ++f) {
        uint16_t* vram = gpu_get_vram_ptr();
        if (f == 3) {
            std::fill_n(vram, 1024 * 512, uint16_t(0x0421));  // a whole read-back
        } else if (f != 5) {
            vram[size_t(f * 61 % 512) * 1024 + f] = uint16_t(0x7000 | f);
        }
        shown.push_back(live());
        debug_server_record_frame(0);
    }
    gr_set_backend(GR_BACKEND_SOFTWARE);
    expect_kept(shown, 0);
    EXPECT_EQ(debug_display_ring_stored_rows(), 512u + 2 + 512 + 3);
    EXPECT_EQ(run_debug_request(R"({"cmd":"display_ring_aux","frame":2,"path":"v.bin"})"),
              "{\"id\":0,\"ok\":true,\"frame\":2,\"path\":\"" + scratch_.file("diag/v.bin") +
                  "\",\"vram_words\":524288}\n");
    std::ifstream in(scratch_.file("diag/v.bin"), std::ios::binary);
    const std::string raw((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_EQ(raw.size(), shown[2].size() * 2);
    EXPECT_EQ(std::memcmp(raw.data(), shown[2].data(), raw.size()), 0);
}

// The ring's own write tracking leaves the dirty-row bitmap to its users (the savestate writer's
// incremental VRAM copy): off stays off, and an armed bitmap keeps exactly the rows written.
TEST_F(DebugDisplayRingRows, TheRingLeavesTheDirtyRowBitmapAlone) {
    debug_server_record_frame(0);
    EXPECT_EQ(gpu_vram_dirty_tracking(), 0);
    EXPECT_EQ(gpu_vram_dirty_row_count(), 512u);
    gpu_vram_dirty_set_tracking(1);
    gpu_vram_dirty_clear();
    paint_row(40, 0x1111);
    debug_server_record_frame(0);
    debug_display_ring_reset();
    EXPECT_EQ(gpu_vram_dirty_tracking(), 1);
    EXPECT_EQ(gpu_vram_dirty_row_count(), 1u);
    gpu_vram_dirty_set_tracking(0);
    EXPECT_EQ(g_psx_vram_dirty_tracking, 0);
}

}  // namespace

}  // namespace display_ring_rows_test
