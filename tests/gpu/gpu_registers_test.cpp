// GPU registers: GPUSTAT after each GP1 command, GPUREAD, information requests, start-up and the polling aid.
#include <gtest/gtest.h>

#include "fake_backend.h"
#include "fake_widescreen.h"
#include "gpu/gp0/gp0_intake.h"
#include "gpu/gpu_host_hooks.h"
#include "gpu/gpu_registers.h"
#include "gpu/gpu_state.h"
#include "runtime/clock/vblank_clock.h"
#include "runtime/exceptions/interrupts.h"

namespace gpu_registers_test {

namespace {

uint32_t vtx(int x, int y) { return (uint32_t(y) & 0x7FF) << 16 | (uint32_t(x) & 0x7FF); }

class GpuRegisters : public testing::Test {
protected:
    void SetUp() override { gpu_test_reset(); }
    void TearDown() override { gpu_queue_select_model(0); }
};

TEST_F(GpuRegisters, ResetLeavesOnlyDisplayOffAndTheReadyBits) {
    gp0({0xE1000FFF, 0xE6000003});
    gpu_write_gp1(0x08000000 | 0x7F);
    gpu_write_gp1(0x04000002);
    gpu_write_gp1(0x00000000);
    EXPECT_EQ(gpu_read_gpustat(), (1u << 23) | (1u << 26) | (1u << 28));
    EXPECT_EQ(fake_calls_of("display_mode_changed").size(), 2u);
    EXPECT_EQ(fake_calls_of("init").size(), 1u) << "GP1(00h) hands VRAM to the renderer again";
}

struct StatCase {
    const char* name;
    std::vector<uint32_t> gp0_words;
    uint32_t gp1;
    uint32_t bits;  // expected beyond the reset value
};

class GpustatBits : public testing::TestWithParam<StatCase> {};

TEST_P(GpustatBits, EachFieldLandsInItsBits) {
    gpu_test_reset();
    for (uint32_t w : GetParam().gp0_words) gpu_write_gp0(w);
    if (GetParam().gp1) gpu_write_gp1(GetParam().gp1);
    EXPECT_EQ(gpu_read_gpustat() ^ ((1u << 23) | (1u << 26) | (1u << 28)), GetParam().bits);
}

INSTANTIATE_TEST_SUITE_P(
    Fields, GpustatBits,
    testing::Values(StatCase{"PageAndBlend", {0xE100017F}, 0, 0x17F}, StatCase{"Dither", {0xE1000200}, 0, 1u << 9},
                    StatCase{"DrawToDisplay", {0xE1000400}, 0, 1u << 10}, StatCase{"MaskBits", {0xE6000003}, 0, 3u << 11},
                    StatCase{"Hres2", {}, 0x08000040, 1u << 16}, StatCase{"Hres1", {}, 0x08000003, 3u << 17},
                    StatCase{"Vres", {}, 0x08000004, 1u << 19}, StatCase{"Pal", {}, 0x08000008, 1u << 20},
                    StatCase{"Depth24", {}, 0x08000010, 1u << 21}, StatCase{"Interlace", {}, 0x08000020, 1u << 22},
                    StatCase{"Reverse", {}, 0x08000080, 1u << 14}, StatCase{"DisplayOn", {}, 0x03000000, 1u << 23},
                    StatCase{"DmaFifo", {}, 0x04000001, (1u << 25) | (1u << 29)},
                    StatCase{"DmaToVram", {}, 0x04000002, (1u << 25) | (2u << 29)},
                    // Direction 3 requests only while VRAM data is ready to be read (bit 27).
                    StatCase{"DmaToCpuIdle", {}, 0x04000003, 3u << 29},
                    StatCase{"DmaToCpuReady", {0xC0000000, 0, 0x00010001}, 0x04000003,
                             (1u << 25) | (1u << 27) | (3u << 29)},
                    StatCase{"CommandOpen", {0x20000000}, 0, 1u << 26},
                    StatCase{"VramReadReady", {0xC0000000, 0, 0x00010001}, 0, 1u << 27}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(GpuRegisters, Gp1CommandBitsAreSixWide) {
    gpu_write_gp1(0x0800007F);
    gpu_write_gp1(0x48000000);
    EXPECT_EQ(gpu_read_gpustat(), (1u << 23) | (1u << 26) | (1u << 28));
}

TEST(GpuRegistersDeathTest, UnknownGp1CommandsHalt) {
    gpu_test_reset();
    EXPECT_EXIT(gpu_write_gp1(0x09000001), testing::ExitedWithCode(1),
                "GPU GP1 unknown command 0x09 \\(word 0x09000001\\)");
    EXPECT_EXIT(gpu_write_gp1(0xE0000000), testing::ExitedWithCode(1),
                "GPU GP1 unknown command 0x20 \\(word 0xE0000000\\)");
}

TEST_F(GpuRegisters, InformationRequestsAnswerAndKeepHighBitsOfTheLastWord) {
    gp0({0xE2012345, 0xE3000000 | (7u << 10) | 5, 0xE4000000 | (9u << 10) | 11,
         0xE5000000 | (0x7FEu << 11) | 3});
    gpu_write_gp1(0x10000007);
    EXPECT_EQ(gpu_read_gpuread(), 2u);
    g_gpu.gpuread_data_last = 0xFFFFFFFF;
    gpu_write_gp1(0x10000002);
    EXPECT_EQ(gpu_read_gpuread(), 0xFFF12345u);
    gpu_write_gp1(0x10000003);
    EXPECT_EQ(gpu_read_gpuread(), 0xFFF00000u | 5 | 7u << 10);
    gpu_write_gp1(0x10000004);
    EXPECT_EQ(gpu_read_gpuread(), 0xFFF00000u | 11 | 9u << 10);
    gpu_write_gp1(0x10000005);
    EXPECT_EQ(gpu_read_gpuread(), 0xFFC00000u | 3 | 0x7FEu << 11);
    for (uint32_t sub : {0u, 1u, 6u, 9u, 15u}) {
        gpu_write_gp1(0x10000000 | sub);
        EXPECT_EQ(gpu_read_gpuread(), 0xFFC00000u | 3 | 0x7FEu << 11) << sub;
    }
    gpu_write_gp1(0x1F000008);
    EXPECT_EQ(gpu_read_gpuread(), 0u);
}

TEST_F(GpuRegisters, VramReadOfThreePixelsReturnsTwoWords) {
    for (int x = 0; x < 5; x++) fake_vram()[7 * 1024 + 10 + x] = uint16_t(0x100 + x);
    gp0({0xC0000000, vtx(10, 7), 0x00010003});
    EXPECT_EQ(gpu_read_gpuread(), 0x01010100u);
    EXPECT_EQ(gpu_read_gpustat() & (1u << 27), 1u << 27);
    EXPECT_EQ(gpu_read_gpuread(), 0x01030102u) << "the high half is the pixel right of the last";
    EXPECT_EQ(g_gpu.vram_read_active, 0u);
    EXPECT_EQ(gpu_read_gpuread(), g_gpu.gpuread_latch);
}

// Only the word that ends the transfer (which lets the command queue run again) needs the devices current.
TEST_F(GpuRegisters, OnlyTheLastWordOfAVramReadDoesMoreThanMoveTheCursor) {
    EXPECT_EQ(gpu_gpuread_moves_only_cursor(), 1) << "no transfer: the latch";
    const uint32_t sizes[][2] = {{1, 1}, {3, 1}, {4, 1}, {1, 3}, {2, 2}, {5, 3}, {1, 4}};
    for (const auto& size : sizes) {
        const uint32_t w = size[0], h = size[1];
        SCOPED_TRACE(testing::Message() << w << "x" << h);
        gp0({0xC0000000, vtx(1020, 0), h << 16 | w});
        const uint32_t words = (w * h + 1) / 2;
        for (uint32_t i = 0; i < words; i++) {
            ASSERT_EQ(g_gpu.vram_read_active, 1u) << "word " << i;
            EXPECT_EQ(gpu_gpuread_moves_only_cursor(), i + 1 < words ? 1 : 0) << "word " << i;
            gpu_read_gpuread();
        }
        EXPECT_EQ(g_gpu.vram_read_active, 0u);
        EXPECT_EQ(gpu_gpuread_moves_only_cursor(), 1);
    }
}

TEST_F(GpuRegisters, VramReadWrapsRowsAndColumns) {
    fake_vram()[511 * 1024 + 1023] = 0xAAAA;
    fake_vram()[0 * 1024 + 1023] = 0xBBBB;
    gp0({0xC0000000, vtx(1023, 511), 0x00020001});
    EXPECT_EQ(gpu_read_gpuread(), 0xBBBBAAAAu);
    EXPECT_EQ(g_gpu.vram_read_active, 0u);
}

TEST_F(GpuRegisters, DisplayAreaKeepsTheLastFourDistinctX) {
    for (uint32_t x : {10u, 20u, 10u, 30u, 40u, 50u}) gpu_write_gp1(0x05000000 | (3u << 10) | x);
    EXPECT_EQ(g_gpu.display_x_history_count, 4u);
    EXPECT_EQ(std::vector<int32_t>(g_gpu.display_x_history, g_gpu.display_x_history + 4),
              (std::vector<int32_t>{20, 30, 40, 50}));
    EXPECT_EQ(g_gpu.display_area_y, 3u);
}

TEST_F(GpuRegisters, DisplayOffClearsWideMarginsOfRememberedBuffersWithClearReveal) {
    fake_ws_install();
    fake_ws().clear_reveal = 1;
    fake_ws().mode = WS_MODE_NATIVE_WIDE;
    gpu_write_gp1(0x05000000);
    gpu_write_gp1(0x05000140);
    gpu_write_gp1(0x03000001);
    EXPECT_TRUE(fake_calls_of("wide_clear_margins").empty()) << "the display was already off";
    gpu_write_gp1(0x03000000);
    gpu_write_gp1(0x03000001);
    auto clears = fake_calls_of("wide_clear_margins");
    ASSERT_EQ(clears.size(), 2u);
    EXPECT_EQ(clears[1].args, (std::vector<double>{320, 0, 512, 0, 3}));
    gpu_ws_services_install(nullptr);
}

TEST_F(GpuRegisters, ResetCommandBufferClosesAnOpenUpload) {
    gp0({0xA0000000, 0, 0x00020002, 0x11111111});
    gpu_write_gp1(0x01000000);
    EXPECT_EQ(fake_calls_of("vram_upload_open").back().args[0], 0);
    EXPECT_EQ(g_gpu.gp0_state, 0u);
    EXPECT_EQ(gpu_dma_vram_upload_words(), 0u);
    gp0({0xE1000001});
    EXPECT_EQ(g_gpu.texpage_x, 1u) << "the next word starts a command";
}

TEST_F(GpuRegisters, HeightChangeIn24BitModeStartsThePresentHold) {
    gpu_write_gp1(0x08000010);
    gpu_write_gp1(0x07000000 | (256u << 10) | 16);
    EXPECT_EQ(g_gpu.present_hold, 0u) << "no previous height yet";
    g_gpu.depth24_span = 100;
    gpu_write_gp1(0x07000000 | (250u << 10) | 16);
    EXPECT_EQ(g_gpu.present_hold, 3u);
    EXPECT_EQ(g_gpu.depth24_span, 0u);
    EXPECT_EQ(g_gpu.prev_display_height, 234u);
}

TEST_F(GpuRegisters, VideoModeSwitchesTheFrameClock) {
    gpu_write_gp1(0x08000008);
    EXPECT_EQ(g_psx_vblank_cycles, 677376u);
    EXPECT_EQ(gpu_video_standard_is_pal(), 1);
    gpu_write_gp1(0x00000000);
    EXPECT_EQ(g_psx_vblank_cycles, 564480u) << "every reset returns to NTSC";
    gpu_set_power_on_video_mode(1);
    EXPECT_EQ(g_psx_vblank_cycles, 677376u);
    gpu_init();
    EXPECT_EQ(gpu_video_standard_is_pal(), 1) << "start-up applies the power-on standard";
}

TEST_F(GpuRegisters, FieldBitIsHiddenAboveThePictureInInterlaced480LineMode) {
    gpu_write_gp1(0x08000024);
    g_gpu.lcf = 1;
    // NTSC, lines 16..256: 240 visible of 263, so the bit shows from 23/263 of the frame on.
    interrupts_set_cycles_since_vblank(564480u * 23 / 263 - 1);
    EXPECT_EQ(gpu_read_gpustat() >> 31, 0u);
    interrupts_set_cycles_since_vblank(564480u * 23 / 263 + 1);
    EXPECT_EQ(gpu_read_gpustat() >> 31, 1u);
    gpu_write_gp1(0x08000020);
    interrupts_set_cycles_since_vblank(0);
    EXPECT_EQ(gpu_read_gpustat() >> 31, 1u) << "without 480 lines the bit is the field toggle";
}

TEST_F(GpuRegisters, SkippedRowFollowsDisplayStartAndField) {
    EXPECT_EQ(gpu_raster_skipped_row(), -1);
    gpu_write_gp1(0x08000024);
    gpu_write_gp1(0x05000000 | (1u << 10));
    EXPECT_EQ(gpu_raster_skipped_row(), 1);
    g_gpu.lcf = 1;
    EXPECT_EQ(gpu_raster_skipped_row(), 0);
    gp0({0xE1000400});
    EXPECT_EQ(gpu_raster_skipped_row(), -1);
}

TEST_F(GpuRegisters, TimedQueueRecomputesTheReadyBits) {
    gpu_queue_select_model(1);
    gpu_write_gp1(0x04000001);
    EXPECT_EQ(gpu_read_gpustat() & (0xFu << 25), (1u << 25) | (1u << 26) | (1u << 28));
    g_gpu.queue.count = 16;
    EXPECT_EQ(gpu_read_gpustat() & (0xFu << 25), 0u) << "full queue: busy and no DMA request";
}

// The poll skip stands n GPUSTAT loads for n made: the read count comes out the same, the limit
// of 1,000 (where the polling aid would raise its blank) included, also from a loaded count past it.
TEST_F(GpuRegisters, SkippedPollsCountAsTheLoadsTheyStandFor) {
    const struct {
        uint32_t start;
        uint64_t loads;
    } cases[] = {{0, 5}, {990, 25}, {999, 1}, {0, 2500}, {1500, 3}, {1500, 1}, {7, 0}};
    for (const auto& c : cases) {
        g_gpu.gpustat_reads = c.start;
        for (uint64_t i = 0; i < c.loads; ++i) gpu_read_gpustat();
        const uint32_t loaded = g_gpu.gpustat_reads;
        g_gpu.gpustat_reads = c.start;
        gpu_gpustat_polls_skipped(c.loads);
        EXPECT_EQ(g_gpu.gpustat_reads, loaded) << c.start << " + " << c.loads;
    }
}

// A poll is steady while its answer is the last load's and nothing but a device event or a store
// can change it: not above the picture of a 480-line frame, where the field bit shows of itself, nor
// with the timed queue, nor with the polling aid on.
TEST_F(GpuRegisters, APollIsSteadyOnlyWhileItsAnswerCannotChangeOfItself) {
    unsetenv("PSX_POLLHACK_VBLANK");
    gpu_registers_reset_for_test();
    const uint32_t answer = gpu_read_gpustat();
    EXPECT_EQ(gpu_gpustat_poll_steady(answer), 0xFFFFFFFFu);
    EXPECT_EQ(gpu_gpustat_poll_steady(answer ^ 1u), 0u) << "another answer";
    gpu_write_gp1(0x08000024);
    g_gpu.lcf = 1;
    interrupts_set_cycles_since_vblank(564480u * 23 / 263 - 1);
    EXPECT_EQ(gpu_gpustat_poll_steady(gpu_read_gpustat()), 0u) << "the field bit is still to show";
    interrupts_set_cycles_since_vblank(564480u * 23 / 263 + 1);
    EXPECT_EQ(gpu_gpustat_poll_steady(gpu_read_gpustat()), 0xFFFFFFFFu) << "the field bit shows till the blank";
    gpu_queue_select_model(1);
    EXPECT_EQ(gpu_gpustat_poll_steady(gpu_read_gpustat()), 0u) << "the timed queue";
    gpu_queue_select_model(0);
    setenv("PSX_POLLHACK_VBLANK", "1", 1);
    gpu_registers_reset_for_test();
    EXPECT_EQ(gpu_gpustat_poll_steady(gpu_read_gpustat()), 0u) << "the polling aid";
    unsetenv("PSX_POLLHACK_VBLANK");
    gpu_registers_reset_for_test();
}

TEST(GpuRegistersPollhack, ThousandReadsRaiseOneVblank) {
    setenv("PSX_POLLHACK_VBLANK", "1", 1);
    gpu_test_reset();
    i_stat = 0;
    for (int i = 0; i < 999; i++) gpu_read_gpustat();
    EXPECT_EQ(i_stat & 1, 0u);
    gpu_read_gpustat();
    EXPECT_EQ(i_stat & 1, 1u);
    EXPECT_EQ(g_gpu.lcf, 1u);
    EXPECT_EQ(g_pollhack_vblank_count, 1u);
    for (int i = 0; i < 500; i++) gpu_read_gpustat();
    gpu_vblank_tick();
    for (int i = 0; i < 999; i++) gpu_read_gpustat();
    EXPECT_EQ(g_pollhack_vblank_count, 1u) << "the count restarts at every real vertical blank";
}

TEST(GpuRegistersPollhack, OffByDefault) {
    unsetenv("PSX_POLLHACK_VBLANK");
    gpu_test_reset();
    for (int i = 0; i < 2000; i++) gpu_read_gpustat();
    EXPECT_EQ(g_pollhack_vblank_count, 0u);
}

TEST(GpuInitDeathTest, DmaModelSwitchIsChecked) {
    setenv("PSX_GPU_DMA_MODEL", "octoshock", 1);
    EXPECT_EXIT(gpu_init(), testing::ExitedWithCode(1), "invalid source GPU configuration");
    setenv("PSX_GPU_DMA_MODEL", "octoshock-2.2.2-bounded-quad", 1);
    unsetenv("PSX_INPUT_ROUTE_FILE");
    EXPECT_EXIT(gpu_init(), testing::ExitedWithCode(1), "invalid source GPU configuration");
    unsetenv("PSX_GPU_DMA_MODEL");
}

TEST(GpuInit, DmaModelSelectsTheTimedQueue) {
    setenv("PSX_GPU_DMA_MODEL", "octoshock-2.2.2-bounded-quad", 1);
    setenv("PSX_INPUT_ROUTE_FILE", "route.bin", 1);
    fake_backend_install();
    gpu_init();
    EXPECT_EQ(g_gpu.queue.dma_model, 3u);
    EXPECT_EQ(fake_calls_of("init").size(), 1u);
    gpu_write_gp1(0);
    EXPECT_EQ(g_gpu.queue.dma_model, 3u) << "reset keeps the model";
    unsetenv("PSX_GPU_DMA_MODEL");
    gpu_queue_select_model(0);
}

}  // namespace

}  // namespace gpu_registers_test
