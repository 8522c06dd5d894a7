// The device services that start-up registers for the GPU and the drive.
#include <gtest/gtest.h>

#include "devices/audio/audio_trace.h"
#include "devices/cdrom/cdrom.h"
#include "devices/cdrom/cdrom_drive.h"
#include "debug/server/debug_server.h"
#include "devices/mdec/mdec_activity.h"
#include "frontend/game_run/start_hooks.h"
#include "frontend/startup/reports/crash_trace.h"
#include "gpu/gpu_host_hooks.h"
#include "gpu/diagnostics/gpu_timeline.h"
#include "mods/runtime/guest_access.h"
#include "mods/runtime/runtime_mods.h"
#include "runtime/dma/dma_gpu_ll.h"
#include "runtime/dma/dma_internal.h"
#include "runtime/dma/dma_ports.h"
#include "runtime/exec_state.h"
#include "runtime/clock/clock.h"
#include "program_runner.h"
#include "runtime/trace/fntrace.h"
#include "state/netplay.h"
#include "state/savestates/boot_state.h"

namespace device_host_hooks_test {

namespace {

class DeviceHostHooks : public ::testing::Test {
protected:
    void SetUp() override { reset(); }
    void TearDown() override { reset(); }
    static void reset() {
        gpu_set_host_hooks(nullptr);
        cdrom_set_host_hooks(nullptr);
        dma_register_services(nullptr);
        dma_gpu_ll_reset();
        g_mod_host_output_depth = 0;
        PSXZorvV4::runtime_mods().netplay_view = false;
        g_debug_current_func_addr = 0;
        mdec_activity_reset();
        audio_trace_reset_for_test();
        psx_cycle_count = 0;
        psx_crash_trace_set_cpu(nullptr);
        debug_server_set_cpu(nullptr);
        g_fntrace_game_start_steps = nullptr;
        fntrace_restore_game_started(0);
        boot_state_set_capture(nullptr, 0, 0);
        cdrom_set_speed(1);
        cdrom_set_game_speed(1);
    }
};

// The disc-speed setting applies from the game's entry on, and a boot-state capture asked for is
// written there.
TEST_F(DeviceHostHooks, TheGameStartSetsTheGameReadSpeedAndCapturesTheBootState) {
    TempFolder folder;
    const std::string capture = (folder / "boot.pst").string();
    CPUState cpu = {};
    cdrom_set_game_speed(4);
    boot_state_set_capture(capture.c_str(), 0, 0x80010000u);
    fntrace_mark_game_started(&cpu, 0x80010000u);
    EXPECT_EQ(cdrom_get_speed(), 1) << "no steps before start-up registers them";
    EXPECT_FALSE(std::filesystem::exists(capture));
    fntrace_restore_game_started(0);
    register_device_host_hooks();
    EXPECT_EQ(cdrom_get_speed(), 1) << "the boot reads at full speed";
    fntrace_mark_game_started(&cpu, 0x80010000u);
    EXPECT_EQ(cdrom_get_speed(), 4);
    EXPECT_TRUE(std::filesystem::exists(capture));
}

TEST_F(DeviceHostHooks, GpuSeesMdecActivityOnlyOnceRegistered) {
    psx_cycle_count = 5000000;
    mdec_activity_note_colour();
    EXPECT_EQ(gpu_mdec_recently_active(), 0) << "no hook before start-up registers it";
    register_device_host_hooks();
    EXPECT_EQ(gpu_mdec_recently_active(), 1);
    // The GPU asks about the last 10 x 10 ms (+ 5 ms) of guest time.
    psx_cycle_count = 5000000 + 10 * 338688 + 169344;
    EXPECT_EQ(gpu_mdec_recently_active(), 1);
    psx_cycle_count += 1;
    EXPECT_EQ(gpu_mdec_recently_active(), 0);
}

// A netplay match keeps the agreed disc in the drive: the tray refuses changes once the drive
// knows of the match.
TEST_F(DeviceHostHooks, TheDriveSeesANetplayMatch) {
    register_device_host_hooks();
    EXPECT_EQ(cd_netplay_active(), 0);
    psx_netplay_set_active_for_test(1);
    EXPECT_EQ(cd_netplay_active(), 1);
    EXPECT_EQ(cd_resimulating(), psx_netplay_is_resimulating());
    psx_netplay_set_active_for_test(0);
    EXPECT_EQ(cd_netplay_active(), 0);
    EXPECT_EQ(cd_bisect_active(), psx_netplay_cd_bisect_active());
    EXPECT_EQ(cd_sim_tick(), uint32_t(psx_netplay_sim_tick()));
}

TEST_F(DeviceHostHooks, DriveAudioEventsReachTheTrace) {
    cd_audio_trace(AUDIO_EVENT_XA_ZERO, 1234, 7);
    EXPECT_EQ(audio_trace_events_total(), 0u) << "no hook before start-up registers it";
    register_device_host_hooks();
    cd_audio_trace(AUDIO_EVENT_XA_ZERO, 1234, 7);
    ASSERT_EQ(audio_trace_events_total(), 1u);
    AudioTraceEvent event = {};
    ASSERT_EQ(audio_trace_events_get(&event, 1), 1u);
    EXPECT_EQ(event.kind, AUDIO_EVENT_XA_ZERO);
    EXPECT_EQ(event.a, 1234u);
    EXPECT_EQ(event.b, 7u);
}

TEST_F(DeviceHostHooks, DmaRefusesHostDrawRangesWhileModHostOutputIsProduced) {
    register_device_host_hooks();
    PSXZorvV4::runtime_mods().netplay_view = true;
    g_mod_host_output_depth = 1;
    EXPECT_EQ(psx_mod_set_host_gpu_draw_range(0, 0x80800000u, 0), 0) << "refused inside the scope";
    g_mod_host_output_depth = 0;
    EXPECT_EQ(psx_mod_set_host_gpu_draw_range(0, 0x80800000u, 0), 1);
}

TEST_F(DeviceHostHooks, GpuAndDmaSeeTheGuestFunctionBeingRun) {
    register_device_host_hooks();
    g_debug_current_func_addr = 0x80012340u;
    EXPECT_EQ(gpu_current_function(), 0x80012340u);
    EXPECT_EQ(dma_services()->current_function(), 0x80012340u);
    EXPECT_EQ(dma_services()->gpu_timeline_note, &gpu_timeline_note);
}

// The GPU's upload history reads the run's CPU registered for diagnostics; the drive's records
// take the guest's return address from the debug server's CPU.
TEST_F(DeviceHostHooks, GpuAndDriveSeeTheRunsCpu) {
    CPUState cpu{};
    cpu.r[31] = 0x80012345u;
    psx_crash_trace_set_cpu(&cpu);
    debug_server_set_cpu(&cpu);
    EXPECT_EQ(gpu_debug_cpu(), nullptr) << "no hook before start-up registers it";
    EXPECT_EQ(cd_guest_ra(), 0u);
    register_device_host_hooks();
    EXPECT_EQ(gpu_debug_cpu(), &cpu);
    EXPECT_EQ(cd_guest_ra(), 0x80012345u);
    psx_crash_trace_set_cpu(nullptr);
    EXPECT_EQ(gpu_debug_cpu(), nullptr) << "follows the registration";
}

}  // namespace

}  // namespace device_host_hooks_test
