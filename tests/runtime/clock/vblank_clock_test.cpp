// Vertical blank clock: frame lengths, edges, the SIO hold-back, the field clock and SPU samples.
#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "tests/runtime/trace/event_ring_probe.h"
#include "runtime/clock/clock.h"
#include "runtime/clock/timers.h"
#include "runtime/clock/vblank_clock.h"
#include "runtime/device_service.h"
#include "runtime/exceptions/interrupts.h"

namespace vblank_clock_test {

namespace {

std::vector<uint64_t> g_ticks;
int g_pumps = 0;
uint16_t g_spu_ctrl = 0x8040;
void record_tick() { g_ticks.push_back(psx_get_cycle_count()); }

int g_pal = 0;
int is_pal() { return g_pal; }
int g_interlaced = 0;
int is_interlaced() { return g_interlaced; }

// Registers a fresh fake GPU: NTSC, progressive, no ticks seen.
void install_gpu() {
    g_ticks.clear();
    g_pal = g_interlaced = 0;
    static const PsxGpuHooks gpu = {nullptr, nullptr, nullptr, nullptr, nullptr, record_tick,
                                    nullptr, nullptr, nullptr, nullptr, is_pal, is_interlaced, nullptr, nullptr,
                                    nullptr, nullptr};
    psx_devices_register_gpu(&gpu);
}

class VBlank : public ::testing::Test {
protected:
    void SetUp() override {
        g_pumps = 0;
        g_spu_ctrl = 0x8040;
        psx_cycles_reset_for_boot();
        install_gpu();
        interrupts_init();
    }
};

TEST_F(VBlank, NtscEdgeFallsOnTheFrameBoundary) {
    interrupts_advance_cycles(564479);
    EXPECT_EQ(g_vblank_raise_count, 0u);
    EXPECT_EQ(interrupts_cycles_to_vblank(), 1u);
    interrupts_advance_cycles(1);
    EXPECT_EQ(g_vblank_raise_count, 1u);
    EXPECT_EQ(interrupts_get_cycles_since_vblank(), 0u);
    EXPECT_EQ(i_stat & 1u, 1u);
}

TEST_F(VBlank, EdgeIsWrittenToTheEventRing) {
    timers_init();  // no counter left running by another test writes its own records
    for (int i = 0; i < 5644; ++i) psx_advance_cycles(100);
    const uint64_t mark = ringtest::mark();
    psx_advance_cycles(100);
    ASSERT_EQ(g_vblank_raise_count, 1u);
    const std::vector<ringtest::Record> want = {{10, 16, 564480u}, {9, 16, 2u * 564480u}, {3, 0, 0}};
    EXPECT_EQ(ringtest::since(mark), want);
}

TEST_F(VBlank, SeveralElapsedPeriodsFireSeveralEdges) {
    interrupts_advance_cycles(2 * 564480);
    EXPECT_EQ(g_vblank_raise_count, 2u);
    EXPECT_EQ(g_ticks.size(), 2u);
}

TEST_F(VBlank, FramesRunOnTheGuestClock) {
    struct Case {
        int pal;
        uint64_t frame;
    };
    for (const Case& c : {Case{0, 564480}, Case{1, 677376}}) {
        g_ticks.clear();
        psx_video_timing_set_pal(c.pal);
        psx_cycles_reset_for_boot();
        interrupts_init();
        for (uint64_t i = 0; i < 3 * c.frame; i += 100) psx_advance_cycles(100);
        ASSERT_EQ(g_ticks.size(), 3u) << c.pal;
        for (size_t k = 0; k < 3; ++k) EXPECT_EQ(g_ticks[k], (k + 1) * c.frame) << c.pal;
    }
}

TEST_F(VBlank, VideoStandardSwitch) {
    uint32_t gen = psx_video_timing_generation();
    EXPECT_EQ(psx_video_timing_set_pal(1), 1);
    EXPECT_EQ(psx_video_timing_set_pal(1), 0);
    EXPECT_EQ(psx_video_timing_generation(), gen + 1);
    EXPECT_EQ(psx_video_timing_is_pal(), 1);
    EXPECT_EQ(g_psx_vblank_cycles, 677376u);
    EXPECT_EQ(g_psx_hblank_cycles, 2157u);
    EXPECT_EQ(g_psx_lines_per_frame, 314u);
    EXPECT_EQ(psx_video_timing_set_pal(0), 1);
    EXPECT_EQ(g_psx_vblank_cycles, 564480u);
    EXPECT_EQ(g_psx_hblank_cycles, 2146u);
    EXPECT_EQ(g_psx_lines_per_frame, 263u);
}

int g_card_active = 0;
int card_active() { return g_card_active; }
uint32_t g_seq = 0;
uint32_t seq() { return g_seq; }

TEST_F(VBlank, MemoryCardProtocolHoldsTheEdgeBackForTenFrames) {
    static const PsxSioHooks sio = {nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, card_active, seq, nullptr,
                                    nullptr, nullptr};
    psx_devices_register_sio(&sio);
    g_card_active = 1;
    g_seq = 5;  // activity now, at cycle 0
    interrupts_service_scheduled_events();
    psx_cycle_count = 564480;
    interrupts_advance_cycles(564480);
    EXPECT_EQ(g_vblank_raise_count, 0u);
    psx_cycle_count = 10ull * 564480 - 1;
    interrupts_service_scheduled_events();
    EXPECT_EQ(g_vblank_raise_count, 0u);
    psx_cycle_count = 10ull * 564480;
    interrupts_service_scheduled_events();
    EXPECT_EQ(g_vblank_raise_count, 1u);
    g_seq = 6;  // fresh activity restarts the hold-back
    interrupts_advance_cycles(564480);
    EXPECT_EQ(g_vblank_raise_count, 1u);
    g_card_active = 0;  // the protocol ended: the edge is due at once
    interrupts_service_scheduled_events();
    EXPECT_EQ(g_vblank_raise_count, 2u);
}

// A guest that keeps the card busy for ever holds the edge back by at most 10 periods.
TEST_F(VBlank, ABusyCardHoldsTheEdgeBackAtMostTenPeriods) {
    static const PsxSioHooks sio = {nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, card_active, seq, nullptr,
                                    nullptr, nullptr};
    psx_devices_register_sio(&sio);
    g_card_active = 1;
    uint64_t now = 0;
    // Fresh card activity at every step of a quarter period.
    const auto step = [&](uint32_t cycles) {
        ++g_seq;
        now += cycles;
        psx_cycle_count = now;
        interrupts_advance_cycles(cycles);
    };
    while (now < 11ull * 564480 - 564480 / 4) step(564480 / 4);
    EXPECT_EQ(g_vblank_raise_count, 0u) << "due for 10 periods less a step";
    step(564480 / 4);
    EXPECT_EQ(g_vblank_raise_count, 1u) << "10 periods late, the edge goes through";
    step(564480);
    EXPECT_EQ(g_vblank_raise_count, 2u) << "later edges keep the bounded lag";
    psx_devices_register_sio(nullptr);
    g_card_active = 0;
}

int g_stop = 0;
int stop_probe() { return g_stop; }

TEST_F(VBlank, AStopRequestLetsAHeldEdgeThrough) {
    static const PsxSioHooks sio = {nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, card_active, seq, nullptr,
                                    nullptr, nullptr};
    psx_devices_register_sio(&sio);
    psx_vblank_set_stop_probe(stop_probe);
    g_card_active = 1;
    g_stop = 0;
    ++g_seq;
    psx_cycle_count = 564480;
    interrupts_advance_cycles(564480);
    EXPECT_EQ(g_vblank_raise_count, 0u) << "held while the card is busy";
    g_stop = 1;
    interrupts_service_scheduled_events();
    EXPECT_EQ(g_vblank_raise_count, 1u) << "a stop request is not held back";
    psx_vblank_set_stop_probe(nullptr);
    psx_devices_register_sio(nullptr);
    g_card_active = g_stop = 0;
}

void pump() { ++g_pumps; }
uint16_t spu_ctrl() { return g_spu_ctrl; }

TEST_F(VBlank, SpuSampleEventsQueryAndPump) {
    static const PsxSpuHooks spu = {nullptr, nullptr, spu_ctrl};
    psx_devices_register_spu(&spu);
    EXPECT_EQ(psx_spu_sample_event_cycles_to_next(), 0xFFFFFFFFu);
    EXPECT_EQ(g_spu_sample_pump_null_rejects, 1u);
    psx_set_midframe_audio_pump(pump);
    psx_cycle_count = 1000;
    EXPECT_EQ(psx_spu_sample_event_cycles_to_next(), 536u);
    EXPECT_EQ(g_spu_sample_last_query_phase, 232u);
    psx_cycle_count = 1536;
    psx_spu_sample_event_service();
    EXPECT_EQ(g_pumps, 1);
    EXPECT_EQ(g_spu_sample_raw_boundaries, 1u);
    g_psx_cyc_batch = 3;  // the batch moves the guest time off the boundary
    psx_spu_sample_event_service();
    EXPECT_EQ(g_pumps, 1);
    EXPECT_EQ(g_spu_sample_deferred_mismatches, 1u);
    g_psx_cyc_batch = 0;
    g_spu_ctrl = 0x8000;
    EXPECT_EQ(psx_spu_sample_event_cycles_to_next(), 0xFFFFFFFFu);
    EXPECT_EQ(g_spu_sample_ctrl_rejects, 1u);
}

TEST_F(VBlank, SpuSamplesDriveServicePassesThroughTheClock) {
    static const PsxSpuHooks spu = {nullptr, nullptr, spu_ctrl};
    psx_devices_register_spu(&spu);
    psx_set_midframe_audio_pump(pump);
    for (int i = 0; i < 768 * 4; ++i) psx_advance_cycles(1);
    EXPECT_EQ(g_pumps, 4);
}

TEST(VBlankEnv, SpuSampleEventsCanBeSwitchedOff) {
    setenv("PSX_SPU_SAMPLE_EVENTS", "0", 1);
    psx_set_midframe_audio_pump(pump);
    EXPECT_EQ(psx_spu_sample_event_cycles_to_next(), 0xFFFFFFFFu);
    EXPECT_EQ(g_spu_sample_mode_rejects, 1u);
}

TEST(VBlankEnv, FieldClockFollowsNtscFieldDurations) {
    setenv("PSX_INPUT_ROUTE_FIELD_MODEL", "octoshock-2.2.2-ntsc-fields", 1);
    setenv("PSX_INPUT_ROUTE_FILE", "route.bin", 1);
    install_gpu();
    interrupts_init();
    EXPECT_EQ(interrupts_cycles_to_vblank(), 566122u);
    interrupts_advance_cycles(566121);
    EXPECT_EQ(g_vblank_raise_count, 0u);
    interrupts_advance_cycles(1);
    EXPECT_EQ(g_vblank_raise_count, 1u);
    // Progressive: 263 lines, b = 264, T = 897,488 ticks; D = T x 65,536 - 103,280.
    uint64_t d = 897488ull * 65536ull - 103280ull;
    uint64_t period = (d + 103895) / 103896;
    EXPECT_EQ(interrupts_cycles_to_vblank(), period);
    uint32_t state[3];
    interrupts_observer_field_state(state);
    EXPECT_EQ(state[1], period);
    EXPECT_EQ(state[2], 0u);
}

TEST(VBlankEnv, FieldClockRefusesAPalDisplay) {
    setenv("PSX_INPUT_ROUTE_FIELD_MODEL", "octoshock-2.2.2-ntsc-fields", 1);
    setenv("PSX_INPUT_ROUTE_FILE", "route.bin", 1);
    install_gpu();
    g_pal = 1;
    EXPECT_EXIT(
        {
            interrupts_init();
            interrupts_cycles_to_vblank();
        },
        ::testing::ExitedWithCode(4), "\\[input-field-clock\\] NTSC comparison profile cannot run PAL display mode");
}

TEST(VBlankEnv, InvalidModelsEndWithStatus4) {
    struct Case {
        const char* field_model;
        const char* route;
        const char* status_model;
        const char* message;
    };
    const Case cases[] = {
        {"octoshock-2.2.2-ntsc-fields", "", "", "\\[input-field-clock\\] invalid model or missing input route"},
        {"something", "route.bin", "", "\\[input-field-clock\\] invalid model or missing input route"},
        {"", "", "octoshock-2.2.2-raster", "\\[input-raster-status\\] invalid model or missing NTSC raster clock"},
    };
    for (const Case& c : cases) {
        setenv("PSX_INPUT_ROUTE_FIELD_MODEL", c.field_model, 1);
        setenv("PSX_INPUT_ROUTE_FILE", c.route, 1);
        setenv("PSX_GPU_STATUS_MODEL", c.status_model, 1);
        EXPECT_EXIT(interrupts_init(), ::testing::ExitedWithCode(4), c.message);
    }
}

TEST_F(VBlank, ObserverStateInTheNativeProfile) {
    interrupts_advance_cycles(1234);
    uint32_t state[3];
    interrupts_observer_field_state(state);
    EXPECT_EQ(state[0], 1234u);
    EXPECT_EQ(state[1], 564480u);
    EXPECT_EQ(state[2], 0xFFFFFFFFu);
    interrupts_set_cycles_since_vblank(99);
    EXPECT_EQ(interrupts_get_cycles_since_vblank(), 99u);
}

}  // namespace

}  // namespace vblank_clock_test
