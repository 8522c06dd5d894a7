// Ending a netplay match: the reason's sentence and exit origin, the return to the lobby of a lobby
// run, and the orderly exit with status 0 otherwise.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "frontend/game_run/netplay/netplay_glue.h"
#include "frontend/game_run/netplay/netplay_start.h"
#include "frontend/startup/reports/start_refusal.h"
#include "frontend/startup/shutdown.h"
#include "state/netplay.h"
#include "state/start_refusal_record.h"
#include "frontend/startup/reports/crash_trace.h"
#include "runtime/clock/scheduler.h"

namespace netplay_glue_test {

namespace {

class NetplayGlue : public testing::Test {
protected:
    void SetUp() override { psx_clear_return_to_lobby(); }
    void TearDown() override {
        netplay_set_lobby_run(false);
        netplay_set_exit_text("");
        psx_clear_return_to_lobby();
        psx_start_refusal_reset();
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

TEST_F(NetplayGlue, AFailedStartOfALauncherMatchReturnsToTheLobbyWithItsFailure) {
    StartupState state;
    std::snprintf(state.options.netplay.bind, sizeof state.options.netplay.bind, "0.0.0.0:7777");
    std::snprintf(state.options.netplay.peer, sizeof state.options.netplay.peer, "192.0.2.4:7777");
    const NetplayStartFailure expected = [&] {
        testing::internal::CaptureStderr();
        NetplayStartFailure f = netplay_start_failure(psx_netplay_start(), state.options.netplay);
        testing::internal::GetCapturedStderr();
        return f;
    }();
    ASSERT_FALSE(expected.text.empty());
    // Without the lobby the start is refused.
    testing::internal::CaptureStderr();
    EXPECT_EQ(netplay_start_transport(state), 1);
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(psx_return_to_lobby_requested(), 0);
    char json[2048];
    ASSERT_GT(psx_start_refusal_json(json, sizeof json), 0);
    EXPECT_NE(std::string(json).find("netplay_start"), std::string::npos) << json;

    // A match the launcher started ends in the lobby, with the failure's sentence.
    psx_start_refusal_reset();
    ZorvLauncherCNetplaySession session{};
    session.active = 1;
    session.local_slot = 1;
    session.session_id = 77;
    std::memcpy(session.product_data, "0.0.0.0:7778", 13);
    std::memcpy(session.product_data + 64, "198.51.100.2:7777", 18);
    StartupState from_launcher;
    netplay_take_launcher_session(from_launcher, session);
    EXPECT_TRUE(from_launcher.return_to_lobby);
    EXPECT_EQ(from_launcher.options.netplay.enabled, 1);
    EXPECT_EQ(from_launcher.options.netplay.local_slot, 1);
    EXPECT_EQ(from_launcher.options.netplay.session_id, 77u);
    EXPECT_STREQ(from_launcher.options.netplay.bind, "0.0.0.0:7778");
    EXPECT_STREQ(from_launcher.options.netplay.peer, "198.51.100.2:7777");
    testing::internal::CaptureStderr();
    testing::internal::CaptureStdout();
    EXPECT_EQ(netplay_start_transport(from_launcher), -1);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "psxzorv: netplay ended (netplay_start_failed) \u2014 returning to lobby\n");
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(psx_return_to_lobby_requested(), 1);
    EXPECT_EQ(netplay_exit_text(), expected.text) << "the start failure's own sentence";
    psx_start_refusal_json(json, sizeof json);
    EXPECT_EQ(std::string(json).find("netplay_start"), std::string::npos) << "nothing was refused: " << json;
    // The return's teardown ends with the request cleared.
    teardown_game_session_keep_lobby();
    EXPECT_EQ(psx_return_to_lobby_requested(), 0);

    // A launcher that hands back no match leaves the run alone.
    StartupState plain;
    netplay_take_launcher_session(plain, ZorvLauncherCNetplaySession{});
    EXPECT_FALSE(plain.return_to_lobby);
    EXPECT_EQ(plain.options.netplay.enabled, 0);
}

}  // namespace

}  // namespace netplay_glue_test
