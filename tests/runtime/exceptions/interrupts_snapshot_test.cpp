// Interrupt and timing savestate forms: the 64-byte timing section, the 80-byte raster record and
// the raster block of the GPU section, with their refusals leaving the machine untouched.
#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "runtime/clock/clock.h"
#include "runtime/clock/raster_clock.h"
#include "runtime/clock/vblank_clock.h"
#include "runtime/exceptions/exception.h"
#include "runtime/exceptions/exception_internal.h"
#include "runtime/exceptions/interrupts_snapshot.h"
#include "runtime/exceptions/snapshot_safety.h"
#include "runtime/pst_writer.h"

namespace interrupts_snapshot_test {

namespace {

std::vector<uint8_t> timing() {
    std::vector<uint8_t> b(INTERRUPTS_TIMING_WIRE_BYTES, 0xEE);
    EXPECT_EQ(interrupts_timing_wire_write(b.data()), b.data());
    return b;
}

std::vector<uint8_t> raster() {
    std::vector<uint8_t> b(INTERRUPTS_RASTER_WIRE_BYTES, 0xEE);
    EXPECT_EQ(interrupts_raster_wire_write(b.data()), b.data());
    return b;
}

void put32(std::vector<uint8_t>& b, uint32_t offset, uint32_t v) { pst_store_u32(b.data() + offset, v); }
void put64(std::vector<uint8_t>& b, uint32_t offset, uint64_t v) { pst_store_u64(b.data() + offset, v); }

// Timing state in the middle of things: a field clock mid-frame, an undelivered raster blank, a
// cooldown running, a delay-slot record and a deferred thread switch.
void busy_timing_state() {
    const PsxFieldClock fc{40000, 1, 1, 563970};
    interrupts_field_clock_set(&fc);
    interrupts_raster_set_undelivered(1);
    const PsxResumeTiming resume{123456789, 7, 98765, 0x80001000, 0x80002000, 1};
    interrupts_resume_timing_set(&resume);
    irq_delay_slot_set(0x80012344, 0x80013000, 0xC0000000u);
}

class InterruptsSnapshot : public testing::Test {
protected:
    void TearDown() override {
        interrupts_resync_after_restore();  // consume the restored mark
        interrupts_init();
    }
};

TEST_F(InterruptsSnapshot, SizesAndNullBuffers) {
    EXPECT_EQ(uint32_t(INTERRUPTS_TIMING_WIRE_BYTES), 64u);
    EXPECT_EQ(uint32_t(INTERRUPTS_RASTER_WIRE_BYTES), 80u);
    EXPECT_EQ(interrupts_source_snapshot_bytes(), 0u);  // the raster clock is off
    EXPECT_EQ(interrupts_timing_wire_write(nullptr), nullptr);
    EXPECT_EQ(interrupts_raster_wire_write(nullptr), nullptr);
    uint8_t untouched = 0x5A;
    interrupts_source_snapshot_write(&untouched);
    EXPECT_EQ(untouched, 0x5A);
}

TEST_F(InterruptsSnapshot, TimingFieldsSitAtTheirOffsets) {
    busy_timing_state();
    const std::vector<uint8_t> b = timing();
    EXPECT_EQ(pst_load_u32(b.data() + 0), 40000u);
    EXPECT_EQ(pst_load_u32(b.data() + 4), 1u);
    EXPECT_EQ(pst_load_u32(b.data() + 8), 1u);
    EXPECT_EQ(pst_load_u32(b.data() + 12), 563970u);
    EXPECT_EQ(pst_load_u32(b.data() + 16), 1u);
    EXPECT_EQ(pst_load_u32(b.data() + 20), 7u);
    EXPECT_EQ(pst_load_u64(b.data() + 24), 98765u);
    EXPECT_EQ(pst_load_u64(b.data() + 32), 123456789u);
    EXPECT_EQ(pst_load_u32(b.data() + 40), 0x80012344u);
    EXPECT_EQ(pst_load_u32(b.data() + 44), 0x80013000u);
    EXPECT_EQ(pst_load_u32(b.data() + 48), 0xC0000000u);
    EXPECT_EQ(pst_load_u32(b.data() + 52), 0x80001000u);
    EXPECT_EQ(pst_load_u32(b.data() + 56), 0x80002000u);
    EXPECT_EQ(pst_load_u32(b.data() + 60), 1u);
}

TEST_F(InterruptsSnapshot, TimingRoundTripsByteForByte) {
    busy_timing_state();
    const std::vector<uint8_t> saved = timing();
    interrupts_resync_after_restore();
    interrupts_init();
    ASSERT_NE(timing(), saved);
    ASSERT_EQ(interrupts_timing_wire_read(saved.data(), 64), saved.data());
    EXPECT_EQ(timing(), saved);
    EXPECT_EQ(irq_cooldown(), 123456789u);
    EXPECT_EQ(psx_defer_switch_pending(), 1);
    EXPECT_EQ(interrupts_source_irq_slot_live(), 1);
}

TEST_F(InterruptsSnapshot, RestoredCooldownAndSwitchSurviveTheResynchronisation) {
    busy_timing_state();
    const std::vector<uint8_t> saved = timing();
    interrupts_resync_after_restore();
    interrupts_init();
    ASSERT_NE(interrupts_timing_wire_read(saved.data(), 64), nullptr);
    interrupts_resync_after_restore();
    EXPECT_EQ(irq_cooldown(), 123456789u);
    EXPECT_EQ(psx_defer_switch_pending(), 1);
}

TEST_F(InterruptsSnapshot, ZeroSectionClearsCooldownSwitchAndDelaySlot) {
    busy_timing_state();
    std::vector<uint8_t> zeros(64, 0);
    ASSERT_NE(interrupts_timing_wire_read(zeros.data(), 64), nullptr);
    EXPECT_EQ(irq_cooldown(), 0u);
    EXPECT_EQ(psx_defer_switch_pending(), 0);
    EXPECT_EQ(interrupts_source_irq_slot_live(), 0);
    EXPECT_EQ(timing(), zeros);
}

TEST_F(InterruptsSnapshot, DeferredFlagIsStoredAsZeroOrOne) {
    std::vector<uint8_t> b(64, 0);
    put32(b, 60, 0x55);
    ASSERT_NE(interrupts_timing_wire_read(b.data(), 64), nullptr);
    EXPECT_EQ(pst_load_u32(timing().data() + 60), 1u);
}

struct Corruption {
    const char* what;
    uint32_t offset;
    uint32_t value;
};

const Corruption kTimingCorruptions[] = {
    {"field remainder at the ratio", 0, 103896},
    {"line carry", 4, 2},
    {"field", 8, 2},
    {"two undelivered blanks", 16, 2},
    {"delay-slot cause bits outside BD, BT, CE", 48, 0x80000001u},
    {"delay-slot record without its set bit", 48, 0x40000000u},
    {"delay-slot address unaligned", 40, 0x80012346u},
    {"delay-slot target unaligned", 44, 0x80013001u},
};

void expect_timing_refused(const std::vector<uint8_t>& bad, uint32_t size, const char* what) {
    const std::vector<uint8_t> before = timing();
    PsxFieldClock fc_before;
    interrupts_field_clock_get(&fc_before);
    EXPECT_EQ(interrupts_timing_wire_read(bad.data(), size), nullptr) << what;
    EXPECT_EQ(timing(), before) << what;
    PsxFieldClock fc_after;
    interrupts_field_clock_get(&fc_after);
    EXPECT_EQ(fc_after.period, fc_before.period) << what;
}

TEST_F(InterruptsSnapshot, CorruptTimingFieldsAreRefusedWithTheStateUntouched) {
    busy_timing_state();
    const std::vector<uint8_t> good = timing();
    interrupts_init();
    for (const Corruption& c : kTimingCorruptions) {
        std::vector<uint8_t> bad = good;
        put32(bad, c.offset, c.value);
        expect_timing_refused(bad, 64, c.what);
    }
    std::vector<uint8_t> longer = good;
    longer.push_back(0);
    expect_timing_refused(longer, 63, "63 bytes");
    expect_timing_refused(longer, 65, "65 bytes");
    EXPECT_EQ(interrupts_timing_wire_read(nullptr, 64), nullptr);
}

TEST_F(InterruptsSnapshot, ZeroFieldPeriodIsRefusedWhileTheFieldClockRuns) {
    setenv("PSX_INPUT_ROUTE_FIELD_MODEL", "octoshock-2.2.2-ntsc-fields", 1);
    setenv("PSX_INPUT_ROUTE_FILE", "route.bin", 1);
    psx_vblank_env_reset_for_test();
    interrupts_init();
    ASSERT_EQ(interrupts_field_clock_active(), 1);
    std::vector<uint8_t> zeros(64, 0);
    expect_timing_refused(zeros, 64, "period 0");
    unsetenv("PSX_INPUT_ROUTE_FIELD_MODEL");
    unsetenv("PSX_INPUT_ROUTE_FILE");
    psx_vblank_env_reset_for_test();
}

TEST_F(InterruptsSnapshot, CooldownPerturbation) {
    psx_cycle_count = 1000;
    EXPECT_EQ(interrupts_timing_perturb("irq_cooldown"), 1);
    EXPECT_EQ(pst_load_u64(timing().data() + 32), 1001000u);
    EXPECT_EQ(interrupts_timing_perturb("raster_cycle"), 0);
    EXPECT_EQ(interrupts_timing_perturb(nullptr), 0);
    psx_cycle_count = 0;
}

// A raster record in the middle of a frame, consistent with its cycle.
std::vector<uint8_t> mid_frame_raster() {
    std::vector<uint8_t> b = raster();
    const uint64_t cycle = 1234567;
    put64(b, 0, cycle);
    put64(b, 8, 1000000);
    put32(b, 16, (uint32_t(cycle) * 38360u) & 0xFFF8u);
    put32(b, 20, 150);  // ticks left
    put32(b, 24, 1);    // horizontal blank
    put32(b, 32, 100);  // line
    put32(b, 56, 0);    // not in vertical blank
    put32(b, 60, 2);    // rises
    put32(b, 68, 84);   // display line
    put32(b, 72, 84);   // VRAM line
    return b;
}

TEST_F(InterruptsSnapshot, RasterRecordRoundTripsByteForByte) {
    const std::vector<uint8_t> power_on = raster();
    EXPECT_EQ(pst_load_u32(power_on.data() + 20), 3212u);
    EXPECT_EQ(pst_load_u32(power_on.data() + 36), 263u);
    const std::vector<uint8_t> saved = mid_frame_raster();
    ASSERT_EQ(interrupts_raster_wire_read(saved.data(), 80), 1);
    EXPECT_EQ(raster(), saved);
    interrupts_init();
    EXPECT_EQ(raster(), power_on);
}

const Corruption kRasterCorruptions[] = {
    {"ticks left 0", 20, 0},
    {"ticks left above a line", 20, 3214},
    {"horizontal blank longer than 200 ticks", 20, 201},
    {"phase 2", 24, 2},
    {"alternation 2", 28, 2},
    {"line at the line count", 32, 263},
    {"line count 264", 36, 264},
    {"field 2", 40, 2},
    {"display mode bit 3", 44, 0x08},
    {"vertical start", 48, 1024},
    {"vertical end", 52, 1024},
    {"in vertical blank 2", 56, 2},
    {"display Y", 64, 512},
    {"display line", 68, 512},
    {"VRAM line", 72, 512},
    {"interlace offset", 76, 2},
};

TEST_F(InterruptsSnapshot, CorruptRasterRecordsAreRefusedWithTheClockUntouched) {
    const std::vector<uint8_t> good = mid_frame_raster();
    const std::vector<uint8_t> before = raster();
    for (const Corruption& c : kRasterCorruptions) {
        std::vector<uint8_t> bad = good;
        put32(bad, c.offset, c.value);
        EXPECT_EQ(interrupts_raster_wire_read(bad.data(), 80), 0) << c.what;
        EXPECT_EQ(raster(), before) << c.what;
    }
    std::vector<uint8_t> late_rise = good;
    put64(late_rise, 8, 1234568);
    EXPECT_EQ(interrupts_raster_wire_read(late_rise.data(), 80), 0);
    EXPECT_EQ(interrupts_raster_wire_read(good.data(), 79), 0);
    EXPECT_EQ(interrupts_raster_wire_read(nullptr, 80), 0);
    EXPECT_EQ(raster(), before);
}

TEST_F(InterruptsSnapshot, FractionOffByEightIsRefusedWithItsMessage) {
    std::vector<uint8_t> bad = mid_frame_raster();
    const uint32_t want = pst_load_u32(bad.data() + 16);
    put32(bad, 16, want ^ 8u);
    const std::vector<uint8_t> before = raster();
    testing::internal::CaptureStderr();
    EXPECT_EQ(interrupts_raster_wire_read(bad.data(), 80), 0);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(err, "[raster-wire] refusing raster state: fraction " + std::to_string(want ^ 8u) +
                       " inconsistent with cycle 1234567 (want " + std::to_string(want) + ")\n");
    EXPECT_EQ(raster(), before);
}

TEST_F(InterruptsSnapshot, RasterBlockIsEmptyWhileTheClockIsOff) {
    EXPECT_EQ(interrupts_source_snapshot_read(nullptr, 0, 1), 1);
    std::vector<uint8_t> block(92, 0);
    put32(block, 0, INTERRUPTS_SOURCE_MAGIC);
    put32(block, 4, 1);
    EXPECT_EQ(interrupts_source_snapshot_read(block.data(), 92, 0), 0);
    EXPECT_EQ(interrupts_source_snapshot_read(block.data(), 92, 1), 0);
}

}  // namespace

}  // namespace interrupts_snapshot_test
