// The savestate side's registration with the interrupt check: the savestate poll and the netplay
// rollback's snapshot poll run at every check.
#include <gtest/gtest.h>

#include "frontend/game_run/state_services/savestate_start.h"
#include "runtime/clock/scheduler.h"
#include "runtime/exceptions/exception_hooks.h"
#include "state/netplay.h"
#include "state/savestates/savestate_requests.h"

namespace savestate_start_test {

namespace {

class SavestateStart : public ::testing::Test {
protected:
    void TearDown() override {
        psx_exception_set_hooks(nullptr);
        psx_scheduler_set_note_hook(nullptr);
        psx_scheduler_set_null_pc_recovery_hook(nullptr);
        savestate_set_frontend_hooks(nullptr);
    }
};

TEST_F(SavestateStart, TheInterruptCheckPollsTheSavestateAndTheNetplaySnapshot) {
    psx_exception_set_hooks(nullptr);
    savestate_register_runtime();
    const PsxExceptionHooks* hooks = psx_exception_hooks();
    EXPECT_EQ(hooks->savestate_poll, &savestate_poll);
    EXPECT_EQ(hooks->netplay_poll_snap, &psx_netplay_poll_snap);
}

}  // namespace

}  // namespace savestate_start_test
