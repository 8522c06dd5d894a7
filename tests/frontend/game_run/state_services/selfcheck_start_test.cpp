// The self-check at start-up: during its windows the GPU leaves the vertical blank's present to
// the interrupt check, which flushes it at its end; with the check off nothing is registered, and
// once netplay stops the check for good the deferral is withdrawn.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "devices/cdrom/cdrom.h"
#include "devices/sio/sio_diag.h"
#include "frontend/game_run/state_services/selfcheck_start.h"
#include "frontend/game_run/start_hooks.h"
#include "gpu/gpu_host_hooks.h"
#include "gpu/gpu_registers.h"
#include "runtime/exceptions/exception_hooks.h"
#include "runtime/exec_state.h"
#include "runtime/memory/dirty_ram.h"
#include "state/netplay.h"
#include "state/selfcheck.h"

namespace selfcheck_start_test {

namespace {

int g_presents = 0;

class SelfcheckStart : public ::testing::Test {
protected:
    void SetUp() override { reset(); }
    void TearDown() override { reset(); }
    static void reset() {
        unsetenv("PSX_RB_SELFCHECK");
        psx_netplay_set_active_for_test(0);
        psx_selfcheck_reset_for_test();
        psx_exception_set_hooks(nullptr);
        gpu_set_host_hooks(nullptr);
        cdrom_set_host_hooks(nullptr);
        sio_set_card_diag_hooks(nullptr);
        dirty_ram_text_set_source_mismatch_fn(nullptr);
        gpu_set_vblank_callback(nullptr);
        gpu_vblank_clear_deferred_present();
        g_presents = 0;
    }
};

TEST_F(SelfcheckStart, AWindowLeavesThePresentToTheEndOfTheCheck) {
    register_device_host_hooks();
    psx_selfcheck_set_state_for_test(1);
    selfcheck_register_present_deferral();
    const PsxExceptionHooks* hooks = psx_exception_hooks();
    ASSERT_NE(hooks->selfcheck_defer_present, nullptr);
    ASSERT_NE(hooks->gpu_flush_present, nullptr);
    ASSERT_NE(hooks->gpu_clear_deferred_present, nullptr);
    gpu_set_vblank_callback([] { ++g_presents; });
    const struct {
        int state;
        int at_tick;  // presents run by the vertical blank itself
    } cases[] = {{1, 1}, {2, 0}, {3, 0}, {4, 0}, {5, 0}};
    for (const auto& c : cases) {
        psx_selfcheck_set_state_for_test(c.state);
        g_presents = 0;
        gpu_vblank_tick();
        EXPECT_EQ(g_presents, c.at_tick) << "state " << c.state;
        EXPECT_EQ(hooks->selfcheck_defer_present(), 1 - c.at_tick) << "state " << c.state;
        hooks->gpu_flush_present();
        EXPECT_EQ(g_presents, 1) << "state " << c.state << ": one present either way";
    }
    gpu_vblank_tick();
    hooks->gpu_clear_deferred_present();
    EXPECT_EQ(gpu_vblank_present_pending(), 0) << "a restore drops a deferred present";
}

TEST_F(SelfcheckStart, NothingIsRegisteredWhileTheCheckIsOff) {
    register_device_host_hooks();
    selfcheck_register_present_deferral();
    EXPECT_EQ(psx_exception_hooks()->selfcheck_defer_present, nullptr);
    EXPECT_EQ(psx_exception_hooks()->gpu_flush_present, nullptr);
}

TEST_F(SelfcheckStart, NetplayStoppingTheCheckWithdrawsThePresentDeferral) {
    register_device_host_hooks();
    selfcheck_register_runtime();
    setenv("PSX_RB_SELFCHECK", "1", 1);
    CPUState cpu = {};
    testing::internal::CaptureStderr();
    psx_selfcheck_init(&cpu, 0, 0);
    selfcheck_register_present_deferral();
    ASSERT_NE(psx_exception_hooks()->selfcheck_defer_present, nullptr);
    psx_netplay_set_active_for_test(1);
    psx_selfcheck_finish_frame(0);
    psx_netplay_set_active_for_test(0);
    psx_selfcheck_finish_frame(0);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("psxzorv: selfcheck off (netplay active)\n"), std::string::npos) << err;
    ASSERT_EQ(psx_selfcheck_enabled(), 0) << "off for good, also once netplay has ended";
    const PsxExceptionHooks* hooks = psx_exception_hooks();
    EXPECT_EQ(hooks->selfcheck_defer_present, nullptr) << "the interrupt checks take their quiet routes again";
    EXPECT_EQ(hooks->gpu_flush_present, nullptr);
    EXPECT_EQ(hooks->gpu_clear_deferred_present, nullptr);
    g_debug_current_func_addr = 0x80012345u;
    EXPECT_EQ(gpu_current_function(), 0x80012345u) << "the other device hooks stay";
    g_debug_current_func_addr = 0;
    EXPECT_NE(hooks->selfcheck_poll, nullptr) << "the poll stays: it does nothing while the check is off";
    gpu_set_vblank_callback([] { ++g_presents; });
    gpu_vblank_tick();
    EXPECT_EQ(g_presents, 1) << "the vertical blank presents at once";
    EXPECT_EQ(gpu_vblank_present_pending(), 0);
}

}  // namespace

}  // namespace selfcheck_start_test
