// Load acceleration: a plugin's release frames become the gate hold, and the gate engages on
// sustained reads and releases that many vblanks after the last one.
#include <gtest/gtest.h>

#include "devices/cdrom/cdrom_drive.h"
#include "devices/cdrom/cdrom_mod_speed.h"
#include "frontend/frame_loop/pacing/fast_forward.h"
#include "frontend/frame_loop/frame_loop.h"
#include "frontend/frame_loop/frame_loop_settings.h"
#include "frontend/frame_loop/frame_services.h"
#include "frontend/frame_loop/telemetry/present_ring.h"
#include "frontend/game_run/load_acceleration_start.h"
#include "frontend/game_run/mod_speed_start.h"
#include "frontend/startup/config_steps/game_run_values.h"
#include "runtime/bios/bios_hle.h"
#include "runtime/bios/bios_registry.h"
#include "runtime/trace/fntrace.h"

namespace load_acceleration_test {

namespace {

class LoadAcceleration : public testing::Test {
protected:
    void SetUp() override { reset(); }
    void TearDown() override { reset(); }
    static void reset() {
        game_run_values_reset();
        frame_loop_reset();
        cdrom_mod_speed_reset();
    }
};

LoadGateView reading(bool read_now) {
    LoadGateView v;
    v.allowed = v.game_started = true;
    v.read_now = read_now;
    return v;
}

// Engages the gate with 40 reading vblanks.
void engage(TurboLoadsGate* gate, int hold) {
    for (int i = 0; i < 39; ++i) ASSERT_EQ(load_gate_vblank(gate, reading(true), hold), 0) << i;
    ASSERT_EQ(load_gate_vblank(gate, reading(true), hold), 1);
}

TEST_F(LoadAcceleration, PluginReleaseFramesBecomeTheGateHold) {
    struct Case {
        uint32_t multiplier, release;
        bool optout;
        int turbo, hold, sink;
    };
    const Case cases[] = {
        {4, 2, false, 1, 2, 1},
        {1, 0, false, 1, 0, 0},
        {0, 60, false, 1, 60, 0},
        {4, 2, true, 0, 6, 0},  // the title opts out: nothing changes
    };
    for (const Case& c : cases) {
        reset();
        game_run_values().fast_loading_optout = c.optout;
        ASSERT_EQ(psx_mod_set_load_acceleration(c.multiplier, c.release), 1);
        testing::internal::CaptureStdout();
        apply_mod_load_acceleration();
        testing::internal::GetCapturedStdout();
        const FrameLoopConfig* config = frame_loop_config();
        EXPECT_EQ(config->turbo_loads, c.turbo) << c.multiplier << " " << c.release;
        EXPECT_EQ(config->gate_hold, c.hold) << c.multiplier << " " << c.release;
        EXPECT_EQ(config->turbo_audio_sink, c.sink) << c.multiplier << " " << c.release;
    }
}

TEST_F(LoadAcceleration, NoPluginChoiceKeepsTheDefaultHold) {
    testing::internal::CaptureStdout();
        apply_mod_load_acceleration();
        testing::internal::GetCapturedStdout();
    EXPECT_EQ(frame_loop_config()->turbo_loads, 0);
    EXPECT_EQ(frame_loop_config()->gate_hold, 6);
}

TEST_F(LoadAcceleration, GateReleasesAfterTheHold) {
    for (const int hold : {0, 2, 6, 60}) {
        TurboLoadsGate gate{};
        engage(&gate, hold);
        for (int i = 0; i < hold; ++i) EXPECT_EQ(load_gate_vblank(&gate, reading(false), hold), 1) << hold << " " << i;
        EXPECT_EQ(load_gate_vblank(&gate, reading(false), hold), 0) << hold;
        EXPECT_EQ(gate.engaged, 0u);
    }
}

TEST_F(LoadAcceleration, DrivePhasesOfTheEngagedGate) {
    struct Case {
        const char* name;
        LoadGateView view;
        int engaged;
        bool reset;
    };
    LoadGateView not_allowed = reading(true);
    not_allowed.allowed = false;
    LoadGateView before_start = reading(true);
    before_start.game_started = false;
    LoadGateView wait = reading(false);
    wait.post_load_wait = true;
    LoadGateView depth24 = reading(true);
    depth24.depth24 = true;
    LoadGateView loading = reading(false);
    loading.loading = true;
    const Case cases[] = {
        {"not allowed resets", not_allowed, 0, true},
        {"before game start no read counts", before_start, 1, false},
        {"post-load wait engages without stepping", wait, 1, false},
        {"24-bit display no read counts", depth24, 1, false},
        {"loading holds", loading, 1, false},
    };
    for (const Case& c : cases) {
        TurboLoadsGate gate{};
        engage(&gate, 1);
        const uint64_t window = gate.window;
        EXPECT_EQ(load_gate_vblank(&gate, c.view, 1), c.engaged) << c.name;
        // A reset empties the window; a post-load wait leaves it; the other phases note no read.
        const uint64_t expected = c.reset ? 0 : c.view.post_load_wait ? window : gate.window & ~uint64_t{1};
        EXPECT_EQ(gate.window, expected) << c.name;
    }
    // Without reads the hold counts down; a loading vblank refills it.
    TurboLoadsGate gate{};
    engage(&gate, 1);
    EXPECT_EQ(load_gate_vblank(&gate, reading(false), 1), 1);
    EXPECT_EQ(load_gate_vblank(&gate, loading, 1), 1);
    EXPECT_EQ(load_gate_vblank(&gate, reading(false), 1), 1);
    EXPECT_EQ(load_gate_vblank(&gate, reading(false), 1), 0);
}


// Through the service start-up installs: switching load acceleration off drops what the gate held,
// so switching it on again starts from a fresh read window.
TEST_F(LoadAcceleration, SwitchingItOffDropsWhatTheGateHeld) {
    FrameLoopServices services{};
    load_acceleration_fill_services(&services);
    frame_loop_set_services(&services);
    const CdromDriveState saved = g_cdrom;
    fntrace_restore_game_started(1);
    g_cdrom = CdromDriveState{};  // a plain data read: no post-load wait, no XA, no CD audio
    g_cdrom.reading = 1;
    frame_loop_set_turbo_loads(1);
    for (int i = 0; i < 40; ++i) frame_speed_step();
    EXPECT_EQ(frame_load_acceleration_engaged(), 1);
    frame_loop_set_turbo_loads(0);
    frame_speed_step();
    EXPECT_EQ(frame_load_acceleration_engaged(), 0);
    frame_loop_set_turbo_loads(1);
    frame_speed_step();
    EXPECT_EQ(frame_load_acceleration_engaged(), 0) << "a fresh window needs 40 reading vblanks";
    g_cdrom = saved;
    fntrace_restore_game_started(0);
    frame_loop_set_services(nullptr);
}

// The load-transition ring takes the drive's view of each vblank: a record at the first reading
// vblank and one when acceleration engages, with the reads of the gate's window.
TEST_F(LoadAcceleration, TransitionsNoteTheReadsTheStreamAndTheLoading) {
    FrameLoopServices services{};
    load_acceleration_fill_services(&services);
    frame_loop_set_services(&services);
    const CdromDriveState saved = g_cdrom;
    fntrace_restore_game_started(1);
    g_cdrom = CdromDriveState{};
    frame_loop_set_turbo_loads(1);
    frame_speed_step();  // idle: whatever the ring held before, the flags are now all clear
    const uint64_t start = load_transition_total();
    g_cdrom.reading = 1;
    for (int i = 0; i < 40; ++i) frame_speed_step();
    ASSERT_EQ(load_transition_total(), start + 2);
    LoadTransitionRecord first{}, engaged{};
    ASSERT_EQ(load_transition_get(start, &first), 1);
    ASSERT_EQ(load_transition_get(start + 1, &engaged), 1);
    EXPECT_EQ(first.reads, 1);
    EXPECT_EQ(first.data_stream, 1);
    EXPECT_EQ(first.loading, 1);
    EXPECT_EQ(first.accelerated, 0);
    EXPECT_EQ(engaged.reads, 40);
    EXPECT_EQ(engaged.accelerated, 1);
    g_cdrom = saved;
    fntrace_restore_game_started(0);
    frame_loop_set_services(nullptr);
}

// The BIOS boot skip engages acceleration, turbo loads off or not, until the game starts.
TEST_F(LoadAcceleration, BootSkipEngagesUntilTheGameStarts) {
    FrameLoopServices services{};
    load_acceleration_fill_services(&services);
    frame_loop_set_services(&services);
    const PsxBiosBackend* const saved = psx_bios_active;
    static PsxBiosImage image{};
    image.shell_entry_phys = 0x00000F00u;
    static PsxBiosBackend backend{};
    backend.image = &image;
    ASSERT_EQ(psx_bios_activate(&backend), 1);
    psx_bios_hle_configure(0, 1);
    frame_loop_set_turbo_loads(0);
    frame_speed_step();
    EXPECT_EQ(frame_load_acceleration_engaged(), 1);
    fntrace_restore_game_started(1);
    frame_speed_step();
    EXPECT_EQ(frame_load_acceleration_engaged(), 0);
    psx_bios_hle_configure(0, 0);
    if (saved != nullptr)
        psx_bios_activate(saved);
    else
        psx_bios_registry_reset_for_test();
    fntrace_restore_game_started(0);
    frame_loop_set_services(nullptr);
}

}  // namespace

}  // namespace load_acceleration_test
