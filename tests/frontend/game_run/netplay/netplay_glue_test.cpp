// Ending a netplay match: the reason's sentence and exit origin, the return to the lobby of a lobby
// run, and the orderly exit with status 0 otherwise.
#include <gtest/gtest.h>

#include <string>

#include "frontend/game_run/netplay/netplay_glue.h"
#include "frontend/startup/reports/crash_trace.h"
#include "runtime/clock/scheduler.h"

namespace netplay_glue_test {

namespace {

class NetplayGlue : public testing::Test {
protected:
    void SetUp() override { psx_clear_return_to_lobby(); }
    void TearDown() override {
        netplay_set_lobby_run(false);
        psx_clear_return_to_lobby();
    }
};

TEST_F(NetplayGlue, ALobbyRunReturnsToTheLobbyWithTheReasonsSentence) {
    netplay_set_lobby_run(true);
    testing::internal::CaptureStdout();
    netplay_soft_exit("netplay_peer_disconnect");
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "psxzorv: netplay ended (netplay_peer_disconnect) \u2014 returning to lobby\n");
    EXPECT_EQ(psx_return_to_lobby_requested(), 1);
    EXPECT_EQ(netplay_exit_text(), "The match ended: the other player left or stopped responding.");
    psx_clear_return_to_lobby();
    testing::internal::CaptureStdout();
    netplay_soft_exit(nullptr);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "psxzorv: netplay ended (?) \u2014 returning to lobby\n");
    EXPECT_EQ(netplay_exit_text(), "");
    testing::internal::CaptureStdout();
    netplay_soft_exit("netplay_start_failed");
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(netplay_exit_text(), "") << "a start failure carries the start-failure text instead";
}

TEST_F(NetplayGlue, OutsideALobbyRunTheProgramEndsWithStatusZero) {
    EXPECT_EXIT(netplay_soft_exit("netplay_link_stall"), testing::ExitedWithCode(0),
                "psxzorv: The match ended: could not connect to the other player in time.\n");
}

TEST_F(NetplayGlue, TheBarrierNeverWaits) {
    netplay_barrier_admit(-1);
    netplay_barrier_admit(0xFFFF);
    EXPECT_EQ(psx_return_to_lobby_requested(), 0);
}

}  // namespace

}  // namespace netplay_glue_test
