// During netplay the vertical blank leaves its present to the interrupt check, and a memory-card
// transaction in progress holds that deferred present back: the services start-up registers.
#include <gtest/gtest.h>

#include <memory>

#include "frontend/game_run/start_hooks.h"
#include "gpu/gpu_host_hooks.h"
#include "gpu/gpu_registers.h"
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
        psx_netplay_set_active_for_test(0);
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

}  // namespace

}  // namespace netplay_card_present_test
