// Display description, pixel fetch, 24-bit scan-out and the vertical-blank tick.
#include <gtest/gtest.h>

#include "fake_backend.h"
#include "gpu/display.h"
#include "gpu/gp0/gp0_internal.h"
#include "gpu/gpu_host_hooks.h"
#include "gpu/gpu_registers.h"
#include "gpu/gpu_state.h"
#include "gpu/screen_color.h"
#include "gpu/vram.h"
#include "runtime/exceptions/exception_hooks.h"
#include "runtime/exceptions/exception_internal.h"
#include "runtime/exceptions/irq_check.h"
#include "runtime/exceptions/interrupts.h"

namespace display_test {

namespace {

GpuDisplayInfo info_for(uint32_t mode, uint32_t x1, uint32_t x2, uint32_t y1, uint32_t y2) {
    gpu_test_reset();
    gpu_write_gp1(0x08000000 | mode);
    gpu_write_gp1(0x06000000 | x2 << 12 | x1);
    gpu_write_gp1(0x07000000 | y2 << 10 | y1);
    GpuDisplayInfo info;
    gpu_get_display_info(&info);
    return info;
}

TEST(DisplayInfo, NtscThreeTwentyByTwoForty) {
    GpuDisplayInfo d = info_for(1, 0x260, 0xC60, 16, 256);
    EXPECT_EQ(d.width, 320u);
    EXPECT_EQ(d.height, 240u);
    EXPECT_EQ(d.frame_height, 240u);
    EXPECT_EQ(int32_t(d.v_shift), 0);
    EXPECT_EQ(d.placed, 0u);
    EXPECT_EQ(d.disabled, 1u);
}

struct WidthCase {
    uint32_t mode, x1, x2, width;
};

class DisplayWidths : public testing::TestWithParam<WidthCase> {};

TEST_P(DisplayWidths, WidthFromTheDotClockAndTheHorizontalRange) {
    EXPECT_EQ(info_for(GetParam().mode, GetParam().x1, GetParam().x2, 16, 256).width, GetParam().width);
}

INSTANTIATE_TEST_SUITE_P(Modes, DisplayWidths,
                         testing::Values(WidthCase{0, 0x260, 0xC60, 256}, WidthCase{1, 0x260, 0xC60, 320},
                                         WidthCase{2, 0x260, 0xC60, 512}, WidthCase{3, 0x260, 0xC60, 640},
                                         WidthCase{0x40, 0x260, 0xC60, 364}, WidthCase{0x40, 0xC60, 0x260, 368},
                                         WidthCase{1, 0x500, 0x260, 320}, WidthCase{3, 0, 0xC00, 640},
                                         WidthCase{0, 0x260, 0x262, 4}),
                         [](const auto& info) { return "Case" + std::to_string(info.index); });

TEST(DisplayInfo, PalFullHeightIsCentredOneLineDown) {
    GpuDisplayInfo d = info_for(1 | 8, 0x260, 0xC60, 20, 308);
    EXPECT_EQ(d.height, 288u);
    EXPECT_EQ(int32_t(d.v_shift), 1);
}

TEST(DisplayInfo, InterlacedHeightsDouble) {
    GpuDisplayInfo d = info_for(1 | 4 | 0x20, 0x260, 0xC60, 16, 256);
    EXPECT_EQ(d.height, 480u);
    EXPECT_EQ(d.frame_height, 480u);
}

TEST(DisplayInfo, SmallPictureIsPlacedInsideTheScanFrame) {
    GpuDisplayInfo d = info_for(0, 0x260, 0xC60, 16, 128);
    EXPECT_EQ(d.width, 256u);
    EXPECT_EQ(d.height, 112u);
    EXPECT_EQ(d.placed, 1u);
    EXPECT_EQ(d.placed_width, 256u);
    EXPECT_EQ(d.placed_height, 240u);
    EXPECT_EQ(d.placed_x, 0u);
    EXPECT_EQ(d.placed_y, 0u);
}

TEST(DisplayInfo, EmptyRangesAndTwentyFourBitPictures) {
    GpuDisplayInfo d = info_for(1, 0x260, 0xC60, 256, 16);
    EXPECT_EQ(d.height, 240u);
    EXPECT_EQ(d.placed, 0u);
    d = info_for(1 | 0x10, 0x260, 0xC60, 10, 250);
    EXPECT_EQ(d.depth24, 1u);
    EXPECT_EQ(d.src_top, 6u);
    EXPECT_EQ(d.dest_top, 0u);
    EXPECT_EQ(d.height, 234u);
    EXPECT_EQ(d.frame_height, 240u);
    gpu_set_depth24_crop_to_picture(1);
    gpu_get_display_info(&d);
    EXPECT_EQ(d.frame_height, 234u);
    gpu_set_depth24_crop_to_picture(0);
}

TEST(DisplayPixels, FifteenBitExpansionAndScreenModel) {
    gpu_test_reset();
    gpu_get_vram_ptr()[0] = 0x0010;
    GpuDisplayInfo d;
    gpu_get_display_info(&d);
    EXPECT_EQ(gpu_display_pixel_argb(&d, 0, 0), 0xFF840000u);
    gpu_set_screen_kind(SCREEN_KIND_TRINITRON);
    gpu_get_vram_ptr()[0] = 0;
    EXPECT_EQ(gpu_display_pixel_argb(&d, 0, 0), 0xFF070707u);
    gpu_set_screen_kind(9);
    EXPECT_EQ(gpu_display_pixel_argb(&d, 0, 0), 0xFF000000u) << "unknown kinds are raw";
}

TEST(DisplayPixels, TwentyFourBitPixelsComeFromPackedBytes) {
    gpu_test_reset();
    gpu_write_gp1(0x08000010);
    gpu_write_gp1(0x05000000 | (2u << 10) | 4);
    uint8_t* row = gpu_get_vram() + 2 * 2048;
    row[8 + 3] = 0x11;
    row[8 + 4] = 0x22;
    row[8 + 5] = 0x33;
    row[2046] = 0xFF;
    GpuDisplayInfo d;
    gpu_get_display_info(&d);
    EXPECT_EQ(gpu_display_pixel_argb(&d, 1, 0), 0xFF112233u);
    d.x = 0;
    EXPECT_EQ(gpu_display_pixel_argb(&d, 682, 0), 0xFF000000u) << "a pixel starting at byte 2046 is black";
}

int movie_active = 0;
int movie_query(uint32_t) { return movie_active; }

TEST(DisplayPixels, MovieRowsNotYetUploadedShowAsBackground) {
    gpu_test_reset();
    GpuHostHooks hooks = {};
    hooks.mdec_recently_active = movie_query;
    gpu_set_host_hooks(&hooks);
    gpu_write_gp1(0x08000011);
    gpu_write_gp1(0x07000000 | (256u << 10) | 16);
    std::fill(gpu_get_vram(), gpu_get_vram() + 4 * 2048, 0x40);
    GpuDisplayInfo d;
    gpu_get_display_info(&d);
    uint32_t line[4];
    gpu_depth24_row(&d, 0, line, 4);
    EXPECT_EQ(line[0], 0xFF404040u);
    movie_active = 1;
    gpu_depth24_row(&d, 0, line, 4);
    EXPECT_EQ(line[0], 0xFF000000u);
    gpu_write_gp0(0xA0000000);
    gpu_write_gp0(0x00000000);
    gpu_write_gp0(0x00010002);
    gpu_write_gp0(0x40404040);
    gpu_depth24_row(&d, 0, line, 4);
    EXPECT_EQ(line[0], 0xFF404040u);
    EXPECT_EQ(gpu_depth24_rgb_limit(0, 100), 1u) << "two columns uploaded: one whole 24-bit pixel";
    gpu_set_host_hooks(nullptr);
    movie_active = 0;
}

TEST(DisplayScanout, TwentyFourBitStagingCropsToTheUploadSpan) {
    gpu_test_reset();
    gpu_write_gp1(0x08000011);
    std::fill(gpu_get_vram(), gpu_get_vram() + 512 * 2048, 0x10);
    GpuDisplayInfo d;
    gpu_get_display_info(&d);
    std::vector<uint32_t> out(320 * 240);
    EXPECT_EQ(gpu_depth24_stage_scanout(&d, out.data(), 320, 0), 240);
    EXPECT_EQ(out[319], 0xFF101010u);
    g_gpu.depth24_span = 30;
    EXPECT_EQ(gpu_depth24_stage_scanout(&d, out.data(), 320, 16), 240);
    EXPECT_EQ(out[19], 0xFF101010u);
    EXPECT_EQ(out[20], 0xFF000000u) << "30 columns hold 20 whole pixels";
    EXPECT_EQ(gpu_depth24_stage_scanout(nullptr, out.data(), 320, 0), 0);
}

TEST(DisplayScanout, PlacedPictureLandsAtItsPlace) {
    gpu_test_reset();
    gpu_write_gp1(0x06000000 | 0xC60u << 12 | 0x2F0);
    gpu_write_gp1(0x07000000 | (128u << 10) | 16);
    gpu_get_vram_ptr()[0] = 0x7FFF;
    GpuDisplayInfo d;
    gpu_get_display_info(&d);
    ASSERT_EQ(d.placed, 1u);
    std::vector<uint32_t> out(d.placed_width * d.placed_height);
    EXPECT_EQ(gpu_display_stage_placed(&d, out.data()), 112);
    EXPECT_EQ(out[d.placed_x], 0xFFFFFFFFu);
    EXPECT_EQ(d.placed_x, (0x2F0u - 608) / 10);
}

int presents = 0;
int rearm = 0;
void presenter() {
    presents++;
    gpu_vblank_flush_present();  // a present never nests
    if (rearm-- > 0) gpu_vblank_arm_deferred_present();
}
int netplay_on() { return 1; }
int mod_vblanks = 0;
void mod_vblank() { mod_vblanks++; }

TEST(VblankTick, FlipsTheFieldRaisesTheInterruptAndPresents) {
    presents = rearm = mod_vblanks = 0;
    gpu_test_reset();
    GpuHostHooks hooks = {};
    hooks.mod_on_vblank = mod_vblank;
    gpu_set_host_hooks(&hooks);
    gpu_set_vblank_callback(presenter);
    gpu_write_gp1(0x08000020);
    i_stat = 0;
    gp0({0xE5000000 | (5u << 11), 0xE5000000 | (0x7FCu << 11)});
    gpu_vblank_tick();
    EXPECT_EQ(g_gpu.lcf, 1u);
    EXPECT_EQ(g_gpu.interlace_field, 0u);
    EXPECT_EQ(i_stat & 1, 1u);
    EXPECT_EQ(presents, 1);
    EXPECT_EQ(mod_vblanks, 1);
    EXPECT_EQ(g_doff_min_last, -4);
    EXPECT_EQ(g_doff_max_last, 5);
    EXPECT_EQ(g_doff_cnt_last, 2);
    gpu_vblank_tick();
    EXPECT_EQ(g_gpu.interlace_field, 1u);
    EXPECT_EQ(g_doff_cnt_last, 2) << "a frame without E5h keeps the last statistics";
    gpu_set_host_hooks(nullptr);
    gpu_set_vblank_callback(nullptr);
}

TEST(VblankTick, NetplayDefersThePresentAndTheFlushRunsUntilItStopsRearming) {
    gpu_test_reset();
    GpuHostHooks hooks = {};
    hooks.netplay_active = netplay_on;
    gpu_set_host_hooks(&hooks);
    gpu_set_vblank_callback(presenter);
    presents = 0;
    gpu_vblank_tick();
    EXPECT_EQ(presents, 0);
    EXPECT_EQ(gpu_vblank_present_pending(), 1);
    rearm = 2;
    gpu_vblank_flush_present();
    EXPECT_EQ(presents, 3);
    EXPECT_EQ(gpu_vblank_present_pending(), 0);
    gpu_set_host_hooks(nullptr);
    gpu_set_vblank_callback(nullptr);
}

// During netplay the flush leaves the present pending while the guest stands at one of the
// title's two skip PCs: the resume PC, else the last check's PC, else the sticky block PC.
uint32_t g_sticky_pc = 0;
int netplay_switch = 0;
TEST(VblankTick, NetplayLeavesTheDeferredPresentAtTheTitlesSkipPcs) {
    constexpr uint32_t kFirst = 0x80012340, kSecond = 0x80045670, kOther = 0x80010000;
    gpu_test_reset();
    GpuHostHooks hooks = {};
    hooks.netplay_active = [] { return netplay_switch; };
    hooks.netplay_sticky_block_pc = [] { return int(g_sticky_pc); };
    gpu_set_host_hooks(&hooks);
    gpu_set_vblank_callback(presenter);
    gpu_vblank_set_deferred_present_skip_pcs_for_test(kFirst, kSecond);
    rearm = 0;
    const struct Case {
        const char* name;
        int netplay;
        uint32_t resume, last_check, sticky;
        int presents;
    } cases[] = {
        {"outside netplay the PCs do not count", 0, kFirst, kFirst, kFirst, 1},
        {"resume PC at the first", 1, kFirst, 0, 0, 0},
        {"resume PC at the second", 1, kSecond, 0, 0, 0},
        {"no resume PC, last check at the first", 1, 0, kFirst, 0, 0},
        {"the resume PC comes before the last check", 1, kOther, kFirst, 0, 1},
        {"neither known, sticky block PC at the second", 1, 0, 0, kSecond, 0},
        {"neither known, sticky block PC elsewhere", 1, 0, 0, kOther, 1},
        {"neither known, no sticky block PC", 1, 0, 0, 0, 1},
        {"the sticky block PC only counts without a PC", 1, kOther, 0, kFirst, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        netplay_switch = c.netplay;
        g_sticky_pc = c.sticky;
        psx_irq_clear_resume_latches();
        if (c.last_check != 0) psx_irq_arm_compiled_resume_pc(c.last_check);
        irq_set_resume_hint(c.resume);
        presents = 0;
        gpu_vblank_arm_deferred_present();
        gpu_vblank_flush_present();
        EXPECT_EQ(presents, c.presents);
        EXPECT_EQ(gpu_vblank_present_pending(), c.presents == 0 ? 1 : 0) << "a present left stays pending";
        gpu_vblank_clear_deferred_present();
    }
    gpu_vblank_set_deferred_present_skip_pcs_for_test(0, 0);
    netplay_switch = 0;
    g_sticky_pc = 0;
    psx_irq_clear_resume_latches();
    gpu_set_host_hooks(nullptr);
    gpu_set_vblank_callback(nullptr);
}

// During a self-check window the present waits for the flush; outside one it runs at the tick.
TEST(VblankTick, ASelfcheckWindowDefersThePresent) {
    static int window = 0;
    gpu_test_reset();
    PsxExceptionHooks hooks = {};
    hooks.selfcheck_defer_present = [] { return window; };
    psx_exception_set_hooks(&hooks);
    gpu_set_vblank_callback(presenter);
    presents = 0;
    rearm = 0;
    const struct {
        int window;
        int presents_after_tick;
        int pending;
    } cases[] = {{0, 1, 0}, {1, 0, 1}};
    for (const auto& c : cases) {
        presents = 0;
        window = c.window;
        gpu_vblank_tick();
        EXPECT_EQ(presents, c.presents_after_tick) << c.window;
        EXPECT_EQ(gpu_vblank_present_pending(), c.pending) << c.window;
        gpu_vblank_flush_present();
        EXPECT_EQ(presents, 1) << c.window;
    }
    window = 0;
    psx_exception_set_hooks(nullptr);
    gpu_set_vblank_callback(nullptr);
}

TEST(VblankTick, HoldCountsDownAndSplitScreenAgesGrow) {
    gpu_test_reset();
    g_gpu.present_hold = 2;
    gpu_vblank_tick();
    EXPECT_EQ(gpu_depth24_present_hold_tick(), 1);
    gpu_vblank_tick();
    gpu_vblank_tick();
    EXPECT_EQ(gpu_depth24_present_hold_tick(), 0);
    // A 320 x 240 display split into halves by two draw areas.
    gpu_write_gp1(0x03000000);
    gpu_write_gp1(0x08000001);
    gpu_write_gp1(0x06000000 | 0xC60u << 12 | 0x260);
    gp0({0xE3000000, 0xE4000000 | (239u << 10) | 159});
    gpu_vblank_tick();
    EXPECT_EQ(g_gpu.split_age_left, 0);
    EXPECT_EQ(g_gpu.split_age_right, 255);
    gpu_vblank_tick();
    EXPECT_EQ(g_gpu.split_age_left, 1);
}

}  // namespace

}  // namespace display_test
