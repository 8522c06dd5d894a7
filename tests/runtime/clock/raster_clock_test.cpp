// Raster comparison clock: scanline timing, vertical-blank deadlines and edges, GP1 and GPUSTAT
// hooks, restores and the negative controls.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "runtime/clock/clock.h"
#include "runtime/clock/raster_clock.h"
#include "runtime/clock/vblank_clock.h"
#include "runtime/device_service.h"
#include "runtime/exceptions/interrupts.h"

namespace raster_clock_test {

namespace {

// The switches of the raster profile, read afresh by the next interrupts_init.
void select_profile(const char* status_model) {
    unsetenv("PSX_GPU_STATUS_MODEL");
    unsetenv("PSX_INPUT_ROUTE_FIELD_MODEL");
    unsetenv("PSX_INPUT_ROUTE_FILE");
    if (status_model != nullptr) {
        setenv("PSX_INPUT_ROUTE_FIELD_MODEL", "octoshock-2.2.2-ntsc-raster", 1);
        setenv("PSX_INPUT_ROUTE_FILE", "route.bin", 1);
        if (status_model[0] != '\0') setenv("PSX_GPU_STATUS_MODEL", status_model, 1);
    }
    psx_vblank_env_reset_for_test();
}

RasterState live() {
    RasterState r;
    interrupts_raster_state_get(&r);
    return r;
}

// Advances the machine clock and the vertical-blank clock together, as the device service does.
void run(uint64_t cycles) {
    while (cycles > 0) {
        const uint32_t step = cycles > 100000 ? 100000u : static_cast<uint32_t>(cycles);
        psx_cycle_count += step;
        interrupts_advance_cycles(step);
        cycles -= step;
    }
}

class RasterClock : public ::testing::Test {
protected:
    void SetUp() override {
        psx_cycles_reset_for_boot();
        select_profile("");
        testing::internal::CaptureStderr();
        interrupts_init();
        banner_ = testing::internal::GetCapturedStderr();
    }
    void TearDown() override {
        select_profile(nullptr);
        psx_cycles_reset_for_boot();
        interrupts_init();
    }
    std::string banner_;
};

TEST_F(RasterClock, FirstDeadlineOfThePowerOnRecordIs551053) {
    EXPECT_EQ(interrupts_raster_comparison_active(), 1);
    EXPECT_EQ(interrupts_raster_deadline(), 551053u);
    EXPECT_EQ(interrupts_cycles_to_vblank(), 551053u);
    EXPECT_EQ(banner_,
              "[input-raster-clock] experimental NTSC raster VBlank deadlines; first=551053; native IRQ "
              "deferral/GPUSTAT/timers retained\n");
}

TEST_F(RasterClock, EdgesFireOnTheRisesOfProgressiveFrames) {
    const uint64_t rises[] = {551053, 1117175, 1683296};
    for (uint64_t rise : rises) {
        run(rise - 1 - psx_cycle_count);
        const uint64_t before = g_vblank_raise_count;
        EXPECT_EQ(interrupts_cycles_to_vblank(), 1u) << rise;
        run(1);
        EXPECT_EQ(g_vblank_raise_count, before + 1) << rise;
        EXPECT_EQ(live().rise_cycle, rise);
        EXPECT_EQ(interrupts_get_cycles_since_vblank(), 0u);
        EXPECT_EQ(interrupts_raster_undelivered(), 0u);
    }
    EXPECT_EQ(live().rises, 3u);
    // The period is the deadline minus the last rise.
    uint32_t observed[3];
    interrupts_observer_field_state(observed);
    EXPECT_EQ(observed[1], static_cast<uint32_t>(interrupts_raster_deadline() - 1683296u));
    EXPECT_EQ(observed[2], 0u);
}

TEST_F(RasterClock, FractionAndLineFollowTheTickRatio) {
    struct Case {
        uint64_t cycles;
        uint32_t line;
        uint32_t phase;
    };
    // A line is 3,412.5 ticks on average: cycle c has passed floor(c x 103,896 / 65,536) ticks.
    const Case cases[] = {
        {1, 0, 0},
        {2026, 0, 0},     // 3,211 ticks
        {2027, 0, 1},     // 3,213 ticks: horizontal blank
        {2153, 1, 0},     // 3,413 ticks: line 1
        {10000, 4, 0},    // 15,853 ticks
        {551052, 255, 1}, // one cycle before the rise
        {551053, 0, 0},
    };
    for (const Case& c : cases) {
        interrupts_init();
        psx_cycles_reset_for_boot();
        RasterState r = live();
        input_route_raster_advance(&r, c.cycles);
        EXPECT_EQ(r.cycle, c.cycles);
        EXPECT_EQ(r.fraction, static_cast<uint32_t>((c.cycles * 103896u) & 0xFFFFu)) << c.cycles;
        if (c.cycles == 551053) {
            EXPECT_EQ(r.line, 256u);
            EXPECT_EQ(r.in_vblank, 1u);
            EXPECT_EQ(r.rises, 1u);
            continue;
        }
        EXPECT_EQ(r.line, c.line) << c.cycles;
        EXPECT_EQ(r.phase, c.phase) << c.cycles;
    }
}

TEST_F(RasterClock, LinesAlternateAndInterlaceFlipsTheFieldAndLineCount) {
    RasterState r = live();
    r.display_mode = 0x24;  // 480-line interlace
    // Active parts alternate 3,213 - alternation ticks.
    input_route_raster_advance(&r, 2027);
    EXPECT_EQ(r.ticks_left, 200u - (((2027ull * 103896u) >> 16) - 3212u));
    input_route_raster_advance(&r, 200);
    EXPECT_EQ(r.line, 1u);
    EXPECT_EQ(r.alternation, 1u);
    // Through the frame: at the end of line 261 the field flips, so the next frame has 262 lines.
    input_route_raster_advance(&r, 565000);
    EXPECT_EQ(r.field, 1u);
    EXPECT_EQ(r.line_count, 262u);
    RasterState progressive = live();
    input_route_raster_advance(&progressive, 570000);
    EXPECT_EQ(progressive.field, 0u);
    EXPECT_EQ(progressive.line_count, 263u);
}

TEST_F(RasterClock, InterlacedPicturesScanEveryOtherVramLine) {
    RasterState r = live();
    r.display_mode = 0x24;
    r.display_y = 510;
    input_route_raster_advance(&r, 551053);  // first rise: field 0, so the offset is 1
    EXPECT_EQ(r.interlace_offset, 1u);
    EXPECT_EQ(r.vram_line, 510u);
    // Through the blank to line 16 (the first visible line), then two more lines.
    while (r.in_vblank) input_route_raster_advance(&r, 1);
    EXPECT_EQ(r.vram_line, 511u);
    const uint32_t line = r.line;
    while (r.line < line + 2) input_route_raster_advance(&r, 1);
    EXPECT_EQ(r.vram_line, 3u);  // 510 + 1 + 2 x 2 wraps at 512
    EXPECT_EQ(r.display_line, 3u);
}

TEST_F(RasterClock, EqualStartAndEndNeverRise) {
    RasterState r = live();
    r.vertical_start = r.vertical_end = 100;
    interrupts_raster_state_set(&r);
    input_route_raster_recompute();
    EXPECT_EQ(interrupts_raster_deadline(), ~0ull);
    EXPECT_EQ(interrupts_cycles_to_vblank(), 0xFFFFFFFFu);
    EXPECT_EQ(input_route_raster_advance(&r, 2000000), 0u);
    EXPECT_EQ(r.rises, 0u);
}

TEST_F(RasterClock, Gp1CommandsSetTheDisplayRangeAndMode) {
    struct Case {
        uint32_t word;
        uint32_t start, end, mode, display_y;
    };
    const Case cases[] = {
        {0x05000000u | (300u << 10) | 7u, 16, 256, 0, 300},
        {0x07000000u | (200u << 10) | 40u, 40, 200, 0, 0},
        {0x080000F7u, 16, 256, 0xF7, 0},
        {0x08000024u, 16, 256, 0x24, 0},
        {0x06000123u, 16, 256, 0, 0},  // not a raster command
    };
    for (const Case& c : cases) {
        interrupts_raster_reset();
        interrupts_raster_gp1(c.word);
        const RasterState r = live();
        EXPECT_EQ(r.vertical_start, c.start) << std::hex << c.word;
        EXPECT_EQ(r.vertical_end, c.end) << std::hex << c.word;
        EXPECT_EQ(r.display_mode, c.mode) << std::hex << c.word;
        EXPECT_EQ(r.display_y, c.display_y) << std::hex << c.word;
    }
    interrupts_raster_gp1(0x07000000u | (100u << 10) | 20u);
    const uint64_t shorter = interrupts_raster_deadline();
    EXPECT_LT(shorter, 551053u);
    interrupts_raster_gp1(0x00000000u);  // reset: back to 16..256
    EXPECT_EQ(interrupts_raster_deadline(), 551053u);
}

TEST_F(RasterClock, PalOrAnUnsynchronisedGp1EndsTheProcess) {
    EXPECT_EXIT(interrupts_raster_gp1(0x08000008u), ::testing::ExitedWithCode(4),
                "^\\[input-raster-clock\\] unsynchronized GP1 or unsupported PAL mode\n$");
    psx_cycle_count = 5;
    EXPECT_EXIT(interrupts_raster_gp1(0x05000000u), ::testing::ExitedWithCode(4),
                "^\\[input-raster-clock\\] unsynchronized GP1 or unsupported PAL mode\n$");
    psx_cycle_count = 0;
}

TEST_F(RasterClock, TwoUndeliveredBlanksEndTheProcess) {
    interrupts_raster_set_undelivered(1);
    EXPECT_EXIT(interrupts_advance_cycles(551053), ::testing::ExitedWithCode(4),
                "^\\[input-raster-clock\\] more than one undelivered VBlank; comparison unsupported\n$");
}

TEST_F(RasterClock, RestoreNeedsTheRasterSection) {
    EXPECT_EXIT(interrupts_set_cycles_since_vblank(5), ::testing::ExitedWithCode(4),
                "^\\[input-field-clock\\] refuse: comparison profile restore without BS_SEC_RASTER");
    interrupts_note_state_load(1);
    interrupts_set_cycles_since_vblank(5);
    EXPECT_EQ(interrupts_get_cycles_since_vblank(), 5u);
}

TEST_F(RasterClock, NegativeControlsRaiseOneField) {
    struct Case {
        const char* name;
        const char* line;
    };
    const Case cases[] = {
        {"raster_fraction", "[tas-stateio] negative control: raster.fraction -> 1\n"},
        {"raster_cycle", "[tas-stateio] negative control: raster.cycle -> 1\n"},
        {"raster_rises", "[tas-stateio] negative control: raster.rises -> 1\n"},
    };
    for (const Case& c : cases) {
        testing::internal::CaptureStdout();
        EXPECT_EQ(interrupts_raster_perturb(c.name), 1);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), c.line);
    }
    const RasterState r = live();
    EXPECT_EQ(r.fraction + r.cycle + r.rises, 3u);
    for (const char* name : {"", "raster_line", "raster.fraction"}) EXPECT_EQ(interrupts_raster_perturb(name), 0);
    EXPECT_EQ(interrupts_raster_perturb(nullptr), 0);
}

TEST(RasterClockStatus, StatusModelGivesTheVramLineAndField) {
    psx_cycles_reset_for_boot();
    select_profile("octoshock-2.2.2-raster");
    testing::internal::CaptureStderr();
    interrupts_init();
    EXPECT_NE(testing::internal::GetCapturedStderr().find(
                  "[input-raster-status] experimental source GPUSTAT31/13; native readiness and rendering retained\n"),
              std::string::npos);
    uint32_t word = 0;
    ASSERT_EQ(interrupts_raster_gpu_status(&word), 1);
    EXPECT_EQ(word, 0x2000u);  // field 0 reads bit 13 set
    RasterState r = live();
    r.vram_line = 33;
    r.field = 1;
    interrupts_raster_state_set(&r);
    ASSERT_EQ(interrupts_raster_gpu_status(&word), 1);
    EXPECT_EQ(word, 0x80000000u);
    psx_cycle_count = 1;
    EXPECT_EXIT(interrupts_raster_gpu_status(&word), ::testing::ExitedWithCode(4),
                "^\\[input-raster-status\\] unsynchronized GPUSTAT read\n$");
    select_profile(nullptr);
    psx_cycles_reset_for_boot();
    interrupts_init();
    EXPECT_EQ(interrupts_raster_gpu_status(&word), 0);
    EXPECT_EQ(interrupts_raster_comparison_active(), 0);
}

}  // namespace

}  // namespace raster_clock_test
