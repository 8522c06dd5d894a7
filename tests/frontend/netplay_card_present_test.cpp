// During netplay the vertical blank leaves its present to the interrupt check, and a memory-card
// transaction in progress holds that deferred present back: the services start-up registers.
#include <gtest/gtest.h>

#include <memory>

#include "frontend/game_run/start_hooks.h"
#include "gpu/gpu_host_hooks.h"
#include "gpu/gpu_registers.h"
#include "runtime/exceptions/irq_check.h"
#include "state/netplay.h"
#include "support/scratch_dir.h"
#include "tests/devices/sio/sio_fixture.h"

namespace netplay_card_present_test {

using namespace siotest;

namespace {

int g_presents = 0;
void count_present() { ++g_presents; }

class NetplayCardPresent : public SioTest {
protected:
    void SetUp() override {
        SioTest::SetUp();
        dir = std::make_unique<testsupport::ScratchDir>("netplay-card-present");
        memcard_init(dir->path().c_str());
        g_presents = 0;
        gpu_set_vblank_callback(count_present);
    }
    void TearDown() override {
        ctrl(0);
        gpu_vblank_clear_deferred_present();
        gpu_set_vblank_callback(nullptr);
        gpu_set_host_hooks(nullptr);
        gpu_vblank_set_deferred_present_skip_pcs_for_test(0, 0);
        psx_netplay_set_session_for_test(nullptr);
        SioTest::TearDown();
        dir.reset();
    }
    std::unique_ptr<testsupport::ScratchDir> dir;
};

TEST_F(NetplayCardPresent, ACardTransactionHoldsTheDeferredPresentOnlyDuringNetplay) {
    register_device_host_hooks();
    EXPECT_EQ(gpu_present_deferred(), 0);
    psx_netplay_set_active_for_test(1);
    EXPECT_EQ(gpu_present_deferred(), 1) << "netplay defers the present";
    ctrl(kSelect);
    send({0x81, 'R'});
    gpu_vblank_arm_deferred_present();
    gpu_vblank_flush_present();
    EXPECT_EQ(g_presents, 0) << "held while the card transaction moves";
    ctrl(0);
    gpu_vblank_flush_present();
    EXPECT_EQ(g_presents, 1);
    psx_netplay_set_active_for_test(0);
    ctrl(kSelect);
    send({0x81, 'R'});
    gpu_vblank_arm_deferred_present();
    gpu_vblank_flush_present();
    EXPECT_EQ(g_presents, 2) << "outside netplay nothing holds it";
}

// With neither a resume PC nor a last check PC, the rollback's sticky block PC decides whether
// the guest stands at one of the title's skip PCs.
TEST_F(NetplayCardPresent, TheRollbacksStickyBlockPcLeavesTheDeferredPresentAtASkipPc) {
    register_device_host_hooks();
    gpu_vblank_set_deferred_present_skip_pcs_for_test(0x80012340, 0x80045670);
    psx_irq_clear_resume_latches();
    PsxNetplayTestSession session = psx_netplay_session_for_test();
    session.active = 1;
    const struct Case {
        uint32_t sticky;
        int presents;
    } cases[] = {{0x80045670, 0}, {0x80010000, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sticky);
        session.sticky_bb_pc = c.sticky;
        psx_netplay_set_session_for_test(&session);
        g_presents = 0;
        gpu_vblank_arm_deferred_present();
        gpu_vblank_flush_present();
        EXPECT_EQ(g_presents, c.presents);
        gpu_vblank_clear_deferred_present();
    }
}

}  // namespace

}  // namespace netplay_card_present_test
