// The self-check at start-up: during its windows the GPU leaves the vertical blank's present to
// the interrupt check, which flushes it at its end; with the check off nothing is registered.
#include <gtest/gtest.h>

#include "devices/cdrom/cdrom.h"
#include "devices/sio/sio_diag.h"
#include "frontend/game_run/selfcheck_start.h"
#include "frontend/game_run/start_hooks.h"
#include "gpu/gpu_host_hooks.h"
#include "gpu/gpu_registers.h"
#include "runtime/exceptions/exception_hooks.h"
#include "runtime/memory/dirty_ram.h"
#include "state/selfcheck.h"

namespace {

int g_presents = 0;

class SelfcheckStart : public ::testing::Test {
protected:
    void SetUp() override { reset(); }
    void TearDown() override { reset(); }
    static void reset() {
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
    selfcheck_register_present_deferral();
    EXPECT_EQ(psx_exception_hooks()->selfcheck_defer_present, nullptr);
    EXPECT_EQ(psx_exception_hooks()->gpu_flush_present, nullptr);
}

}  // namespace
